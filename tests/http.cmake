# The scriptable HTTP test server, for every test that needs a web server, and
# the tests of the HTTP client.
add_library(qv_test_http_server STATIC ${CMAKE_CURRENT_LIST_DIR}/support/TestHttpServer.cpp)
target_include_directories(qv_test_http_server PUBLIC ${CMAKE_CURRENT_LIST_DIR})
find_package(Threads REQUIRED)
target_link_libraries(qv_test_http_server PUBLIC Threads::Threads)

if(TARGET qv_http)
  qv_test(test_http_client SOURCES test_http_client.cpp LIBS qv_http qv_test_http_server LABELS http)
endif()

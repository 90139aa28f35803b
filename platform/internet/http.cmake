# The HTTP client of the internet classes, on libcurl.
find_package(CURL REQUIRED)
add_library(qv_http STATIC
  ${CMAKE_CURRENT_LIST_DIR}/InternetSession.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HttpTransfer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HttpSocketWait.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HttpHandles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HttpNameCache.cpp
  ${CMAKE_CURRENT_LIST_DIR}/HttpAllocations.cpp
)
target_link_libraries(qv_http PUBLIC qv_base PRIVATE CURL::libcurl)

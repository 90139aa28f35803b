# The heap under a crawl: a crawl, and what a crawl holds, run as child
# processes under a limit on its address space.
if(TARGET qv_http AND TARGET qv_url)
  add_executable(crawl_memory_limit_probe crawl_memory_limit_probe.cpp)
  target_link_libraries(crawl_memory_limit_probe PRIVATE qv_engine)
  target_include_directories(crawl_memory_limit_probe PRIVATE ${PROJECT_SOURCE_DIR})

  add_executable(address_space_fit_probe address_space_fit_probe.cpp)
  target_link_libraries(address_space_fit_probe PRIVATE qv_engine)
  target_include_directories(address_space_fit_probe PRIVATE ${PROJECT_SOURCE_DIR})

  qv_test(test_crawl_heap SOURCES test_crawl_heap.cpp LIBS qv_engine qv_test_http_server LABELS engine)
  target_compile_definitions(test_crawl_heap PRIVATE
    QV_MEMORY_LIMIT_PROBE="$<TARGET_FILE:crawl_memory_limit_probe>"
    QV_ADDRESS_SPACE_FIT_PROBE="$<TARGET_FILE:address_space_fit_probe>")
  add_dependencies(test_crawl_heap crawl_memory_limit_probe address_space_fit_probe)
endif()

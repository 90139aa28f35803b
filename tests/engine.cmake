# Whole crawls through the page worker and the controller, against local servers.
# Slow tests carry the label "long" too: ctest -LE long skips them.
if(TARGET qv_http AND TARGET qv_url)
  qv_test(test_crawl SOURCES test_crawl.cpp LIBS qv_engine qv_test_http_server LABELS engine)
  qv_test(test_crawl_long SOURCES test_crawl_long.cpp LIBS qv_engine qv_test_http_server
          LABELS engine long)
  qv_test(test_crawl_pagelimit SOURCES test_crawl_pagelimit.cpp LIBS qv_engine qv_test_http_server
          LABELS engine long pagelimit)

  # The program ends while a worker is blocked in the network.
  add_executable(crawl_exit_probe crawl_exit_probe.cpp)
  target_link_libraries(crawl_exit_probe PRIVATE qv_engine)
  target_include_directories(crawl_exit_probe PRIVATE ${PROJECT_SOURCE_DIR})
  add_test(NAME CrawlExit.EndsPromptlyWithAWorkerBlockedInTheNetwork COMMAND crawl_exit_probe)
  set_tests_properties(CrawlExit.EndsPromptlyWithAWorkerBlockedInTheNetwork
    PROPERTIES LABELS engine TIMEOUT 30 PASS_REGULAR_EXPRESSION "ended cleanly")
  # The program ends after its last worker, while the threads wait for work.
  add_test(NAME CrawlExit.EndsPromptlyWithThreadsWaitingForWork COMMAND crawl_exit_probe ended)
  set_tests_properties(CrawlExit.EndsPromptlyWithThreadsWaitingForWork
    PROPERTIES LABELS engine TIMEOUT 30 PASS_REGULAR_EXPRESSION "ended cleanly")
endif()

# Servers that misbehave on purpose: endless bodies, trickles, silence.
if(TARGET qv_http AND TARGET qv_url)
  qv_test(test_crawl_hostile SOURCES test_crawl_hostile.cpp LIBS qv_engine qv_test_http_server LABELS engine)
endif()

# Memory that runs out during one page (this test program's own operator new).
if(TARGET qv_http AND TARGET qv_url)
  qv_test(test_crawl_memory SOURCES test_crawl_memory.cpp LIBS qv_engine qv_test_http_server LABELS engine)
endif()

# Crawls short of resources: a full disk, file-size limits, few open files.
if(TARGET qv_http AND TARGET qv_url)
  qv_test(test_crawl_resources SOURCES test_crawl_resources.cpp LIBS qv_engine qv_test_http_server LABELS engine)
  # A crawl under a hard limit on open files, in a process of its own.
  add_executable(crawl_limit_probe crawl_limit_probe.cpp)
  target_link_libraries(crawl_limit_probe PRIVATE qv_engine)
  target_include_directories(crawl_limit_probe PRIVATE ${PROJECT_SOURCE_DIR})
  add_dependencies(test_crawl_resources crawl_limit_probe)
  target_compile_definitions(test_crawl_resources PRIVATE QV_CRAWL_LIMIT_PROBE="$<TARGET_FILE:crawl_limit_probe>")
endif()

# The page memory budget, lowered for this test program.
if(TARGET qv_http AND TARGET qv_url)
  qv_test(test_crawl_budget SOURCES test_crawl_budget.cpp LIBS qv_engine qv_test_http_server LABELS engine)
endif()

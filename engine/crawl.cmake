# The page worker and the crawl controller, on the HTTP client and the URL functions.
if(TARGET qv_http AND TARGET qv_url)
  target_sources(qv_engine PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/PageWorker.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PageMemory.cpp
    ${CMAKE_CURRENT_LIST_DIR}/AddressSpacePlan.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CrawlController.cpp)
  target_link_libraries(qv_engine PUBLIC qv_http qv_url)
endif()

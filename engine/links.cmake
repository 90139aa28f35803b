# The link filter and the link scan.
target_sources(qv_engine PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/LinkFilter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LinkScan.cpp)
target_link_libraries(qv_engine PUBLIC qv_url)

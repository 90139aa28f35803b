# URL functions: combination, canonicalisation and parsing of addresses.
add_library(qv_url STATIC ${CMAKE_CURRENT_LIST_DIR}/InternetUrl.cpp)
target_link_libraries(qv_url PUBLIC qv_text)

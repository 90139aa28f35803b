# URL functions, link filter and link scan.
qv_test(test_internet_url SOURCES test_internet_url.cpp LIBS qv_url LABELS links)
qv_test(test_link_filter SOURCES test_link_filter.cpp LIBS qv_engine LABELS "links;engine")
qv_test(test_link_scan SOURCES test_link_scan.cpp LIBS qv_engine LABELS "links;engine")

# The libFuzzer target, built only by scripts/test-fuzz.sh (clang, QV_FUZZ=ON).
option(QV_FUZZ "Build the libFuzzer targets (needs clang)" OFF)
if(QV_FUZZ)
  add_executable(fuzz_links ${CMAKE_CURRENT_LIST_DIR}/fuzz/fuzz_links.cpp)
  target_link_libraries(fuzz_links PRIVATE qv_engine qv_url)
  target_include_directories(fuzz_links PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(fuzz_links PRIVATE -fsanitize=fuzzer)
  target_link_options(fuzz_links PRIVATE -fsanitize=fuzzer)
endif()

# URL functions, link filter and link scan.
qv_test(test_internet_url SOURCES test_internet_url.cpp LIBS qv_url LABELS links)
qv_test(test_link_filter SOURCES test_link_filter.cpp LIBS qv_engine LABELS "links;engine")
qv_test(test_link_scan SOURCES test_link_scan.cpp LIBS qv_engine LABELS "links;engine")

# Thread starts through threads made ahead of time.
qv_test(test_thread_start SOURCES test_thread_start.cpp LIBS qv_threads)

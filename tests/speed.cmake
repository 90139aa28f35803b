# The platform paths that the crawl's speed work changed: queued thread starts
# and text written in its file form.
qv_test(test_thread_start SOURCES test_thread_start.cpp LIBS qv_threads LABELS threads)
qv_test(test_text_mode_bytes SOURCES test_text_mode_bytes.cpp LIBS qv_files)

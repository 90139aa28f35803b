# The store step's queue: pages handed over while another worker stores.
qv_test(test_store_queue SOURCES test_store_queue.cpp LIBS qv_engine LABELS engine)

# The memory the process may use: its control group's limit, read from fixture
# folders, and its resource limits.
qv_test(test_memory_limit SOURCES test_memory_limit.cpp LIBS qv_system LABELS engine)

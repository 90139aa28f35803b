// How a limit on the address space (ulimit -v) is shared out. The process
// reserves far more address space than it uses: each heap that the C library
// makes for its threads reserves 64 MiB, each worker's stack 260 KB. Under
// such a limit those reservations, and what is mapped already, come first;
// page texts get a share of what they leave.
#pragma once

#include <cstdint>

// The heaps that all threads may share at most: eight, as many as served a
// crawl fastest here; under a limit on the address space fewer, so that their
// reservations take at most half of what the limit leaves beside what is
// mapped and the workers' stacks; at least one. Decided once, at the first
// call.
const int HEAP_LIMIT = 8;
int CrawlHeapCount();

// The address space left beside the reservations: the limit, less what is
// mapped at the call, the stacks of the workers and the reservations of the
// heaps that CrawlHeapCount and the heap limit in force (rt::HeapLimit) allow
// and the C library has not made yet. 0 when they leave nothing, -1 when no
// limit is set.
int64_t AddressSpaceBesideReservations();

// The machine's memory, and how the heap hands it out.
#pragma once

#include <cstdint>

namespace rt {

// The physical memory in bytes, or 0 when the system does not tell.
uint64_t PhysicalMemorySize();

// Has every heap block of 128 KiB or more mapped from the system on its own,
// and given back to it as soon as it is freed. The C library starts so, but
// after the first such block is freed it serves blocks up to 32 MB from its
// per-thread heaps, which keep what is freed: with many threads each growing
// page texts of megabytes in turn, the process then held about twice the
// memory that its pages did.
void MapLargeBlocksAlone();

} // namespace rt

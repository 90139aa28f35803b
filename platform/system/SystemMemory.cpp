#include "platform/system/SystemMemory.h"

#include <malloc.h>
#include <unistd.h>

namespace rt {

uint64_t PhysicalMemorySize()
{
    long nPages = sysconf(_SC_PHYS_PAGES);
    long nPageSize = sysconf(_SC_PAGESIZE);
    if (nPages <= 0 || nPageSize <= 0)
        return 0;
    return static_cast<uint64_t>(nPages) * static_cast<uint64_t>(nPageSize);
}

void MapLargeBlocksAlone()
{
    // Setting the threshold also ends its growth.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
}

} // namespace rt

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

void MapBlocksAlone(size_t nBytes)
{
    // Setting the threshold also ends its growth, and that of the trim
    // threshold, which would stay at 128 KiB: a heap would then give back its
    // top at nearly every free of a text, and take it again, page fault by
    // page fault, for the next one.
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(nBytes));
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * nBytes));
}

void LimitHeaps(int nHeaps)
{
    mallopt(M_ARENA_MAX, nHeaps);
}

} // namespace rt

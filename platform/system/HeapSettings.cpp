#include "platform/system/HeapSettings.h"

#include <malloc.h>

namespace rt {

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

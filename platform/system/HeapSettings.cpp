#include "platform/system/HeapSettings.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

namespace {
std::atomic<int> g_nHeapLimit{0};
} // namespace

void LimitHeaps(int nHeaps)
{
    int nNone = 0;
    if (nHeaps > 0 && g_nHeapLimit.compare_exchange_strong(nNone, nHeaps))
        mallopt(M_ARENA_MAX, nHeaps);
}

int HeapLimit()
{
    return g_nHeapLimit.load();
}

int HeapsMade()
{
    // The C library tells its heaps only in the report of malloc_info, one
    // <heap nr="..."> element each.
    char* pReport = nullptr;
    size_t nSize = 0;
    std::FILE* pFile = open_memstream(&pReport, &nSize);
    if (!pFile)
        return 1;
    bool bReported = malloc_info(0, pFile) == 0;
    std::fclose(pFile);
    int nHeaps = 0;
    for (const char* p = pReport; bReported && p && (p = std::strstr(p, "<heap nr=")); ++p)
        ++nHeaps;
    std::free(pReport);
    return nHeaps > 0 ? nHeaps : 1;
}

} // namespace rt

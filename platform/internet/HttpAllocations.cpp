/*
 * Wraps the C allocators for libcurl so that each null result adds to a per-thread failure count,
 * while a per-thread countdown can force refusals in tests.
 */
#include "platform/internet/HttpAllocations.h"

#include <cstdlib>
#include <cstring>

namespace {

thread_local unsigned long t_nFailed = 0;
thread_local long t_nFailAfter = -1; // the test hook's count; negative: off

// Whether the allocation about to be made is to fail (the test hook).
bool Refused()
{
    if (t_nFailAfter < 0)
        return false;
    // Once the countdown reaches zero it stays there: with nAfter 2, two allocations succeed and
    // every later one fails.
    if (t_nFailAfter == 0)
        return true;
    --t_nFailAfter;
    return false;
}

void* Counted(void* p)
{
    // Refused and real failures count alike, realloc included.
    if (!p)
        ++t_nFailed;
    return p;
}

void* Malloc(size_t nSize)
{
    return Counted(Refused() ? nullptr : std::malloc(nSize));
}

void Free(void* p)
{
    std::free(p);
}

void* Realloc(void* p, size_t nSize)
{
    return Counted(Refused() ? nullptr : std::realloc(p, nSize));
}

char* Strdup(const char* psz)
{
    return static_cast<char*>(Counted(Refused() ? nullptr : strdup(psz)));
}

void* Calloc(size_t nItems, size_t nSize)
{
    return Counted(Refused() ? nullptr : std::calloc(nItems, nSize));
}

} // namespace

CURLcode HttpGlobalInitCounting(long nFlags)
{
    // curl_global_init_mem routes libcurl's allocations through these functions.
    return curl_global_init_mem(nFlags, Malloc, Free, Realloc, Strdup, Calloc);
}

unsigned long HttpFailedAllocations()
{
    return t_nFailed;
}

void HttpFailAllocationsForTesting(long nAfter)
{
    t_nFailAfter = nAfter;
}

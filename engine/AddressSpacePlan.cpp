#include "engine/AddressSpacePlan.h"

#include "engine/PageWorker.h"
#include "platform/system/AddressSpace.h"
#include "platform/system/HeapSettings.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {

// The stack of a worker thread: the threads' default of 256 KB and its guard
// page.
const int64_t WORKER_STACK = 256 * 1024 + 4096;
// Stacks mapped at once: the workers counted, and as many again as half of
// them that have counted themselves out and not yet ended, or whose stacks
// the C library keeps for reuse.
const int64_t WORKER_STACKS = THREAD_POOL_LIMIT + THREAD_POOL_LIMIT / 2;

int64_t Limit()
{
    uint64_t nLimit = rt::AddressSpaceLimit();
    return static_cast<int64_t>(std::min<uint64_t>(nLimit, std::numeric_limits<int64_t>::max()));
}

// The limit less what is mapped now and the workers' stacks: 0 when they
// leave nothing, -1 when no limit is set.
int64_t RoomBesideStacks()
{
    int64_t nLimit = Limit();
    if (nLimit == 0)
        return -1;
    int64_t nInUse = static_cast<int64_t>(std::min<uint64_t>(rt::AddressSpaceInUse(), nLimit));
    return std::max<int64_t>(nLimit - nInUse - WORKER_STACKS * WORKER_STACK, 0);
}

} // namespace

int CrawlHeapCount()
{
    static const int nHeaps = [] {
        int64_t nRoom = RoomBesideStacks();
        if (nRoom < 0)
            return HEAP_LIMIT;
        int64_t nHeapsBeyondFirst = nRoom / 2 / static_cast<int64_t>(rt::HEAP_RESERVATION);
        return static_cast<int>(std::min<int64_t>(1 + nHeapsBeyondFirst, HEAP_LIMIT));
    }();
    return nHeaps;
}

int64_t AddressSpaceBesideReservations()
{
    int64_t nRoom = RoomBesideStacks();
    if (nRoom < 0)
        return -1;
    // The heaps allowed are those of the first limit set, which may have been
    // set lower before any crawl (for the desktop's threads).
    int nAllowed = CrawlHeapCount();
    if (rt::HeapLimit() != 0)
        nAllowed = std::min(nAllowed, rt::HeapLimit());
    int nHeapsToCome = std::max(nAllowed - rt::HeapsMade(), 0);
    return std::max<int64_t>(nRoom - nHeapsToCome * static_cast<int64_t>(rt::HEAP_RESERVATION), 0);
}

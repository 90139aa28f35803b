// The memory budget of page texts: all the pages that workers hold at once,
// while they download, store and scan them, take at most this much between
// them. 200 workers may each hold a page of up to MAX_PAGE_SIZE; on their own
// they could take 3.2 GB, and Linux hands out memory it does not have, so the
// program would be ended by the system long before an allocation failed.
#pragma once

#include <cstdint>

// The budget: 1 GiB, or a quarter of the memory the process may have when
// that is less: the smallest of the machine's memory, its control group's
// memory limit and its address-space and data limits (ProcessMemoryLimit.h).
// Under a limit on the address space it is also at most a quarter of what the
// limit leaves beside what is mapped and what the heaps and the workers'
// stacks reserve (AddressSpacePlan.h), though never below 1 MiB. Read once,
// at the first use.
const int64_t PAGE_MEMORY_BUDGET = int64_t(1) << 30;
const int64_t PAGE_MEMORY_BUDGET_FLOOR = int64_t(1) << 20;
int64_t PageMemoryBudget();

// The part of the budget that one page's text holds: the bytes the text has
// written, not the room reserved for it. A large text's block is mapped from
// the system on its own and backed only as far as it is written, so the room
// beyond the bytes costs no memory; a small text's room, which comes from a
// heap, is at most the large-block size, so what that leaves uncounted stays
// small (see rt::MapBlocksAlone).
class CPageMemoryHold
{
public:
    CPageMemoryHold() = default;
    ~CPageMemoryHold();
    CPageMemoryHold(const CPageMemoryHold&) = delete;
    CPageMemoryHold& operator=(const CPageMemoryHold&) = delete;

    // Makes the hold nBytes, rounded up to whole steps of HOLD_STEP so that the
    // shared count changes once a step rather than once a read. Growing takes
    // from the budget: false, changing nothing, when that would pass it.
    // Shrinking gives back and always succeeds.
    bool SetSize(int64_t nBytes);

    static const int64_t HOLD_STEP = 16 * 1024;

private:
    int64_t m_nHeld = 0;
};

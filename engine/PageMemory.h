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
// Read once, at the first use.
const int64_t PAGE_MEMORY_BUDGET = int64_t(1) << 30;
int64_t PageMemoryBudget();

// The part of the budget that one page's text holds. It grows with the text
// and is given back when the hold ends.
class CPageMemoryHold
{
public:
    CPageMemoryHold() = default;
    ~CPageMemoryHold();
    CPageMemoryHold(const CPageMemoryHold&) = delete;
    CPageMemoryHold& operator=(const CPageMemoryHold&) = delete;

    // Takes nBytes more while the text grows into a new block (the old block
    // still exists until the move is done); false, taking nothing, when that
    // would pass the budget.
    bool Grow(int64_t nBytes);
    // Once the text has moved: the hold becomes the text's new room.
    void Settle(int64_t nBytes);

private:
    int64_t m_nHeld = 0;
};

#include "engine/PageMemory.h"

#include "engine/AddressSpacePlan.h"
#include "platform/system/PhysicalMemory.h"
#include "platform/system/ProcessMemoryLimit.h"

#include <algorithm>
#include <atomic>

namespace {
std::atomic<int64_t> g_nPageMemory{0};
} // namespace

int64_t PageMemoryBudget()
{
    static const int64_t nBudget = [] {
        // The memory the process may have: the machine's, or less where its
        // control group or its resource limits allow less.
        uint64_t nMemory = rt::PhysicalMemorySize();
        uint64_t nLimit = rt::ProcessMemoryLimit();
        if (nLimit != 0 && (nMemory == 0 || nLimit < nMemory))
            nMemory = nLimit;
        int64_t nShare = PAGE_MEMORY_BUDGET;
        if (nMemory != 0)
            nShare = std::min<int64_t>(nShare, static_cast<int64_t>(nMemory / 4));
        // Under a limit on the address space, what the heaps and the stacks
        // reserve is not there for pages at all.
        int64_t nAddressSpace = AddressSpaceBesideReservations();
        if (nAddressSpace >= 0)
            nShare = std::min<int64_t>(nShare, std::max(nAddressSpace / 4, PAGE_MEMORY_BUDGET_FLOOR));
        return nShare;
    }();
    return nBudget;
}

CPageMemoryHold::~CPageMemoryHold()
{
    g_nPageMemory -= m_nHeld;
}

bool CPageMemoryHold::SetSize(int64_t nBytes)
{
    int64_t nHold = (std::max<int64_t>(nBytes, 0) + HOLD_STEP - 1) / HOLD_STEP * HOLD_STEP;
    if (nHold <= m_nHeld) {
        g_nPageMemory -= m_nHeld - nHold;
        m_nHeld = nHold;
        return true;
    }
    int64_t nBudget = PageMemoryBudget();
    int64_t nInUse = g_nPageMemory.load();
    do {
        if (nInUse + nHold - m_nHeld > nBudget)
            return false;
    } while (!g_nPageMemory.compare_exchange_weak(nInUse, nInUse + nHold - m_nHeld));
    m_nHeld = nHold;
    return true;
}

// Holds, in a fresh process, what a crawl holds besides its page texts (the
// stacks of 201 workers and the heaps their threads make), and then texts
// that fill the page budget while they move to blocks of twice their size
// (three times their bytes). Exits with 0 when all of it found address
// space. The heap test runs it under limits on the address space.
#include "engine/AddressSpacePlan.h"
#include "engine/PageMemory.h"
#include "engine/PageWorker.h"
#include "platform/system/HeapSettings.h"

#include <cstdio>
#include <cstdlib>
#include <pthread.h>
#include <vector>

namespace {

// Holds a worker's stack until released, with a block from a heap, as a
// worker holds its transfer's state.
struct StackHolder
{
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t released = PTHREAD_COND_INITIALIZER;
    bool bReleased = false;
};

void* HoldStack(void* pParam)
{
    StackHolder* pHolder = static_cast<StackHolder*>(pParam);
    void* pBlock = std::malloc(16 * 1024);
    pthread_mutex_lock(&pHolder->mutex);
    while (!pHolder->bReleased)
        pthread_cond_wait(&pHolder->released, &pHolder->mutex);
    pthread_mutex_unlock(&pHolder->mutex);
    std::free(pBlock);
    return pBlock ? pHolder : nullptr;
}

// With the heaps a crawl allows: whether the workers' stacks, the heaps their
// threads make, and page texts that fill the budget all find address space.
bool BudgetFitsBesideWorkers()
{
    rt::LimitHeaps(CrawlHeapCount());
    const int64_t nBudget = PageMemoryBudget();

    StackHolder holder;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 256 * 1024);
    std::vector<pthread_t> threads(THREAD_POOL_LIMIT + 1);
    size_t nStarted = 0;
    while (nStarted < threads.size() && pthread_create(&threads[nStarted], &attr, &HoldStack, &holder) == 0)
        ++nStarted;
    pthread_attr_destroy(&attr);

    const size_t BLOCK = 1024 * 1024; // mapped on its own, as a large text
    std::vector<void*> blocks;
    for (int64_t nHeld = 0; nStarted == threads.size() && nHeld < 3 * nBudget; nHeld += BLOCK) {
        void* p = std::malloc(BLOCK);
        if (!p)
            break;
        blocks.push_back(p);
    }
    bool bFits = nStarted == threads.size() && static_cast<int64_t>(blocks.size() * BLOCK) >= 3 * nBudget;

    pthread_mutex_lock(&holder.mutex);
    holder.bReleased = true;
    pthread_cond_broadcast(&holder.released);
    pthread_mutex_unlock(&holder.mutex);
    for (size_t i = 0; i < nStarted; ++i) {
        void* pResult = nullptr;
        pthread_join(threads[i], &pResult);
        bFits = bFits && pResult != nullptr;
    }
    for (void* p : blocks)
        std::free(p);
    return bFits;
}

} // namespace

int main()
{
    bool bFits = BudgetFitsBesideWorkers();
    std::printf("%s\n", bFits ? "fits" : "does not fit");
    return bFits ? 0 : 1;
}

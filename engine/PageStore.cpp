#include "engine/PageStore.h"

#include "engine/CrawlState.h"
#include "platform/text/CString.h"

#include <atomic>
#include <climits>
#include <cstring>
#include <linux/futex.h>
#include <memory>
#include <mutex>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

// A link of the store queue.
struct StoreLink
{
    StoreLink* pNext = nullptr;
};

// A page handed to the store step, in the form in which it goes to the disk.
struct StoreEntry : StoreLink
{
    uint32_t nCrawl = 0;
    std::string strLineBytes; // the index line, line end included
    std::string strFileBytes; // the page file
    // The worker that handed the page over and the worker that stores it: the
    // last of them to let go frees the entry.
    std::atomic<int> nOwners{2};
    std::atomic<int> nStored{0}; // PAGE_QUEUED, PAGE_AWAITED or PAGE_STORED
};

namespace {

// How a worker learns that its page is stored. One that finds it stored when
// it asks goes on at once. One that must wait marks the page as awaited and
// sleeps on it, and the storing worker wakes it only then: at most one sleep
// and one wake-up, and no lock, per page.
const int PAGE_QUEUED = 0;
const int PAGE_AWAITED = 1;
const int PAGE_STORED = 2;

static_assert(sizeof(std::atomic<int>) == sizeof(int), "a futex word is an int");

int* FutexWord(std::atomic<int>& state)
{
    return reinterpret_cast<int*>(&state);
}

void WaitUntilStored(std::atomic<int>& state)
{
    int nState = PAGE_QUEUED;
    if (!state.compare_exchange_strong(nState, PAGE_AWAITED) && nState == PAGE_STORED)
        return;
    // Woken, or never asleep because the state changed first, or woken for
    // nothing: the state says which.
    while (state.load() != PAGE_STORED)
        syscall(SYS_futex, FutexWord(state), FUTEX_WAIT_PRIVATE, PAGE_AWAITED, nullptr, nullptr, 0);
}

void MarkStored(std::atomic<int>& state)
{
    if (state.exchange(PAGE_STORED) == PAGE_AWAITED)
        syscall(SYS_futex, FutexWord(state), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

// The store queue: the pages handed over and not yet taken by the storing
// worker, newest first, ending in g_storing. Null while no worker is storing;
// &g_storing while one is and no page waits. Both are trivially destructible,
// since workers left in the network at program end may still come here.
StoreLink g_storing;
std::atomic<StoreLink*> g_pStoreQueue{nullptr};

// Queues the entry, or, when no worker is storing, makes the caller the storer
// without queuing it: true then.
bool Enqueue(StoreEntry* pEntry)
{
    StoreLink* pHead = g_pStoreQueue.load();
    for (;;) {
        if (!pHead) {
            if (g_pStoreQueue.compare_exchange_weak(pHead, &g_storing))
                return true;
        } else {
            pEntry->pNext = pHead;
            if (g_pStoreQueue.compare_exchange_weak(pHead, pEntry))
                return false;
        }
    }
}

// For the storing worker: takes every page queued so far and gives them in the
// order they came, linked by pNext. When none is queued, it ends the caller's
// turn as the storer and gives null.
StoreEntry* TakeQueued()
{
    StoreLink* pHead = g_pStoreQueue.load();
    for (;;) {
        if (pHead == &g_storing) {
            if (g_pStoreQueue.compare_exchange_weak(pHead, nullptr))
                return nullptr;
        } else if (g_pStoreQueue.compare_exchange_weak(pHead, &g_storing)) {
            break;
        }
    }
    StoreLink* pOrdered = nullptr;
    while (pHead != &g_storing) {
        StoreLink* pNext = pHead->pNext;
        pHead->pNext = pOrdered;
        pOrdered = pHead;
        pHead = pNext;
    }
    return static_cast<StoreEntry*>(pOrdered);
}

void Release(StoreEntry* pEntry)
{
    if (--pEntry->nOwners == 0)
        delete pEntry;
}

// One page, under g_csPages. Nothing here allocates or throws.
void StoreOne(const StoreEntry& entry)
{
    if (g_nLiveCrawl != entry.nCrawl)
        return;
    int n = ++g_nPages;
    if (n > MAX_PAGES) {
        g_bRunning = false;
        return;
    }
    // The line is written and flushed before the page file is created.
    g_indexFile.write_text_mode_bytes(entry.strLineBytes);
    char szFileName[20];
    MakePageFileName(n, szFileName);
    rt::ofstream file(szFileName, rt::ofstream::out);
    file.write_text_mode_bytes(entry.strFileBytes);
}

// Stores a list of pages in its order under one hold of g_csPages, then lets
// their workers go on.
void StoreList(StoreEntry* pFirst)
{
    {
        std::lock_guard<CCriticalSection> lock(g_csPages);
        for (StoreLink* p = pFirst; p; p = p->pNext)
            StoreOne(*static_cast<StoreEntry*>(p));
    }
    while (pFirst) {
        StoreEntry* pNext = static_cast<StoreEntry*>(pFirst->pNext);
        MarkStored(pFirst->nStored);
        Release(pFirst);
        pFirst = pNext;
    }
}

} // namespace

void MakePageFileName(int nPage, char* pszBuffer)
{
    std::strcpy(pszBuffer, "htm/00000");
    for (int pos = 8; pos >= 4; --pos) {
        pszBuffer[pos] = static_cast<char>('0' + nPage % 10);
        nPage /= 10;
    }
    pszBuffer[9] = '\0';
    std::strcat(pszBuffer, ".htm");
}

CStoreTicket::CStoreTicket(const char* pszUrl, const CString& strPage, uint32_t nCrawl)
{
    // The bytes are made here, by the worker, so that the store under the lock
    // only writes them.
    std::unique_ptr<StoreEntry> pEntry(new StoreEntry);
    pEntry->nCrawl = nCrawl;
    std::string strLine(pszUrl);
    strLine += '\n';
    pEntry->strLineBytes = rt::TextModeBytes(strLine.data(), strLine.size());
    pEntry->strFileBytes = rt::TextModeBytes(strPage, std::strlen(strPage));

    m_pEntry = pEntry.release();
    if (!Enqueue(m_pEntry))
        return;
    // This worker stores, until nobody has queued a page any more.
    m_pEntry->pNext = nullptr;
    for (StoreEntry* pList = m_pEntry; pList; pList = TakeQueued())
        StoreList(pList);
}

void CStoreTicket::Wait()
{
    if (!m_pEntry)
        return;
    WaitUntilStored(m_pEntry->nStored);
    Release(m_pEntry);
    m_pEntry = nullptr;
}

CStoreTicket::~CStoreTicket()
{
    Wait();
}

void StorePage(const char* pszUrl, const CString& strPage, uint32_t nCrawl)
{
    CStoreTicket ticket(pszUrl, strPage, nCrawl);
    ticket.Wait();
}

bool PageStoreBusyForTesting()
{
    return g_pStoreQueue.load() != nullptr;
}

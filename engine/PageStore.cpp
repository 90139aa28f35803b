#include "engine/PageStore.h"

#include "engine/CrawlState.h"
#include "platform/clock/Clock.h"
#include "platform/text/CString.h"
#include "platform/threads/AddressWait.h"
#include "platform/threads/WinThread.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

// Where a page handed to the store step stands, as its worker learns it. One
// that finds it stored when it asks goes on at once. One that must wait marks
// the page as awaited and sleeps on it, and the storing worker wakes it only
// then: at most one sleep and one wake-up, and no lock, per page.
enum PageState : int
{
    PAGE_QUEUED,  // handed over, not stored yet, nobody waiting
    PAGE_AWAITED, // not stored yet, and its worker sleeps on it
    PAGE_STORED,  // its number drawn, its line and file written or refused
};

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
    std::string strFileBytes; // the page file of an ordinary page
    // A large page is not copied: its file is written from the worker's own
    // text, translated piece by piece as it goes out.
    const char* pLargePage = nullptr;
    size_t nLargePage = 0;
    // The worker that handed the page over and the worker that stores it: the
    // last of them to let go frees the entry.
    std::atomic<int> nOwners{2};
    std::atomic<int> state{PAGE_QUEUED}; // a PageState (an int, for the sleep on it)
};

namespace {

// A page up to this size is put in its file form before the page lock is
// taken, so that the lock is held only to write it. A larger page is
// translated while it is written instead: a second whole copy of it would
// double the memory that large pages take.
const size_t PRETRANSLATED_PAGE_LIMIT = 64 * 1024;

// A page file that finds no descriptor free is opened again every
// DESCRIPTOR_RETRY_MS, for at most DESCRIPTOR_WAIT_LIMIT ms; then it is left
// empty, made without a descriptor.
const long DESCRIPTOR_WAIT_LIMIT = 5000;
const int DESCRIPTOR_RETRY_MS = 10;

void WaitUntilStored(std::atomic<int>& state)
{
    int nState = PAGE_QUEUED;
    if (!state.compare_exchange_strong(nState, PAGE_AWAITED) && nState == PAGE_STORED)
        return;
    // Woken, or never asleep because the state changed first, or woken for
    // nothing: the state says which.
    while (state.load() != PAGE_STORED)
        WaitWhileEqual(state, PAGE_AWAITED);
}

void MarkStored(std::atomic<int>& state)
{
    if (state.exchange(PAGE_STORED) == PAGE_AWAITED)
        WakeAllWaiting(state);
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

// One page, under g_csPages. A write that fails leaves the index without its
// line (and without every later line of the crawl: the stream stays failed),
// or the page file empty.
void StoreOne(const StoreEntry& entry)
{
    if (g_nLiveCrawl != entry.nCrawl)
        return;
    int n = ++g_nPages;
    if (n > MAX_PAGES) {
        g_bRunning = false;
        return;
    }
    // The page file is made ready first: a file of that number from an earlier
    // crawl must not stand for this page, and no line may name a file that is
    // not there. One that cannot be opened is emptied (or replaced, or made
    // empty) by name. Where that leaves no empty file (the earlier page's bytes
    // stay, or no file can be made at all), the page gets no line, and so no
    // later page does either, since line k is page k.
    char szFileName[20];
    MakePageFileName(n, szFileName);
    rt::ofstream file(szFileName, rt::ofstream::out);
    // No descriptor free: other workers free theirs as their transfers end.
    for (long nStart = rt::clock();
         !file.is_open() && file.lacked_descriptor() && rt::clock() - nStart < DESCRIPTOR_WAIT_LIMIT;) {
        Sleep(DESCRIPTOR_RETRY_MS);
        file.open(szFileName, rt::ofstream::out);
    }
    if (!file.is_open() && rt::EmptyFile(szFileName) != rt::EmptiedName::EmptyFile) {
        g_indexFile.stop_writing();
        return;
    }
    // The line is written and flushed before the page's text goes out.
    g_indexFile.write_text_mode_bytes(entry.strLineBytes);
    if (!file.is_open())
        return; // lost, its file left empty
    if (entry.pLargePage)
        file.write(entry.pLargePage, entry.nLargePage);
    else
        file.write_text_mode_bytes(entry.strFileBytes);
}

// Stores a list of pages in its order under one hold of g_csPages, then lets
// their workers go on. It cannot throw: a page whose store fails is lost like
// a page the disk refused, and the rest are stored and released all the same,
// so a storing turn always ends and no worker waits for ever.
void StoreList(StoreEntry* pFirst) noexcept
{
    {
        std::lock_guard<CCriticalSection> lock(g_csPages);
        for (StoreLink* p = pFirst; p; p = p->pNext) {
            try {
                StoreOne(*static_cast<StoreEntry*>(p));
            } catch (...) {
            }
        }
    }
    while (pFirst) {
        StoreEntry* pNext = static_cast<StoreEntry*>(pFirst->pNext);
        MarkStored(pFirst->state);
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
    size_t nPage = std::strlen(strPage);
    if (nPage <= PRETRANSLATED_PAGE_LIMIT) {
        pEntry->strFileBytes = rt::TextModeBytes(strPage, nPage);
    } else {
        pEntry->pLargePage = strPage;
        pEntry->nLargePage = nPage;
    }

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
    WaitUntilStored(m_pEntry->state);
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

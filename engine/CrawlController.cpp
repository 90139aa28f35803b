#include "engine/CrawlController.h"

#include "engine/AddressSpacePlan.h"
#include "engine/CrawlState.h"
#include "engine/PageWorker.h"
#include "platform/clock/Clock.h"
#include "platform/files/Directory.h"
#include "platform/files/FolderLock.h"
#include "platform/internet/InternetUrl.h"
#include "platform/system/OpenFileLimit.h"
#include "platform/system/HeapSettings.h"
#include "platform/threads/WinThread.h"

#include <mutex>
#include <new>

namespace {

// Page texts of this size or more are mapped on their own (see
// rt::MapBlocksAlone), so they leave nothing behind in a heap. Most pages of
// real sites are far smaller, and a heap serves those faster than a mapping.
const size_t LARGE_TEXT_BLOCK = 1024 * 1024;

// Polls the worker count until no worker is left, or until the count, while
// below THREAD_SPAWN_LIMIT, has not changed for more than STALL_TIME_LIMIT.
void WatchCrawl()
{
    bool bRemembered = false; // the first check below the limit always counts as a change
    int32_t nRemembered = 0;
    long nStallStart = 0;
    while (g_nThreads > 0) {
        Sleep(POLL_INTERVAL);
        if (g_nThreads >= THREAD_SPAWN_LIMIT)
            continue;
        if (!bRemembered || g_nThreads != nRemembered) {
            nStallStart = rt::clock();
            nRemembered = g_nThreads;
            bRemembered = true;
        } else if (rt::clock() - nStallStart > STALL_TIME_LIMIT) {
            break;
        }
    }
}

// Takes back the crawl start when no crawl can run after all: the flags and
// the page count are as they were before it.
UINT UndoCrawlStart(int32_t nLastPages)
{
    g_nLiveCrawl = 0;
    g_bRunning = false;
    g_nPages = nLastPages;
    g_bIdle = true;
    return 0;
}

} // namespace

UINT CrawlControllerProc(LPVOID pParam)
{
    char szUrl[URL_BUFFER_SIZE];
    DWORD dwLength = URL_BUFFER_SIZE;
    if (!InternetCanonicalizeUrlA(static_cast<const char*>(pParam), szUrl, &dwLength, ICU_BROWSER_MODE))
        return 0;

    // 200 pages in flight need more open files than a session's soft limit
    // may allow, large page texts must not stay in the heap once freed, and
    // 200 threads must not each get a heap of their own.
    rt::RaiseOpenFileLimit();
    // The working folder is this crawl's until its end: a crawl of another
    // process there would write the same index and page files. A folder held
    // by one starts no crawl, and nothing changes, as for an address that
    // cannot be canonicalised.
    rt::FolderLock folder;
    if (!folder.TryLock("."))
        return 0;

    rt::_mkdir("htm");
    rt::MapBlocksAlone(LARGE_TEXT_BLOCK);
    rt::LimitHeaps(CrawlHeapCount());
    const int32_t nLastPages = g_nPages;
    g_bIdle = false;
    g_nPages = 0;
    g_bRunning = true;

    try {
        std::lock_guard<CCriticalSection> lock(g_csUrls);
        g_urlTable.RemoveAll();
        // The texts of earlier crawls go once no worker that could hold one runs.
        if (g_nWorkerThreadsAlive == 0)
            g_urlTable.ReleaseRetiredTexts();
        g_urlTable.AddUrl(szUrl);
        g_nLiveCrawl = g_urlTable.GetCrawl();
    } catch (const std::bad_alloc&) {
        // No memory for the start address: no crawl, and the state is as it was.
        return UndoCrawlStart(nLastPages);
    }

    // An index of an earlier crawl that can be neither opened, replaced nor
    // emptied would go on naming page files that this crawl overwrites: no
    // crawl then. One that is simply missing afterwards names nothing.
    g_indexFile.open("index.txt", rt::ofstream::out);
    if (!g_indexFile.is_open() && rt::EmptyFile("index.txt") == rt::EmptiedName::KeptBytes)
        return UndoCrawlStart(nLastPages);

    g_csUrls.Lock();
    const char* pszFirst = g_urlTable.GetNextUrl();
    g_csUrls.Unlock();
    if (pszFirst) {
        g_nThreads = 1;
        // A first worker that cannot be started takes its count back, so the
        // crawl ends at the first check.
        if (!StartPageWorker(pszFirst))
            g_nThreads = 0;
    }

    WatchCrawl();

    // End the crawl for its workers first: under the thread lock no spawn step
    // can count itself out after the count is reset, and once the page lock has
    // been passed no store step of this crawl is still writing.
    g_csThreads.Lock();
    g_nLiveCrawl = 0;
    g_nThreads = 0;
    g_csThreads.Unlock();
    g_csPages.Lock();
    g_csPages.Unlock();

    g_bIdle = true;
    g_bRunning = false;
    g_indexFile.close();
    folder.Unlock();
    return 0;
}

#include "engine/PageWorker.h"

#include "engine/CrawlState.h"
#include "engine/LinkScan.h"
#include "engine/PageMemory.h"
#include "engine/PageStore.h"
#include "platform/clock/Clock.h"
#include "platform/internet/InternetSession.h"
#include "platform/internet/InternetUrl.h"
#include "platform/threads/WinThread.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <unistd.h>

namespace {

const char USER_AGENT[] = "Quorvex v1.2";
const char NOT_FOUND_MARKER[] = "not found</title>";

// The part of the budget a page holds while it downloads: its text's bytes,
// and what its request holds of the body beyond them.
int64_t DownloadHold(int64_t nText)
{
    return nText + CHttpFile::READ_AHEAD_LIMIT;
}

// Makes room in the page text for one more piece after its nLength bytes, and
// gives where the piece goes. The room doubles as the text grows, or is the
// body's announced length from the start; never past the bound. The room
// grows by realloc, which moves a block mapped on its own (a large text)
// without a copy, so the budget charges the bytes alone.
char* RoomForPiece(CString& strPage, int nLength)
{
    if (nLength + READ_CHUNK_SIZE > strPage.GetAllocLength()) {
        int nRoom = std::min(MAX_PAGE_SIZE, std::max(2 * strPage.GetAllocLength(), nLength));
        strPage.Preallocate(nRoom + READ_CHUNK_SIZE);
    }
    return strPage.GetBuffer(nLength + READ_CHUNK_SIZE) + nLength;
}

// Keeps the nCount bytes that were read into the text's room after its
// nLength bytes. Throws a CInternetException with code 0 when the text would
// pass MAX_PAGE_SIZE or the page memory budget.
void KeepPiece(CString& strPage, CPageMemoryHold& hold, int nLength, int nCount)
{
    if (nCount > MAX_PAGE_SIZE - nLength || !hold.SetSize(DownloadHold(nLength + nCount)))
        throw new CInternetException(0);
    strPage.ReleaseBuffer(nLength + nCount);
}

// A body whose length is announced, within the bounds, gets its room at once.
void SizeFromContentLength(CHttpFile* pFile, CString& strPage)
{
    DWORD dwLength = 0;
    if (pFile->QueryInfo(HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, dwLength) && dwLength > 0 &&
        dwLength <= static_cast<DWORD>(MAX_PAGE_SIZE))
        strPage.Preallocate(static_cast<int>(dwLength) + READ_CHUNK_SIZE);
}

// Reads the body in pieces of READ_CHUNK_SIZE into strPage: each piece is read
// straight into the text's room, and kept there by its byte count. Only the
// text up to the first zero byte is kept, since nothing uses what follows it;
// the rest of the body is still read under the same rules, into a buffer of
// its own. Throws a CInternetException with code 0 to abandon the page on a
// stop, after the time limit, or when the text would pass its bounds; a
// failed read throws the client's own.
void ReadPieces(CHttpFile* pFile, CString& strPage, CPageMemoryHold& hold)
{
    long nStart = rt::clock();
    bool bTextEnded = false;
    char buffer[READ_CHUNK_SIZE];
    for (;;) {
        int nLength = strPage.GetLength();
        char* pPiece = bTextEnded ? buffer : RoomForPiece(strPage, nLength);
        int nRead = static_cast<int>(pFile->Read(pPiece, READ_CHUNK_SIZE));
        if (nRead < 1 || !g_bRunning)
            break;
        if (!bTextEnded) {
            const char* pZero = static_cast<const char*>(std::memchr(pPiece, 0, nRead));
            bTextEnded = pZero != nullptr;
            KeepPiece(strPage, hold, nLength, bTextEnded ? static_cast<int>(pZero - pPiece) : nRead);
        }
        if (nRead < READ_CHUNK_SIZE)
            break;
        if (rt::clock() - nStart > DOWNLOAD_TIME_LIMIT)
            throw new CInternetException(0);
    }
}

void DownloadPage(CHttpFile* pFile, CString& strPage, CPageMemoryHold& hold)
{
    if (!g_bRunning)
        throw new CInternetException(0);
    if (!hold.SetSize(DownloadHold(0)))
        throw new CInternetException(0);
    SizeFromContentLength(pFile, strPage);
    try {
        ReadPieces(pFile, strPage, hold);
    } catch (...) {
        strPage.ReleaseBuffer(strPage.GetLength()); // a piece read but not kept is not the text's
        throw;
    }
    // The request's read-ahead goes with the request; the text's bytes stay held.
    hold.SetSize(strPage.GetLength());
    strPage.ReleaseBuffer(strPage.GetLength());
    if (!g_bRunning)
        throw new CInternetException(0);
}

// The abort check of a worker's session: its requests are abandoned as soon as
// the crawl is stopped or has ended, wherever they wait.
bool PageAbandoned(LPVOID pParam)
{
    return !g_bRunning || g_nLiveCrawl != CUrlTable::CrawlOfText(static_cast<const char*>(pParam));
}

// At program end, workers that a stall end left in the network must not outlive
// the crawl state they use: their transfers are abandoned and they are waited
// for before the state is destroyed. Built right after the crawl state, so it
// is destroyed right before it.
struct WorkerExitGuard
{
    // The HTTP library is set up once, on the main thread, before any worker
    // can start: its per-thread state then belongs to a thread that outlives them.
    WorkerExitGuard() { AfxInternetInit(); }
    ~WorkerExitGuard()
    {
        if (g_nWorkerThreadsAlive == 0)
            return;
        // End the crawl for its workers first, so that none starts another,
        // then abandon every transfer.
        g_csThreads.Lock();
        g_bRunning = false;
        g_nLiveCrawl = 0;
        g_csThreads.Unlock();
        InternetAbortAll();
        if (!WaitForWorkerThreads(5000))
            _exit(0); // a worker still hangs: end without destroying what it uses
    }
};
__attribute__((init_priority(1006))) WorkerExitGuard g_workerExitGuard;

} // namespace

void SpawnAndCountOut(uint32_t nCrawl)
{
    g_csThreads.Lock();
    bool bLive = g_nLiveCrawl == nCrawl;
    if (bLive && g_nThreads <= THREAD_SPAWN_LIMIT) {
        while (g_nThreads <= THREAD_POOL_LIMIT && g_bRunning) {
            g_csUrls.Lock();
            const char* pszNext = g_urlTable.GetNextUrl();
            g_csUrls.Unlock();
            if (!pszNext)
                break;
            ++g_nThreads;
            if (!StartPageWorker(pszNext)) {
                // No thread to be had: take the count back and start no more
                // now; the address is dropped.
                --g_nThreads;
                break;
            }
        }
    }
    if (bLive)
        --g_nThreads;
    g_csThreads.Unlock();
}

bool StartPageWorker(const char* pszUrl)
{
    ++g_nWorkerThreadsAlive;
    if (!AfxBeginThread(PageWorkerProc, const_cast<char*>(pszUrl), THREAD_PRIORITY_NORMAL, 0, 0, nullptr)) {
        --g_nWorkerThreadsAlive;
        return false;
    }
    return true;
}

bool WaitForWorkerThreads(long nTimeoutMs)
{
    long nStart = rt::clock();
    while (g_nWorkerThreadsAlive > 0 && rt::clock() - nStart < nTimeoutMs)
        Sleep(10);
    return g_nWorkerThreadsAlive == 0;
}

UINT PageWorkerProc(LPVOID pParam)
{
    const char* pszUrl = static_cast<const char*>(pParam);
    const uint32_t nCrawl = CUrlTable::CrawlOfText(pszUrl);
    bool bAccept = true;
    CInternetSession* pSession = nullptr;
    CHttpConnection* pConnection = nullptr;
    CHttpFile* pFile = nullptr;
    CPageMemoryHold pageMemory; // given back after the text is freed
    CString strPage;

    // Memory that runs out for this page drops the page; it never ends the
    // program. Whatever was created is released below all the same.
    try {
        try {
            pSession = new CInternetSession(USER_AGENT, 1, PRE_CONFIG_INTERNET_ACCESS, nullptr, nullptr, 0);
            pSession->SetOption(INTERNET_OPTION_CONNECT_TIMEOUT, CONNECT_TIMEOUT);
            pSession->SetAbortCheck(PageAbandoned, pParam);
        } catch (CInternetException* e) {
            e->Delete();
            bAccept = false;
        }

        DWORD dwServiceType = 0;
        CString strServer, strObject;
        INTERNET_PORT nPort = 0;
        if (bAccept && (!AfxParseURL(pszUrl, dwServiceType, strServer, strObject, nPort) ||
                        dwServiceType != AFX_INET_SERVICE_HTTP))
            bAccept = false;

        if (bAccept) {
            try {
                pConnection = pSession->GetHttpConnection(strServer, nPort, nullptr, nullptr);
                pFile = pConnection->OpenRequest(CHttpConnection::HTTP_VERB_GET, strObject, nullptr, 1, nullptr,
                                                 nullptr, INTERNET_FLAG_EXISTING_CONNECT);
                pFile->SendRequest(nullptr, 0, nullptr, 0);
            } catch (CInternetException* e) {
                e->Delete();
                bAccept = false;
            }
        }

        if (bAccept) {
            try {
                DownloadPage(pFile, strPage, pageMemory);
            } catch (CInternetException* e) {
                e->Delete();
                bAccept = false;
            }
        }

        if (bAccept && strPage.Find(NOT_FOUND_MARKER) != -1)
            bAccept = false;

        if (bAccept) {
            // The store step does not wait for the page lock: the links are
            // scanned meanwhile. The page is stored before the spawn step, so
            // that a number above MAX_PAGES has cleared g_bRunning by then; the
            // ticket waits for it on every way out, a failed scan included.
            CStoreTicket stored(pszUrl, strPage, nCrawl);
            ExtractLinks(pszUrl, strPage, nCrawl);
            stored.Wait();
        }
    } catch (const std::bad_alloc&) {
    }

    delete pFile;
    delete pConnection;
    if (pSession) {
        pSession->Close();
        delete pSession;
    }

    SpawnAndCountOut(nCrawl);
    --g_nWorkerThreadsAlive;
    return 0;
}

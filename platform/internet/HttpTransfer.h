// One HTTP request over libcurl's multi interface, driven pull-style by the
// caller's thread: nothing happens on the network except inside Send and Read.
// The transfer waits on its sockets itself and tells libcurl which one is ready
// (the multi interface's socket form): libcurl then makes no poll of its own
// before it reads. Used by the internet classes only.
#pragma once

#include "platform/internet/HttpAbort.h"
#include "platform/internet/HttpSettings.h"
#include "platform/internet/InternetException.h"

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

// Sets up libcurl once for the whole process, and makes the pipe by which
// HttpAbortAll wakes every wait (HttpAbort.h); true when libcurl is ready.
bool HttpLibraryInit();

class HttpTransfer
{
public:
    // Prepares a GET of strUrl (absolute, http). Makes no network traffic.
    // Throws when libcurl gives no handle.
    HttpTransfer(const HttpSettings& settings, const std::string& strUrl, bool bHttp11);
    ~HttpTransfer();

    // Starts the transfer and returns once the final response's headers are in
    // (or its body has begun, or it has ended). Throws on failure.
    void Send();
    // Fills lpBuf with nCount bytes of the body, or fewer when the body ends.
    UINT Read(void* lpBuf, UINT nCount);
    // The body's announced length, or -1 when the response gave none. Valid
    // after Send.
    int64_t ContentLength() const;

    // The most a transfer holds of its body beyond what Read has handed out:
    // its spill (one of libcurl's writes), and the write libcurl keeps for it
    // while it is paused.
    static constexpr size_t SPILL_LIMIT = CURL_MAX_WRITE_SIZE;
    static constexpr size_t HELD_LIMIT = 2 * SPILL_LIMIT;
    // What the spill holds now (a test hook).
    size_t SpillHeldForTesting() const { return m_nSpillEnd - m_nSpillPos; }

private:
    HttpTransfer(const HttpTransfer&) = delete;
    HttpTransfer& operator=(const HttpTransfer&) = delete;

    // Runs libcurl, waiting on the transfer's sockets, until (this->*pfnReached)()
    // holds or the transfer has ended (HttpSocketWait.cpp). Throws when the
    // transfers are abandoned or libcurl's multi interface fails.
    void RunUntil(bool (HttpTransfer::*pfnReached)() const);
    bool Act(curl_socket_t fd, int nEvents);
    // What Send and Read wait for.
    bool ResponseBegun() const { return m_bHeadersDone || m_bBodyStarted; }
    bool ReadFilled() const { return m_nRoom == 0; }

    // Hands the easy handle to a fresh multi handle, for a transfer that is to
    // start again; and gives back the multi handle once the transfer has ended.
    void TakeNewMulti();
    void ReleaseMulti();
    // Whether the multi handle may serve another transfer: it saw no error of
    // its own and no failed allocation.
    bool MultiSound() const;
    // Lets libcurl deliver again after the write callback paused it.
    void Resume();
    // After a start that found no descriptor for its connection: waits a little
    // for one to come free (as other transfers end) and starts the transfer
    // again. Throws when the transfers are abandoned, or when the request's
    // time bound has passed.
    void StartAgainForDescriptor(std::chrono::steady_clock::time_point deadline);
    // True when the transfer ended because its name lookup found no
    // descriptor (or thread), not because the name did not resolve.
    bool LookupLackedDescriptors() const;

    static size_t OnHeader(char* p, size_t nSize, size_t nItems, void* pUser);
    static curl_socket_t OnOpenSocket(void* pUser, curlsocktype purpose, curl_sockaddr* address);
    static size_t OnBody(char* p, size_t nSize, size_t nItems, void* pUser);
    static int OnSocket(CURL* easy, curl_socket_t fd, int nWhat, void* pUser, void* pSocket);
    static int OnTimer(CURLM* multi, long nTimeoutMs, void* pUser);

    CURL* m_easy = nullptr;
    CURLM* m_multi = nullptr;
    bool m_bAdded = false;      // the easy handle is in the multi handle
    bool m_bSent = false;
    bool m_bHeadersDone = false;
    bool m_bBodyStarted = false;
    bool m_bSawLocation = false; // the response whose headers are arriving redirects
    bool m_bDone = false;
    bool m_bOutOfMemory = false; // the body could not be kept: the transfer fails
    bool m_bNoDescriptor = false; // the connection found no descriptor free
    char m_szError[CURL_ERROR_SIZE] = {}; // libcurl's message on a failure
    unsigned m_nShortagesAtStart = 0; // the process's descriptor shortages when the attempt began
    CURLcode m_result = CURLE_OK;
    DWORD m_dwTimeLimit;          // ms: the whole request's time bound

    // The sockets libcurl waits for (a connection, at times a second one or a
    // name lookup's channel) with their CURL_POLL_ bits, and its timer.
    struct Watched
    {
        curl_socket_t fd;
        int nWhat;
    };
    static const int MAX_WATCHED = 8;
    Watched m_watched[MAX_WATCHED];
    int m_nWatched = 0;
    bool m_bTooManySockets = false;
    bool m_bTimer = false;
    std::chrono::steady_clock::time_point m_timerDue;
    INTERNET_ABORT_CHECK m_pfnAbortCheck = nullptr;
    LPVOID m_pAbortContext = nullptr;

    bool m_bMultiFailed = false;  // a curl_multi_ call on m_multi failed
    unsigned long m_nFailedAllocations = 0; // this thread's count when m_multi was taken
    unsigned long m_nFailedAtStart = 0;     // and when the transfer was made

    // Where the body goes during a Read; what does not fit waits in the spill
    // (m_nSpillPos up to m_nSpillEnd), which takes at most one of libcurl's
    // writes: a write that finds it holding bytes and the reader served pauses
    // the transfer (m_bPaused) and is delivered again once the reader wants more.
    char* m_pTarget = nullptr;
    size_t m_nRoom = 0;
    std::unique_ptr<char[]> m_spill;
    size_t m_nSpillSize = 0;
    size_t m_nSpillPos = 0;
    size_t m_nSpillEnd = 0;
    bool m_bPaused = false;
};

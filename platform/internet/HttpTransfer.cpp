#include "platform/internet/HttpTransfer.h"

#include "platform/internet/HttpAllocations.h"
#include "platform/internet/HttpHandles.h"
#include "platform/internet/HttpNameCache.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>
#include <strings.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

const long MAX_REDIRECTS = 10;
// How long a transfer that found no descriptor free waits before it tries again.
const int DESCRIPTOR_RETRY_MS = 20;

bool g_bLibraryReady = false;

// How many times the transfers have found no descriptor free, process-wide.
std::atomic<unsigned> g_nDescriptorShortages{0};

// True when the process has not as many descriptors to spare at this moment
// as a name lookup takes: the lookup's pair, and the resolver's files and
// sockets.
bool ShortOfDescriptors()
{
    const int LOOKUP_PAIRS = 3;
    int fds[LOOKUP_PAIRS][2];
    int nPairs = 0;
    bool bShort = false;
    for (; nPairs < LOOKUP_PAIRS; ++nPairs) {
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds[nPairs]) != 0) {
            bShort = errno == EMFILE || errno == ENFILE;
            break;
        }
    }
    while (nPairs-- > 0) {
        close(fds[nPairs][0]);
        close(fds[nPairs][1]);
    }
    return bShort;
}

// libcurl's own "Accept: */*", and the "Proxy-Connection: Keep-Alive" it sends
// to a proxy, removed: the request carries Host and User-Agent and nothing else,
// and its connection ends with the response. A constant list, so no request
// allocates one.
char g_szNoProxyConnection[] = "Proxy-Connection:";
char g_szNoAccept[] = "Accept:";
curl_slist g_noProxyConnection = {g_szNoProxyConnection, nullptr};
curl_slist g_plainHeaders = {g_szNoAccept, &g_noProxyConnection};

DWORD ErrorOf(CURLcode code)
{
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return ERROR_INTERNET_TIMEOUT;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return ERROR_INTERNET_NAME_NOT_RESOLVED;
    case CURLE_COULDNT_CONNECT:
        return ERROR_INTERNET_CANNOT_CONNECT;
    case CURLE_UNSUPPORTED_PROTOCOL:
        return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
    case CURLE_URL_MALFORMAT:
        return ERROR_INTERNET_INVALID_URL;
    case CURLE_TOO_MANY_REDIRECTS:
        return ERROR_HTTP_REDIRECT_FAILED;
    case CURLE_GOT_NOTHING:
    case CURLE_WEIRD_SERVER_REPLY:
        return ERROR_HTTP_INVALID_SERVER_RESPONSE;
    case CURLE_OUT_OF_MEMORY:
        return ERROR_INTERNET_INTERNAL_ERROR;
    default:
        return ERROR_INTERNET_CONNECTION_ABORTED;
    }
}

} // namespace

void ThrowInternetException(DWORD dwError)
{
    throw new CInternetException(dwError);
}

bool HttpLibraryInit()
{
    static std::once_flag once;
    std::call_once(once, [] {
        g_bLibraryReady = HttpGlobalInitCounting(CURL_GLOBAL_DEFAULT) == CURLE_OK;
        HttpOpenAbortPipe();
    });
    return g_bLibraryReady;
}

HttpTransfer::HttpTransfer(const HttpSettings& settings, const std::string& strUrl, bool bHttp11)
    : m_dwTimeLimit(settings.dwReceiveTimeout), m_pfnAbortCheck(settings.pfnAbortCheck),
      m_pAbortContext(settings.pAbortContext)
{
    m_nFailedAtStart = HttpFailedAllocations();
    m_easy = TakeEasy();
    if (!m_easy)
        ThrowInternetException(ERROR_INTERNET_OUT_OF_HANDLES);
    try {
        TakeNewMulti();
    } catch (...) {
        GiveBackEasy(m_easy, HttpFailedAllocations() == m_nFailedAtStart);
        throw;
    }

    CURL* e = m_easy;
    curl_easy_setopt(e, CURLOPT_URL, strUrl.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, bHttp11 ? CURL_HTTP_VERSION_1_1 : CURL_HTTP_VERSION_1_0);
    curl_easy_setopt(e, CURLOPT_PATH_AS_IS, 1L); // the object goes out as the caller gave it
    // Every request gets a connection of its own, closed when it ends; none is
    // left in the (kept) multi handle for a later request.
    curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, &g_plainHeaders);
    // The request goes out in one write and nothing follows it, so Nagle's
    // rule never holds anything back: no need for the system call that turns
    // it off on every connection.
    curl_easy_setopt(e, CURLOPT_TCP_NODELAY, 0L);
    if (settings.bHasAgent)
        curl_easy_setopt(e, CURLOPT_USERAGENT, settings.strAgent.c_str());
    if (settings.dwAccessType == INTERNET_OPEN_TYPE_DIRECT) {
        curl_easy_setopt(e, CURLOPT_PROXY, "");
    } else if (settings.dwAccessType == INTERNET_OPEN_TYPE_PROXY) {
        curl_easy_setopt(e, CURLOPT_PROXY, settings.strProxy.c_str());
        curl_easy_setopt(e, CURLOPT_NOPROXY, settings.strProxyBypass.c_str());
    } // otherwise libcurl reads http_proxy and no_proxy from the environment
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, MAX_REDIRECTS);
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http");
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.dwConnectTimeout));
    // A peer silent for the receive time-out: below 1 byte a second for that long.
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, static_cast<long>((settings.dwReceiveTimeout + 999) / 1000));
    // A peer that trickles a byte now and then never trips the silence rule:
    // the whole request is bounded by the same time.
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(settings.dwReceiveTimeout));
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L); // many threads: no alarm signals
    // Freeing a transfer does not wait for a name lookup still in progress: the
    // lookup's thread finishes on its own. Otherwise an abandoned or timed-out
    // request would stay blocked for as long as the system resolver takes.
    curl_easy_setopt(e, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &HttpTransfer::OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &HttpTransfer::OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, &HttpTransfer::OnOpenSocket);
    curl_easy_setopt(e, CURLOPT_OPENSOCKETDATA, this);
    // libcurl keeps the first message of a failure here: it tells a name
    // lookup that could not start from a name that does not resolve.
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, m_szError);
    UseSharedNameCache(e);
}

void HttpTransfer::TakeNewMulti()
{
    m_nFailedAllocations = HttpFailedAllocations();
    m_bMultiFailed = false;
    m_multi = TakeMulti();
    if (!m_multi)
        ThrowInternetException(ERROR_INTERNET_OUT_OF_HANDLES);
    // libcurl tells this transfer which sockets to wait for and when its next
    // timer runs out; the transfer waits on them itself (RunUntil).
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &HttpTransfer::OnSocket);
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &HttpTransfer::OnTimer);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
}

HttpTransfer::~HttpTransfer()
{
    ReleaseMulti();
    // An easy handle that saw a failed allocation is not trusted again either.
    GiveBackEasy(m_easy, HttpFailedAllocations() == m_nFailedAtStart);
}

bool HttpTransfer::MultiSound() const
{
    // A transfer that failed on the network (refused, cut short, timed out)
    // leaves the handle as sound as one that succeeded.
    return !m_bMultiFailed && !m_bOutOfMemory && !m_bTooManySockets && m_result != CURLE_OUT_OF_MEMORY &&
           HttpFailedAllocations() == m_nFailedAllocations;
}

void HttpTransfer::ReleaseMulti()
{
    if (!m_multi)
        return;
    if (m_bAdded && curl_multi_remove_handle(m_multi, m_easy) != CURLM_OK)
        m_bMultiFailed = true;
    m_bAdded = false;
    // A multi handle that saw anything go wrong (libcurl 7.88 can be left with
    // a per-socket hash of no slots after an allocation failed, which ends the
    // process at its next use) is freed, never kept for another transfer.
    GiveBackMulti(m_multi, MultiSound());
    m_multi = nullptr;
}

// The connection's socket, opened as libcurl would; one that finds no
// descriptor free is noted, so that the transfer can wait for one.
curl_socket_t HttpTransfer::OnOpenSocket(void* pUser, curlsocktype, curl_sockaddr* address)
{
    curl_socket_t fd = socket(address->family, address->socktype, address->protocol);
    if (fd == CURL_SOCKET_BAD && (errno == EMFILE || errno == ENFILE)) {
        static_cast<HttpTransfer*>(pUser)->m_bNoDescriptor = true;
        ++g_nDescriptorShortages;
    }
    return fd;
}

// A name lookup runs on a thread of libcurl's that needs a pair of descriptors
// of its own, and the system's resolver needs more to read its files and ask
// its servers. libcurl reports a lookup that found none as a name that did not
// resolve: a shortage to wait out, as for the connection, not an answer about
// the name. It is one when the lookup's thread could not start, or when the
// process met a shortage during the attempt or is short now.
bool HttpTransfer::LookupLackedDescriptors() const
{
    if (m_result != CURLE_COULDNT_RESOLVE_HOST && m_result != CURLE_COULDNT_RESOLVE_PROXY)
        return false;
    if (std::strstr(m_szError, "thread failed to start")) {
        ++g_nDescriptorShortages;
        return true;
    }
    return g_nDescriptorShortages != m_nShortagesAtStart || ShortOfDescriptors();
}

void HttpTransfer::StartAgainForDescriptor(std::chrono::steady_clock::time_point deadline)
{
    // Its own wake-up channel and the kept handles' hold descriptors: they go,
    // so that this transfer, or another, finds one.
    ReleaseMulti();
    FreeIdleMultis();
    std::this_thread::sleep_for(std::chrono::milliseconds(DESCRIPTOR_RETRY_MS));
    if (HttpAborted() || (m_pfnAbortCheck && m_pfnAbortCheck(m_pAbortContext)))
        ThrowInternetException(ERROR_INTERNET_OPERATION_CANCELLED);
    auto nLeftMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (nLeftMs <= 0)
        ThrowInternetException(ErrorOf(m_result));

    m_bDone = false;
    m_result = CURLE_OK;
    m_bNoDescriptor = false;
    m_szError[0] = '\0';
    m_nShortagesAtStart = g_nDescriptorShortages;
    m_bSawLocation = false; // a redirection is followed anew
    m_nWatched = 0;
    m_bTooManySockets = false;
    m_bTimer = false;
    TakeNewMulti();
    curl_easy_setopt(m_easy, CURLOPT_TIMEOUT_MS, static_cast<long>(nLeftMs));
    if (curl_multi_add_handle(m_multi, m_easy) != CURLM_OK) {
        m_bMultiFailed = true;
        ThrowInternetException(ERROR_INTERNET_INTERNAL_ERROR);
    }
    m_bAdded = true;
}

void HttpTransfer::Send()
{
    if (m_bSent)
        ThrowInternetException(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    m_bSent = true;
    if (HttpAborted())
        ThrowInternetException(ERROR_INTERNET_OPERATION_CANCELLED);
    m_nShortagesAtStart = g_nDescriptorShortages;
    if (curl_multi_add_handle(m_multi, m_easy) != CURLM_OK) {
        m_bMultiFailed = true;
        ThrowInternetException(ERROR_INTERNET_INTERNAL_ERROR);
    }
    m_bAdded = true;
    // A connection or a name lookup that found no descriptor free waits for
    // one, within the request's time bound.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_dwTimeLimit);
    for (;;) {
        RunUntil(&HttpTransfer::ResponseBegun);
        bool bShort = m_bNoDescriptor || LookupLackedDescriptors();
        if (!m_bDone || !bShort || m_bHeadersDone || m_bBodyStarted)
            break;
        StartAgainForDescriptor(deadline);
    }
    // A failure after the response has begun belongs to the body: Read reports it.
    if (m_bDone && m_result != CURLE_OK && !m_bHeadersDone && !m_bBodyStarted)
        ThrowInternetException(ErrorOf(m_result));
    if (m_bDone)
        ReleaseMulti(); // its descriptors are free for others at once
}

UINT HttpTransfer::Read(void* lpBuf, UINT nCount)
{
    if (!m_bSent || (!m_bAdded && !m_bDone))
        ThrowInternetException(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    if (HttpAborted())
        ThrowInternetException(ERROR_INTERNET_OPERATION_CANCELLED);
    if (nCount == 0)
        return 0;
    if (!lpBuf)
        ThrowInternetException(ERROR_INVALID_PARAMETER);

    char* p = static_cast<char*>(lpBuf);
    size_t nCopied = std::min<size_t>(nCount, m_nSpillEnd - m_nSpillPos);
    if (nCopied > 0)
        memcpy(p, m_spill.get() + m_nSpillPos, nCopied);
    m_nSpillPos += nCopied;
    if (m_nSpillPos == m_nSpillEnd)
        m_nSpillPos = m_nSpillEnd = 0;
    if (nCopied < nCount && !m_bDone) {
        // The spill is empty now: libcurl's next write goes to lpBuf first.
        m_pTarget = p + nCopied;
        m_nRoom = nCount - nCopied;
        try {
            if (m_bPaused)
                Resume();
            if (!ReadFilled())
                RunUntil(&HttpTransfer::ReadFilled);
        } catch (...) {
            m_pTarget = nullptr;
            m_nRoom = 0;
            throw;
        }
        nCopied = nCount - m_nRoom;
        m_pTarget = nullptr;
        m_nRoom = 0;
        if (m_bDone)
            ReleaseMulti();
    }
    // A failed transfer is reported rather than handing out a short piece,
    // which the caller would take for the end of the body.
    if (nCopied < nCount && m_bDone && m_result != CURLE_OK)
        ThrowInternetException(m_bOutOfMemory ? ERROR_NOT_ENOUGH_MEMORY : ErrorOf(m_result));
    return static_cast<UINT>(nCopied);
}

void HttpTransfer::Resume()
{
    m_bPaused = false;
    // The held write is most often delivered inside this call.
    if (curl_easy_pause(m_easy, CURLPAUSE_CONT) != CURLE_OK) {
        m_bMultiFailed = true;
        ThrowInternetException(m_bOutOfMemory ? ERROR_NOT_ENOUGH_MEMORY : ERROR_INTERNET_INTERNAL_ERROR);
    }
}

int64_t HttpTransfer::ContentLength() const
{
    curl_off_t nLength = -1;
    if (curl_easy_getinfo(m_easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &nLength) != CURLE_OK)
        return -1;
    return nLength;
}

size_t HttpTransfer::OnHeader(char* p, size_t nSize, size_t nItems, void* pUser)
{
    HttpTransfer* t = static_cast<HttpTransfer*>(pUser);
    size_t nLen = nSize * nItems;
    if ((nLen == 2 && p[0] == '\r' && p[1] == '\n') || (nLen == 1 && p[0] == '\n')) {
        // The end of one response's headers. It is the final one unless it is
        // interim (1xx) or a redirection that libcurl goes on to follow.
        long nCode = 0;
        curl_easy_getinfo(t->m_easy, CURLINFO_RESPONSE_CODE, &nCode);
        bool bInterim = nCode >= 100 && nCode < 200;
        bool bRedirect = nCode >= 300 && nCode < 400 && t->m_bSawLocation;
        if (!bInterim && !bRedirect)
            t->m_bHeadersDone = true;
        t->m_bSawLocation = false;
    } else if (nLen > 9 && strncasecmp(p, "location:", 9) == 0) {
        for (size_t i = 9; i < nLen; i++) {
            if (p[i] != ' ' && p[i] != '\t' && p[i] != '\r' && p[i] != '\n') {
                t->m_bSawLocation = true;
                break;
            }
        }
    }
    return nLen;
}

size_t HttpTransfer::OnBody(char* p, size_t nSize, size_t nItems, void* pUser)
{
    HttpTransfer* t = static_cast<HttpTransfer*>(pUser);
    size_t nLen = nSize * nItems;
    if (nLen == 0)
        return 0;
    t->m_bBodyStarted = true;
    size_t nTake = std::min(nLen, t->m_nRoom);
    size_t nRest = nLen - nTake;
    // A write is taken whole or not at all: a paused one comes again whole.
    // With the reader served and the spill holding bytes, libcurl keeps it.
    if (nRest > t->m_nSpillSize - t->m_nSpillEnd && t->m_nRoom == 0 && t->m_nSpillEnd > t->m_nSpillPos) {
        t->m_bPaused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    if (nRest > t->m_nSpillSize - t->m_nSpillEnd) {
        // The spill is empty here (the reader takes it all before libcurl
        // runs); it is made, or made larger for a write beyond libcurl's
        // usual size. No exception may unwind through libcurl: a body that
        // cannot be kept fails the transfer instead.
        size_t nSize = std::max(nRest, SPILL_LIMIT);
        try {
            t->m_spill.reset(new char[nSize]);
        } catch (const std::bad_alloc&) {
            t->m_spill.reset();
            t->m_nSpillSize = t->m_nSpillPos = t->m_nSpillEnd = 0;
            t->m_bOutOfMemory = true;
            return 0;
        }
        t->m_nSpillSize = nSize;
        t->m_nSpillPos = t->m_nSpillEnd = 0;
    }
    if (nTake > 0) {
        memcpy(t->m_pTarget, p, nTake);
        t->m_pTarget += nTake;
        t->m_nRoom -= nTake;
    }
    if (nRest > 0) {
        memcpy(t->m_spill.get() + t->m_nSpillEnd, p + nTake, nRest);
        t->m_nSpillEnd += nRest;
    }
    return nLen;
}

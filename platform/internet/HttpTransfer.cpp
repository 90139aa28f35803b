#include "platform/internet/HttpTransfer.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <poll.h>
#include <strings.h>
#include <unistd.h>
#include <vector>

namespace {

// The longest wait inside libcurl before the abort flag and the session's abort
// check are looked at again. InternetAbortAll also wakes the wait at once.
const int POLL_LIMIT_MS = 250;
const long MAX_REDIRECTS = 10;

bool g_bLibraryReady = false;
std::atomic<bool> g_bAborted{false};

// A list of libcurl handles (easy or multi) under its own lock, with room made
// up front: giving a handle back happens in a destructor, which must not
// allocate.
struct HandleList
{
    explicit HandleList(size_t nRoom) { handles.reserve(nRoom); }
    std::mutex mutex;
    std::vector<void*> handles;
};

// What wakes every wait at once when HttpAbortAll is called: a pipe whose read
// end each wait watches beside its sockets. The byte written into it is left
// there, so every later wait wakes at once too, until HttpResetAbort takes it
// out. Never closed: threads still blocked in the network when the program ends
// may wait on it during the static destructors. Without it (no pipe could be
// made) a wait still looks at the abort flag every POLL_LIMIT_MS.
int g_abortPipe[2] = {-1, -1};

// Handles of ended transfers, kept for the next ones. A new multi handle costs
// libcurl a socket pair for its wake-up channel and several allocations; a new
// easy handle costs its global-init check under a spin lock that the workers'
// threads contend for, and a large zeroed allocation: both on every page. A
// kept multi handle holds no connection (each transfer forbids the reuse of its
// connection), only that channel; a kept easy handle is reset to the defaults.
// Never destroyed, like the abort pipe.
const size_t MAX_IDLE_HANDLES = 256;

HandleList& IdleMultis()
{
    static HandleList* pIdle = new HandleList(MAX_IDLE_HANDLES);
    return *pIdle;
}

HandleList& IdleEasies()
{
    static HandleList* pIdle = new HandleList(MAX_IDLE_HANDLES);
    return *pIdle;
}

// A kept handle, or null when none is kept.
void* TakeIdle(HandleList& idle)
{
    std::lock_guard<std::mutex> lock(idle.mutex);
    if (idle.handles.empty())
        return nullptr;
    void* handle = idle.handles.back();
    idle.handles.pop_back();
    return handle;
}

// Keeps the handle if there is room; false when the caller is to free it.
bool KeepIdle(HandleList& idle, void* handle)
{
    std::lock_guard<std::mutex> lock(idle.mutex);
    if (idle.handles.size() >= MAX_IDLE_HANDLES)
        return false;
    idle.handles.push_back(handle);
    return true;
}

CURLM* TakeMulti()
{
    if (void* multi = TakeIdle(IdleMultis()))
        return static_cast<CURLM*>(multi);
    return curl_multi_init();
}

void GiveBackMulti(CURLM* multi)
{
    // A kept handle calls back nobody until its next transfer sets itself.
    curl_multi_setopt(multi, CURLMOPT_SOCKETDATA, nullptr);
    curl_multi_setopt(multi, CURLMOPT_TIMERDATA, nullptr);
    if (!KeepIdle(IdleMultis(), multi))
        curl_multi_cleanup(multi);
}

CURL* TakeEasy()
{
    if (void* easy = TakeIdle(IdleEasies()))
        return static_cast<CURL*>(easy);
    return curl_easy_init();
}

void GiveBackEasy(CURL* easy)
{
    curl_easy_reset(easy); // back to the defaults: nothing of this transfer stays
    if (!KeepIdle(IdleEasies(), easy))
        curl_easy_cleanup(easy);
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
        g_bLibraryReady = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
        if (pipe2(g_abortPipe, O_NONBLOCK | O_CLOEXEC) != 0)
            g_abortPipe[0] = g_abortPipe[1] = -1;
    });
    return g_bLibraryReady;
}

bool HttpAborted()
{
    return g_bAborted.load();
}

void HttpAbortAll()
{
    g_bAborted.store(true);
    if (g_abortPipe[1] >= 0 && write(g_abortPipe[1], "x", 1) < 0) {
        // Full already (an earlier call's byte is there): every wait wakes anyway.
    }
}

void HttpResetAbort()
{
    g_bAborted.store(false);
    char buffer[64];
    while (g_abortPipe[0] >= 0 && read(g_abortPipe[0], buffer, sizeof buffer) > 0) {
    }
}

HttpTransfer::HttpTransfer(const HttpSettings& settings, const std::string& strUrl, bool bHttp11)
    : m_pfnAbortCheck(settings.pfnAbortCheck), m_pAbortContext(settings.pAbortContext)
{
    m_easy = TakeEasy();
    m_multi = TakeMulti();
    if (!m_easy || !m_multi) {
        if (m_easy)
            GiveBackEasy(m_easy);
        if (m_multi)
            GiveBackMulti(m_multi);
        ThrowInternetException(ERROR_INTERNET_OUT_OF_HANDLES);
    }
    // libcurl tells this transfer which sockets to wait for and when its next
    // timer runs out; the transfer waits on them itself (RunUntil).
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &HttpTransfer::OnSocket);
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &HttpTransfer::OnTimer);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);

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
}

HttpTransfer::~HttpTransfer()
{
    if (m_bAdded)
        curl_multi_remove_handle(m_multi, m_easy);
    GiveBackEasy(m_easy);
    GiveBackMulti(m_multi);
}

int HttpTransfer::OnSocket(CURL*, curl_socket_t fd, int nWhat, void* pUser, void*)
{
    HttpTransfer* t = static_cast<HttpTransfer*>(pUser);
    if (!t)
        return 0;
    for (int i = 0; i < t->m_nWatched; ++i) {
        if (t->m_watched[i].fd != fd)
            continue;
        if (nWhat == CURL_POLL_REMOVE)
            t->m_watched[i] = t->m_watched[--t->m_nWatched];
        else
            t->m_watched[i].nWhat = nWhat;
        return 0;
    }
    if (nWhat == CURL_POLL_REMOVE)
        return 0;
    if (t->m_nWatched == MAX_WATCHED) {
        t->m_bTooManySockets = true; // RunUntil fails the transfer
        return 0;
    }
    t->m_watched[t->m_nWatched++] = {fd, nWhat};
    return 0;
}

int HttpTransfer::OnTimer(CURLM*, long nTimeoutMs, void* pUser)
{
    HttpTransfer* t = static_cast<HttpTransfer*>(pUser);
    if (!t)
        return 0;
    t->m_bTimer = nTimeoutMs >= 0;
    if (t->m_bTimer)
        t->m_timerDue = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs);
    return 0;
}

// Hands libcurl one event: a socket ready (fd, with its CURL_CSELECT_ bits), or
// its timer run out (CURL_SOCKET_TIMEOUT). Then takes the transfer's result if
// it has ended. False when nothing is left running and no result came.
bool HttpTransfer::Act(curl_socket_t fd, int nEvents)
{
    int nRunning = 0;
    if (curl_multi_socket_action(m_multi, fd, nEvents, &nRunning) != CURLM_OK)
        ThrowInternetException(ERROR_INTERNET_INTERNAL_ERROR);
    int nLeft = 0;
    while (CURLMsg* msg = curl_multi_info_read(m_multi, &nLeft)) {
        if (msg->msg == CURLMSG_DONE) {
            m_bDone = true;
            m_result = msg->data.result;
        }
    }
    return m_bDone || nRunning > 0;
}

template <class Stop> void HttpTransfer::RunUntil(Stop bStop)
{
    for (;;) {
        if (g_bAborted.load() || (m_pfnAbortCheck && m_pfnAbortCheck(m_pAbortContext)))
            ThrowInternetException(ERROR_INTERNET_OPERATION_CANCELLED);
        if (m_bTooManySockets)
            ThrowInternetException(ERROR_INTERNET_INTERNAL_ERROR);
        // A timer that has run out first: the first one, set when the
        // transfer is added, starts it.
        int nWaitMs = POLL_LIMIT_MS;
        if (m_bTimer) {
            auto now = std::chrono::steady_clock::now();
            if (now >= m_timerDue) {
                m_bTimer = false;
                // Nothing left running and no result: never loop on it.
                if (!Act(CURL_SOCKET_TIMEOUT, 0))
                    ThrowInternetException(ERROR_INTERNET_INTERNAL_ERROR);
                if (m_bDone || bStop())
                    return;
                continue;
            }
            auto nDueMs = std::chrono::ceil<std::chrono::milliseconds>(m_timerDue - now).count();
            nWaitMs = static_cast<int>(std::min<long long>(nWaitMs, nDueMs));
        } else if (m_nWatched == 0) {
            ThrowInternetException(ERROR_INTERNET_INTERNAL_ERROR); // nothing would ever wake the wait
        }

        // The sockets libcurl asked for, and the abort pipe.
        pollfd fds[MAX_WATCHED + 1];
        int nFds = 0;
        for (int i = 0; i < m_nWatched; ++i) {
            short nEvents = 0;
            if (m_watched[i].nWhat & CURL_POLL_IN)
                nEvents |= POLLIN;
            if (m_watched[i].nWhat & CURL_POLL_OUT)
                nEvents |= POLLOUT;
            fds[nFds++] = {m_watched[i].fd, nEvents, 0};
        }
        if (g_abortPipe[0] >= 0)
            fds[nFds++] = {g_abortPipe[0], POLLIN, 0};
        int nReady = poll(fds, static_cast<nfds_t>(nFds), nWaitMs);
        if (nReady < 0 && errno != EINTR)
            ThrowInternetException(ERROR_INTERNET_INTERNAL_ERROR);
        // An error or hang-up shows to libcurl as readiness: its next read or
        // its connect check finds out what happened.
        for (int i = 0; i < nFds && nReady > 0; ++i) {
            if (fds[i].fd == g_abortPipe[0] || fds[i].revents == 0)
                continue;
            int nEvents = 0;
            if ((fds[i].events & POLLIN) && (fds[i].revents & (POLLIN | POLLPRI | POLLERR | POLLHUP)))
                nEvents |= CURL_CSELECT_IN;
            if ((fds[i].events & POLLOUT) && (fds[i].revents & (POLLOUT | POLLERR | POLLHUP)))
                nEvents |= CURL_CSELECT_OUT;
            if (nEvents == 0)
                nEvents = CURL_CSELECT_ERR;
            if (!Act(fds[i].fd, nEvents))
                ThrowInternetException(ERROR_INTERNET_INTERNAL_ERROR);
            if (m_bDone || bStop())
                return;
        }
    }
}

void HttpTransfer::Send()
{
    if (m_bSent)
        ThrowInternetException(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    m_bSent = true;
    if (g_bAborted.load())
        ThrowInternetException(ERROR_INTERNET_OPERATION_CANCELLED);
    if (curl_multi_add_handle(m_multi, m_easy) != CURLM_OK)
        ThrowInternetException(ERROR_INTERNET_INTERNAL_ERROR);
    m_bAdded = true;
    RunUntil([this] { return m_bHeadersDone || m_bBodyStarted; });
    // A failure after the response has begun belongs to the body: Read reports it.
    if (m_bDone && m_result != CURLE_OK && !m_bHeadersDone && !m_bBodyStarted)
        ThrowInternetException(ErrorOf(m_result));
}

UINT HttpTransfer::Read(void* lpBuf, UINT nCount)
{
    if (!m_bAdded)
        ThrowInternetException(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    if (g_bAborted.load())
        ThrowInternetException(ERROR_INTERNET_OPERATION_CANCELLED);
    if (nCount == 0)
        return 0;
    if (!lpBuf)
        ThrowInternetException(ERROR_INVALID_PARAMETER);

    char* p = static_cast<char*>(lpBuf);
    size_t nCopied = std::min<size_t>(nCount, m_spill.size() - m_nSpillPos);
    memcpy(p, m_spill.data() + m_nSpillPos, nCopied);
    m_nSpillPos += nCopied;
    if (m_nSpillPos == m_spill.size()) {
        m_spill.clear();
        m_nSpillPos = 0;
    }
    if (nCopied < nCount && !m_bDone) {
        m_pTarget = p + nCopied;
        m_nRoom = nCount - nCopied;
        try {
            RunUntil([this] { return m_nRoom == 0; });
        } catch (...) {
            m_pTarget = nullptr;
            m_nRoom = 0;
            throw;
        }
        nCopied = nCount - m_nRoom;
        m_pTarget = nullptr;
        m_nRoom = 0;
    }
    // A failed transfer is reported rather than handing out a short piece,
    // which the caller would take for the end of the body.
    if (nCopied < nCount && m_bDone && m_result != CURLE_OK)
        ThrowInternetException(m_bOutOfMemory ? ERROR_NOT_ENOUGH_MEMORY : ErrorOf(m_result));
    return static_cast<UINT>(nCopied);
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
    if (nTake > 0) {
        memcpy(t->m_pTarget, p, nTake);
        t->m_pTarget += nTake;
        t->m_nRoom -= nTake;
    }
    if (nTake < nLen) {
        // No exception may unwind through libcurl: a body that cannot be kept
        // fails the transfer instead.
        try {
            t->m_spill.append(p + nTake, nLen - nTake);
        } catch (const std::bad_alloc&) {
            t->m_bOutOfMemory = true;
            return 0;
        }
    }
    return nLen;
}

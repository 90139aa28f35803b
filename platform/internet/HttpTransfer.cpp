#include "platform/internet/HttpTransfer.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <strings.h>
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

// The multi handles of the transfers alive now, so that InternetAbortAll can
// wake their waits. Never destroyed: threads still blocked in the network when
// the program ends may use it during the static destructors.
HandleList& Live()
{
    static HandleList* pLive = new HandleList(1024);
    return *pLive;
}

// Handles of ended transfers, kept for the next ones. A new multi handle costs
// libcurl a socket pair for its wake-up channel and several allocations; a new
// easy handle costs its global-init check under a spin lock that the workers'
// threads contend for, and a large zeroed allocation: both on every page. A
// kept multi handle holds no connection (each transfer forbids the reuse of its
// connection), only that channel; a kept easy handle is reset to the defaults.
// Never destroyed, like Live().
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
    std::call_once(once, [] { g_bLibraryReady = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    return g_bLibraryReady;
}

bool HttpAborted()
{
    return g_bAborted.load();
}

void HttpAbortAll()
{
    g_bAborted.store(true);
    HandleList& live = Live();
    std::lock_guard<std::mutex> lock(live.mutex);
    for (void* multi : live.handles)
        curl_multi_wakeup(static_cast<CURLM*>(multi));
}

void HttpResetAbort()
{
    g_bAborted.store(false);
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
    try {
        HandleList& live = Live();
        std::lock_guard<std::mutex> lock(live.mutex);
        live.handles.push_back(m_multi);
        m_bRegistered = true;
    } catch (const std::bad_alloc&) {
        GiveBackEasy(m_easy);
        GiveBackMulti(m_multi);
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
}

HttpTransfer::~HttpTransfer()
{
    if (m_bRegistered) {
        HandleList& live = Live();
        std::lock_guard<std::mutex> lock(live.mutex);
        auto it = std::find(live.handles.begin(), live.handles.end(), m_multi);
        if (it != live.handles.end()) {
            *it = live.handles.back();
            live.handles.pop_back();
        }
    }
    if (m_bAdded)
        curl_multi_remove_handle(m_multi, m_easy);
    GiveBackEasy(m_easy);
    GiveBackMulti(m_multi);
}

template <class Stop> void HttpTransfer::RunUntil(Stop bStop)
{
    for (;;) {
        if (g_bAborted.load() || (m_pfnAbortCheck && m_pfnAbortCheck(m_pAbortContext)))
            ThrowInternetException(ERROR_INTERNET_OPERATION_CANCELLED);
        int nRunning = 0;
        if (curl_multi_perform(m_multi, &nRunning) != CURLM_OK)
            ThrowInternetException(ERROR_INTERNET_INTERNAL_ERROR);
        int nLeft = 0;
        while (CURLMsg* msg = curl_multi_info_read(m_multi, &nLeft)) {
            if (msg->msg == CURLMSG_DONE) {
                m_bDone = true;
                m_result = msg->data.result;
            }
        }
        if (m_bDone || bStop())
            return;
        if (nRunning == 0) // nothing left to wait for, and no result: never loop on it
            ThrowInternetException(ERROR_INTERNET_INTERNAL_ERROR);
        if (curl_multi_poll(m_multi, nullptr, 0, POLL_LIMIT_MS, nullptr) != CURLM_OK)
            ThrowInternetException(ERROR_INTERNET_INTERNAL_ERROR);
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

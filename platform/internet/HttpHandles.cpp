#include "platform/internet/HttpHandles.h"

#include "platform/internet/HttpAllocations.h"

#include <mutex>
#include <sys/resource.h>
#include <vector>

namespace {

// A new multi handle costs libcurl a socket pair for its wake-up channel and
// several allocations; a new easy handle costs its global-init check under a
// spin lock that the workers' threads contend for, and a large zeroed
// allocation: both on every page. A kept multi handle holds no connection
// (each transfer forbids the reuse of its connection), only that channel; a
// kept easy handle is reset to the defaults. Never destroyed: threads still in
// the network when the program ends may give handles back during the static
// destructors.
const size_t MAX_IDLE_HANDLES = 256;
// Kept multi handles hold descriptors that a transfer may need: under a low
// limit on open files they take at most this share of it.
const size_t IDLE_MULTI_LIMIT_SHARE = 8; // an eighth of the limit in handles, a quarter in descriptors

// A list of libcurl handles (easy or multi) under its own lock, with room made
// up front: giving a handle back happens in a destructor, which must not
// allocate.
struct HandleList
{
    explicit HandleList(size_t nRoom) { handles.reserve(nRoom); }
    std::mutex mutex;
    std::vector<void*> handles;
};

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

// Keeps the handle if fewer than nMax are kept; false when the caller is to
// free it.
bool KeepIdle(HandleList& idle, void* handle, size_t nMax)
{
    std::lock_guard<std::mutex> lock(idle.mutex);
    if (idle.handles.size() >= nMax)
        return false;
    idle.handles.push_back(handle);
    return true;
}

} // namespace

CURLM* TakeMulti()
{
    if (void* multi = TakeIdle(IdleMultis()))
        return static_cast<CURLM*>(multi);
    return curl_multi_init();
}

void GiveBackMulti(CURLM* multi, bool bSound)
{
    if (!bSound) {
        curl_multi_cleanup(multi);
        return;
    }
    // A kept handle calls back nobody until its next transfer sets itself.
    curl_multi_setopt(multi, CURLMOPT_SOCKETDATA, nullptr);
    curl_multi_setopt(multi, CURLMOPT_TIMERDATA, nullptr);
    rlimit limit;
    size_t nMax = MAX_IDLE_HANDLES;
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur / IDLE_MULTI_LIMIT_SHARE < nMax)
        nMax = static_cast<size_t>(limit.rlim_cur / IDLE_MULTI_LIMIT_SHARE);
    if (!KeepIdle(IdleMultis(), multi, nMax))
        curl_multi_cleanup(multi);
}

CURL* TakeEasy()
{
    if (void* easy = TakeIdle(IdleEasies()))
        return static_cast<CURL*>(easy);
    return curl_easy_init();
}

void GiveBackEasy(CURL* easy, bool bSound)
{
    if (!bSound) {
        curl_easy_cleanup(easy);
        return;
    }
    // Back to the defaults: nothing of this transfer stays. A reset that saw
    // an allocation fail may have left the handle half made.
    unsigned long nFailed = HttpFailedAllocations();
    curl_easy_reset(easy);
    if (HttpFailedAllocations() != nFailed || !KeepIdle(IdleEasies(), easy, MAX_IDLE_HANDLES))
        curl_easy_cleanup(easy);
}

void FreeIdleMultis()
{
    while (void* multi = TakeIdle(IdleMultis()))
        curl_multi_cleanup(static_cast<CURLM*>(multi));
}

size_t IdleMultiCountForTesting()
{
    HandleList& idle = IdleMultis();
    std::lock_guard<std::mutex> lock(idle.mutex);
    return idle.handles.size();
}

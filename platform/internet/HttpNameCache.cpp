#include "platform/internet/HttpNameCache.h"

#include <atomic>
#include <mutex>

// A name is looked up once for all transfers, not once for each new multi
// handle: a lookup costs a thread and descriptors of its own, which are
// scarce when many transfers run under a low limit on open files.
namespace {

// One lock for each kind of data libcurl locks in a share (the cache, and the
// share's own bookkeeping), so that it may hold two kinds at once.
std::mutex g_shareMutexes[CURL_LOCK_DATA_LAST];
std::atomic<bool> g_bShareNames{true};

std::mutex& MutexOf(curl_lock_data data)
{
    return g_shareMutexes[data >= 0 && data < CURL_LOCK_DATA_LAST ? data : CURL_LOCK_DATA_NONE];
}

void LockCache(CURL*, curl_lock_data data, curl_lock_access, void*)
{
    MutexOf(data).lock();
}

void UnlockCache(CURL*, curl_lock_data data, void*)
{
    MutexOf(data).unlock();
}

CURLSH* MakeShare()
{
    CURLSH* share = curl_share_init();
    if (!share)
        return nullptr;
    if (curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &LockCache) != CURLSHE_OK ||
        curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &UnlockCache) != CURLSHE_OK ||
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) != CURLSHE_OK) {
        curl_share_cleanup(share);
        return nullptr;
    }
    return share;
}

} // namespace

void UseSharedNameCache(CURL* easy)
{
    // Never freed: threads still in the network when the program ends may use
    // it during the static destructors.
    static CURLSH* share = MakeShare();
    if (!g_bShareNames) {
        curl_easy_setopt(easy, CURLOPT_SHARE, nullptr);
        curl_easy_setopt(easy, CURLOPT_DNS_CACHE_TIMEOUT, 0L);
    } else if (share) {
        curl_easy_setopt(easy, CURLOPT_SHARE, share);
    }
}

void HttpShareNamesForTesting(bool bShare)
{
    g_bShareNames = bShare;
}

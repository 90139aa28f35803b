#include "platform/threads/ParkedThreads.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

// One waiting thread. It lives on that thread's stack while it waits.
struct Parking
{
    std::condition_variable wake;
    void* pWork = nullptr; // under the park's mutex
};

struct Park
{
    std::mutex mutex;
    std::vector<Parking*> waiting; // the one that began to wait last at the back

    // Room for all from the start: a thread that parks must not fail for memory.
    Park() { waiting.reserve(PARKED_THREAD_LIMIT); }
};

// Never destroyed: threads may still wait on it while the process exits.
Park& ThePark()
{
    static Park* pPark = new Park;
    return *pPark;
}

std::atomic<int> g_nIdleMs{PARKED_THREAD_IDLE_MS};

} // namespace

bool WakeParkedThread(void* pWork)
{
    Park& park = ThePark();
    std::lock_guard<std::mutex> lock(park.mutex);
    if (park.waiting.empty())
        return false;
    Parking* pParking = park.waiting.back();
    park.waiting.pop_back();
    pParking->pWork = pWork;
    // Woken while the lock is held: once it is free, the thread may take the
    // work and leave, and its Parking with it.
    pParking->wake.notify_one();
    return true;
}

void* ParkThread()
{
    Park& park = ThePark();
    Parking parking;
    std::unique_lock<std::mutex> lock(park.mutex);
    if (park.waiting.size() >= static_cast<size_t>(PARKED_THREAD_LIMIT))
        return nullptr;
    park.waiting.push_back(&parking);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(g_nIdleMs.load());
    while (!parking.pWork) {
        if (parking.wake.wait_until(lock, until) == std::cv_status::timeout && !parking.pWork) {
            park.waiting.erase(std::find(park.waiting.begin(), park.waiting.end(), &parking));
            return nullptr;
        }
    }
    return parking.pWork;
}

int ParkedThreadCount()
{
    Park& park = ThePark();
    std::lock_guard<std::mutex> lock(park.mutex);
    return static_cast<int>(park.waiting.size());
}

void SetParkedThreadIdleTimeForTesting(int nMs) { g_nIdleMs.store(nMs > 0 ? nMs : PARKED_THREAD_IDLE_MS); }

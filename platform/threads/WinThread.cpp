#include "platform/threads/WinThread.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <thread>

struct ThreadStart
{
    AFX_THREADPROC pfn;
    LPVOID param;
    std::shared_ptr<CWinThread> thread;

    static void* Run(void* p)
    {
        ThreadStart* start = static_cast<ThreadStart*>(p);
        start->pfn(start->param);
        start->thread->m_bEnded.store(true);
        delete start;
        return nullptr;
    }
};

namespace {
std::atomic<bool> g_bFailStarts{false};

// The stack a thread gets when its caller asks for the default (size 0). The
// system's 8 MB default is far more than a thread of this program uses, and the
// C library keeps only 40 MB of ended threads' stacks for reuse: with 8 MB
// stacks nearly every start maps a new stack and every end unmaps one, which
// costs a TLB flush on every core. 256 KB stacks stay in that cache.
const size_t DEFAULT_STACK_SIZE = 256 * 1024;

// Creating a thread costs the system tens of microseconds, and callers start
// threads while holding a lock. So a helper thread creates a few threads ahead
// of time, with the default stack, each waiting for the one procedure it is to
// run. A start with the default stack hands its procedure to such a spare
// thread, which runs it and ends like any other thread: every thread still
// runs exactly one procedure. The helper tops the spares up once they run low.
const int SPARE_THREADS = 32;
const int SPARE_REFILL_MARK = SPARE_THREADS / 2;

struct SpareThreads
{
    std::mutex mutex;
    std::condition_variable jobReady; // spare threads wait here for a procedure
    std::condition_variable runLow;   // the helper waits here until spares run low
    std::deque<ThreadStart*> jobs;    // handed over, not yet taken by a spare
    int nIdle = 0;                    // spares started or waiting, not yet given a procedure
};

// Never destroyed: spare threads wait on it until the process ends.
SpareThreads& Spares()
{
    static SpareThreads* pSpares = new SpareThreads;
    return *pSpares;
}

bool CreateThread(void* (*pfn)(void*), void* pArg, size_t nStackSize)
{
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attr, std::max<size_t>(nStackSize, PTHREAD_STACK_MIN));
    pthread_t id;
    int rc = pthread_create(&id, &attr, pfn, pArg);
    pthread_attr_destroy(&attr);
    return rc == 0;
}

// A spare thread: waits for its procedure, runs it, ends.
void* SpareThreadRun(void*)
{
    SpareThreads& spares = Spares();
    ThreadStart* start;
    {
        std::unique_lock<std::mutex> lock(spares.mutex);
        spares.jobReady.wait(lock, [&] { return !spares.jobs.empty(); });
        start = spares.jobs.front();
        spares.jobs.pop_front();
    }
    return ThreadStart::Run(start);
}

// The helper: keeps SPARE_THREADS spares, refilling once fewer than
// SPARE_REFILL_MARK are left.
void* SpareMakerRun(void*)
{
    SpareThreads& spares = Spares();
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(spares.mutex);
            spares.runLow.wait(lock, [&] { return spares.nIdle < SPARE_REFILL_MARK; });
        }
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(spares.mutex);
                if (spares.nIdle >= SPARE_THREADS)
                    break;
                ++spares.nIdle;
            }
            if (!CreateThread(&SpareThreadRun, nullptr, DEFAULT_STACK_SIZE)) {
                std::lock_guard<std::mutex> lock(spares.mutex);
                --spares.nIdle;
                break; // no thread to be had now: starts create their own meanwhile
            }
        }
    }
    return nullptr;
}

// Hands the start to a spare thread; false when none is left.
bool StartOnSpare(ThreadStart* start)
{
    static std::once_flag once;
    std::call_once(once, [] { CreateThread(&SpareMakerRun, nullptr, DEFAULT_STACK_SIZE); });
    SpareThreads& spares = Spares();
    bool bLow;
    {
        std::lock_guard<std::mutex> lock(spares.mutex);
        if (spares.nIdle == 0)
            return false;
        --spares.nIdle;
        spares.jobs.push_back(start);
        bLow = spares.nIdle < SPARE_REFILL_MARK;
    }
    spares.jobReady.notify_one();
    if (bLow)
        spares.runLow.notify_one();
    return true;
}

} // namespace

std::shared_ptr<CWinThread> AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam, int, UINT nStackSize,
                                           DWORD, void*)
{
    if (g_bFailStarts.load())
        return nullptr;
    auto thread = std::make_shared<CWinThread>();
    ThreadStart* start = new ThreadStart{pfnThreadProc, pParam, thread};
    if (nStackSize == 0 && StartOnSpare(start))
        return thread;
    if (!CreateThread(&ThreadStart::Run, start, nStackSize != 0 ? nStackSize : DEFAULT_STACK_SIZE)) {
        delete start;
        return nullptr;
    }
    return thread;
}

void Sleep(DWORD dwMilliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(dwMilliseconds));
}

void SetThreadStartFailureForTesting(bool bFail) { g_bFailStarts.store(bFail); }

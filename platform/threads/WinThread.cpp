#include "platform/threads/WinThread.h"

#include "platform/threads/ParkedThreads.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <pthread.h>
#include <thread>

struct ThreadStart
{
    AFX_THREADPROC pfn;
    LPVOID param;
    std::shared_ptr<CWinThread> thread;

    // Runs the procedure and marks its thread object ended.
    static void RunOnce(ThreadStart* start)
    {
        start->pfn(start->param);
        start->thread->m_bEnded.store(true);
        delete start;
    }

    // The body of a thread with the default stack: after its procedure it
    // waits a while for the next start, and ends when none comes. Each
    // procedure gets a thread object of its own. The program's own code keeps
    // no state per thread; errno is set back, as a new thread would have it.
    static void* RunAndPark(void* p)
    {
        for (ThreadStart* start = static_cast<ThreadStart*>(p); start;
             start = static_cast<ThreadStart*>(ParkThread())) {
            errno = 0;
            RunOnce(start);
        }
        return nullptr;
    }

    // The body of a thread with a stack of another size: one procedure.
    static void* Run(void* p)
    {
        RunOnce(static_cast<ThreadStart*>(p));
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

// Creating a thread costs the system tens of microseconds, more where the
// kernel runs paravirtualised, and callers start threads while holding a lock.
// So a start with the default stack goes to a thread that ended its last
// procedure and waits for the next (see ParkedThreads.h), which costs only a
// wake-up. When none waits, the start is queued, and a starter thread hands
// the queued starts in order to threads that wait by then, or creates new
// ones. A creation that fails is tried again a little later: the thread has
// been promised to the caller. Should the system still have no thread to give
// after about a second, the starter runs the procedure itself, so that it
// still runs once and whatever its caller counted on it is taken back; it
// never waits for ever.
//
// One starter, not more: creations made side by side contend in the system
// (its task list and the process's signal state are locked for each), and
// measured on the crawl, a second starter cost more processor time and memory
// a page than it gained in starts.
const int STARTER_THREADS = 1;
const int RETRY_DELAY_MS = 10;
const int CREATE_TRIES = 100;

std::atomic<bool> g_bFailCreations{false};
std::atomic<int> g_nCreations{0}; // threads created for procedures

// Hands the start to a waiting thread; false when none waits. While the test
// hook says the system gives no thread, none is handed either, so that the
// ways of a shortage stay as they are without waiting threads.
bool HandToParkedThread(ThreadStart* start) { return !g_bFailCreations.load() && WakeParkedThread(start); }

struct StartQueue
{
    std::mutex mutex;
    std::condition_variable work;  // the starters wait here for queued starts
    std::deque<ThreadStart*> starts;
    int nWaiting = 0;              // starters waiting for work
};

// Never destroyed: the starters wait on it until the process ends.
StartQueue& Queue()
{
    static StartQueue* pQueue = new StartQueue;
    return *pQueue;
}

bool CreateThread(void* (*pfn)(void*), void* pArg, size_t nStackSize)
{
    if (g_bFailCreations.load())
        return false;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attr, std::max<size_t>(nStackSize, PTHREAD_STACK_MIN));
    pthread_t id;
    int rc = pthread_create(&id, &attr, pfn, pArg);
    pthread_attr_destroy(&attr);
    return rc == 0;
}

// Creates a thread for the start's procedure, one that waits for further
// starts afterwards when it has the default stack.
bool CreateThreadFor(ThreadStart* start, size_t nStackSize)
{
    bool bDefault = nStackSize == DEFAULT_STACK_SIZE;
    // Counted before the thread runs: it may end and wait for the next start
    // before pthread_create has even returned here.
    ++g_nCreations;
    if (!CreateThread(bDefault ? &ThreadStart::RunAndPark : &ThreadStart::Run, start, nStackSize)) {
        --g_nCreations;
        return false;
    }
    return true;
}

void* StarterRun(void*)
{
    StartQueue& queue = Queue();
    for (;;) {
        ThreadStart* start;
        {
            std::unique_lock<std::mutex> lock(queue.mutex);
            ++queue.nWaiting;
            queue.work.wait(lock, [&] { return !queue.starts.empty(); });
            --queue.nWaiting;
            start = queue.starts.front();
            queue.starts.pop_front();
        }
        for (int nTries = 1; !HandToParkedThread(start) && !CreateThreadFor(start, DEFAULT_STACK_SIZE);
             ++nTries) {
            if (nTries == CREATE_TRIES) {
                ThreadStart::RunOnce(start);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(RETRY_DELAY_MS));
        }
    }
    return nullptr;
}

// Whether the starters run. They are created at the first start that needs
// them; when the system has no thread to give just then, the next start tries
// again, so that a brief shortage does not leave the program without them.
bool StartersRunning()
{
    static std::atomic<bool> bRunning{false};
    static std::mutex mutex;
    if (bRunning.load())
        return true;
    std::lock_guard<std::mutex> lock(mutex);
    if (!bRunning.load()) {
        int nStarted = 0;
        for (int i = 0; i < STARTER_THREADS; ++i)
            nStarted += CreateThread(&StarterRun, nullptr, DEFAULT_STACK_SIZE);
        bRunning.store(nStarted > 0);
    }
    return bRunning.load();
}

// Queues the start for the starters; false when they cannot be had.
bool QueueStart(ThreadStart* start)
{
    if (!StartersRunning())
        return false;
    StartQueue& queue = Queue();
    bool bWake;
    {
        std::lock_guard<std::mutex> lock(queue.mutex);
        queue.starts.push_back(start);
        // A starter that is busy takes this start next on its own; only a
        // waiting one needs a wake-up.
        bWake = queue.nWaiting > 0;
    }
    if (bWake)
        queue.work.notify_one();
    return true;
}

} // namespace

std::shared_ptr<CWinThread> AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam, int, UINT nStackSize,
                                           DWORD, void*)
{
    if (g_bFailStarts.load())
        return nullptr;
    // A start that finds no memory fails like one that finds no thread: the
    // callers hold locks here and must not be unwound.
    ThreadStart* start = nullptr;
    try {
        auto thread = std::make_shared<CWinThread>();
        start = new ThreadStart{pfnThreadProc, pParam, thread};
        if (nStackSize == 0 && (HandToParkedThread(start) || QueueStart(start)))
            return thread;
        if (nStackSize == DEFAULT_STACK_SIZE && HandToParkedThread(start))
            return thread;
        if (!CreateThreadFor(start, nStackSize != 0 ? nStackSize : DEFAULT_STACK_SIZE)) {
            delete start;
            return nullptr;
        }
        return thread;
    } catch (const std::bad_alloc&) {
        delete start;
        return nullptr;
    }
}

std::shared_ptr<CWinThread> BeginThreadNow(AFX_THREADPROC pfnThreadProc, LPVOID pParam)
{
    // The threads that this one starts in turn are queued for the starters:
    // without them, they would have no retry.
    if (!StartersRunning())
        return nullptr;
    // A stack size of its own makes the start take a waiting thread or create
    // one at once.
    return AfxBeginThread(pfnThreadProc, pParam, THREAD_PRIORITY_NORMAL, DEFAULT_STACK_SIZE, 0, nullptr);
}

void Sleep(DWORD dwMilliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(dwMilliseconds));
}

void SetThreadStartFailureForTesting(bool bFail) { g_bFailStarts.store(bFail); }

void SetThreadCreationFailureForTesting(bool bFail) { g_bFailCreations.store(bFail); }

int ThreadCreationsForTesting() { return g_nCreations.load(); }

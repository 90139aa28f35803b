#include "platform/threads/WinThread.h"

#include <algorithm>
#include <chrono>
#include <climits>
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
} // namespace

std::shared_ptr<CWinThread> AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam, int, UINT nStackSize,
                                           DWORD, void*)
{
    if (g_bFailStarts.load())
        return nullptr;
    auto thread = std::make_shared<CWinThread>();
    ThreadStart* start = new ThreadStart{pfnThreadProc, pParam, thread};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    size_t nSize = nStackSize != 0 ? nStackSize : DEFAULT_STACK_SIZE;
    pthread_attr_setstacksize(&attr, std::max<size_t>(nSize, PTHREAD_STACK_MIN));
    pthread_t id;
    int rc = pthread_create(&id, &attr, &ThreadStart::Run, start);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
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

#include "platform/threads/WinThread.h"

#include <chrono>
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
} // namespace

std::shared_ptr<CWinThread> AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam, int, UINT,
                                           DWORD, void*)
{
    if (g_bFailStarts.load())
        return nullptr;
    auto thread = std::make_shared<CWinThread>();
    ThreadStart* start = new ThreadStart{pfnThreadProc, pParam, thread};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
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

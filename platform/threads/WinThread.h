// Worker threads in the framework's style: a procedure with one pointer argument
// on a thread of its own, started at once and never joined. A thread that has
// ended its procedure may wait a while and run a later start's procedure.
#pragma once

#include "platform/base/WinTypes.h"

#include <atomic>
#include <memory>

typedef UINT (*AFX_THREADPROC)(LPVOID);

enum { THREAD_PRIORITY_NORMAL = 0 };

// The thread object. It stays valid for as long as anybody holds it, also after
// its thread has ended, and can be asked at any time, without blocking, whether
// the thread has ended.
class CWinThread
{
public:
    bool HasEnded() const { return m_bEnded.load(); }

private:
    friend struct ThreadStart;
    std::atomic<bool> m_bEnded{false};
};

// Starts pfnThreadProc(pParam) on a detached thread of its own. With the
// default stack (size 0: 256 KB) a thread that waits for work takes it at
// once; when none waits, the thread is created by a starter thread, so the
// caller never waits for the system. Should no thread be had for about a
// second, the starter runs the procedure itself. Returns the thread object, or
// null when the start cannot be made at all. The priority, creation flags and security
// attributes are taken as the defaults they always are in this program.
std::shared_ptr<CWinThread> AfxBeginThread(AFX_THREADPROC pfnThreadProc, LPVOID pParam,
                                           int nPriority = THREAD_PRIORITY_NORMAL,
                                           UINT nStackSize = 0, DWORD dwCreateFlags = 0,
                                           void* lpSecurityAttrs = nullptr);

// Starts pfnThreadProc(pParam) on a detached thread with the default stack,
// a waiting one or one created before this returns, not by the starter thread:
// null, and the procedure never runs, when the system has no thread to give
// just then. For a caller that holds no lock and must know at once whether its
// thread runs, so that it can try again later. The starter thread is made sure
// of first, so that the starts the new thread makes with AfxBeginThread keep
// their retry; when it cannot be had either, the result is null as well.
std::shared_ptr<CWinThread> BeginThreadNow(AFX_THREADPROC pfnThreadProc, LPVOID pParam);

// Suspends the calling thread for about dwMilliseconds.
void Sleep(DWORD dwMilliseconds);

// A test hook: while set, every AfxBeginThread fails as if the system had no
// thread to give.
void SetThreadStartFailureForTesting(bool bFail);

// A test hook: while set, the system gives no new thread, and no waiting
// thread is given work either. A start through AfxBeginThread with the default
// stack still returns its thread object once the starter runs; its procedure
// runs on the starter once the creation has failed for about a second. Other
// starts return null.
void SetThreadCreationFailureForTesting(bool bFail);

// A test hook: the number of threads created so far for procedures.
int ThreadCreationsForTesting();

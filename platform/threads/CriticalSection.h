// A plain mutual-exclusion lock: lock blocks until held, unlock releases.
// No try-lock, no time-out, no recursion.
//
// The engine holds its locks for a table operation or a handful of counter
// updates, while hundreds of threads come and go. A thread that finds the lock
// held therefore spins a little first (the C library's adaptive mutex): the
// holder is usually out within that time, and the thread neither sleeps nor
// needs a wake-up, which costs a system call on each side and a switch of
// threads. Only when the holder stays longer does it sleep.
#pragma once

#include "platform/base/WinTypes.h"

#include <pthread.h>

class CCriticalSection
{
public:
    CCriticalSection() = default;
    ~CCriticalSection() { pthread_mutex_destroy(&m_mutex); }
    CCriticalSection(const CCriticalSection&) = delete;
    CCriticalSection& operator=(const CCriticalSection&) = delete;

    BOOL Lock()
    {
        pthread_mutex_lock(&m_mutex);
        return TRUE;
    }
    BOOL Unlock()
    {
        pthread_mutex_unlock(&m_mutex);
        return TRUE;
    }

    // The same pair under the standard names, so that std::lock_guard can hold
    // the lock where code between Lock and Unlock may throw.
    void lock() { Lock(); }
    void unlock() { Unlock(); }

private:
    pthread_mutex_t m_mutex = PTHREAD_ADAPTIVE_MUTEX_INITIALIZER_NP;
};

// A plain mutual-exclusion lock: lock blocks until held, unlock releases.
// No try-lock, no time-out, no recursion.
#pragma once

#include "platform/base/WinTypes.h"

#include <mutex>

class CCriticalSection
{
public:
    BOOL Lock()
    {
        m_mutex.lock();
        return TRUE;
    }
    BOOL Unlock()
    {
        m_mutex.unlock();
        return TRUE;
    }

    // The same pair under the standard names, so that std::lock_guard can hold
    // the lock where code between Lock and Unlock may throw.
    void lock() { Lock(); }
    void unlock() { Unlock(); }

private:
    std::mutex m_mutex;
};

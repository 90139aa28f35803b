// Threads that have ended their procedure and wait a while for the next one,
// so that a thread start costs a wake-up instead of a creation.
#pragma once

// At most this many threads wait at a time: the crawl's 200 workers, its
// controller and some to spare. Each holds what it touched of its stack and
// the allocator's cache of small blocks for its thread while it waits.
const int PARKED_THREAD_LIMIT = 256;

// How long a waiting thread waits for a procedure before it ends.
const int PARKED_THREAD_IDLE_MS = 5000;

// Gives pWork to the thread that began to wait last (its stack is the most
// likely to be in the processor's caches) and wakes it. False when no thread
// waits; pWork is then the caller's still.
bool WakeParkedThread(void* pWork);

// Makes the calling thread wait for work given by WakeParkedThread and returns
// that work; null when PARKED_THREAD_LIMIT threads wait already, or when the
// idle time passes first. The thread should then end.
void* ParkThread();

// The number of threads waiting now.
int ParkedThreadCount();

// A test hook: the idle time from now on, in milliseconds (0: the default).
void SetParkedThreadIdleTimeForTesting(int nMs);

// Sleeping on one atomic word until another thread changes it and wakes the
// sleepers (a futex): no lock, and no system call for a waker that finds no
// sleeper announced.
#pragma once

#include <atomic>

// Sleeps while the word holds nValue. May return early, or without any wake-up:
// the caller tests the word again.
void WaitWhileEqual(std::atomic<int>& word, int nValue);
// Wakes every thread sleeping on the word.
void WakeAllWaiting(std::atomic<int>& word);

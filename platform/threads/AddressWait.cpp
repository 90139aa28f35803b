/*
 * Puts the two futex calls behind an atomic int, whose storage the kernel reads as a plain int.
 */
#include "platform/threads/AddressWait.h"

#include <climits>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

static_assert(sizeof(std::atomic<int>) == sizeof(int), "a futex word is an int");

namespace {
int* FutexWord(std::atomic<int>& word)
{
    return reinterpret_cast<int*>(&word);
}
} // namespace

void WaitWhileEqual(std::atomic<int>& word, int nValue)
{
    // The kernel sleeps only if the word still equals nValue, so an earlier change returns at
    // once.
    syscall(SYS_futex, FutexWord(word), FUTEX_WAIT_PRIVATE, nValue, nullptr, nullptr, 0);
}

void WakeAllWaiting(std::atomic<int>& word)
{
    // INT_MAX wakes every sleeper, not just one.
    syscall(SYS_futex, FutexWord(word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

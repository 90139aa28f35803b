// A stand-in for the file system's space, for rt::SetWriteLimitForTesting:
// g_nTestDiskSpace bytes still fit (TEST_DISK_ROOM: no limit). When
// g_nTestDiskRefusals is set, room comes back after that many refused writes.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>

const long TEST_DISK_ROOM = -1;
inline std::atomic<long> g_nTestDiskSpace{TEST_DISK_ROOM};
inline std::atomic<int> g_nTestDiskRefusals{0};

inline size_t TestDiskBytesThatFit(size_t nCount)
{
    long nSpace = g_nTestDiskSpace.load();
    if (nSpace == TEST_DISK_ROOM)
        return nCount;
    size_t nFit = std::min<size_t>(nCount, static_cast<size_t>(nSpace));
    g_nTestDiskSpace -= static_cast<long>(nFit);
    if (nFit == 0 && g_nTestDiskRefusals > 0 && --g_nTestDiskRefusals == 0)
        g_nTestDiskSpace = TEST_DISK_ROOM;
    return nFit;
}

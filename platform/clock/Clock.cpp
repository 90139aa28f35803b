/*
 * Gives the milliseconds on the steady clock since this file's statics were set up; it never runs
 * backwards.
 */
#include "platform/clock/Clock.h"

#include <chrono>

namespace rt {

namespace {
const std::chrono::steady_clock::time_point g_start = std::chrono::steady_clock::now();
} // namespace

long clock()
{
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - g_start)
                                 .count());
}

} // namespace rt

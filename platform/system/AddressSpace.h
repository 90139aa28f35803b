// The process's address space: how much it may map, and how much it has.
// Reservations count here though they use no memory: a limit on the address
// space (ulimit -v) refuses a mapping by its size, used or not.
#pragma once

#include <cstdint>

namespace rt {

// The soft limit RLIMIT_AS in bytes, or 0 when none is set.
uint64_t AddressSpaceLimit();

// The address space the process has mapped now, in bytes, or 0 when the
// system does not tell (/proc/self/statm cannot be read).
uint64_t AddressSpaceInUse();

} // namespace rt

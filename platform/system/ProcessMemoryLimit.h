// The memory this process may use: what its control group and its resource
// limits allow, which in a container or a service can be far below what the
// machine has. Past a control group's limit the system ends the process.
#pragma once

#include <cstdint>
#include <string>

namespace rt {

// The memory limit of the process's own control group in bytes, or 0 when it
// has none. The group's path, as /proc/self/cgroup gives it, is walked from
// the process's group up to the top, and the smallest limit on the way counts,
// since a group's limit holds for every group under it: memory.max in the
// unified hierarchy (cgroup v2), memory.limit_in_bytes in the memory
// controller's (v1). "max", a v1 value of 2^62 or more (its way of saying
// none), and a file that is missing, unreadable or holds anything but a
// positive whole number set no limit.
uint64_t ControlGroupMemoryLimit();

// The smaller of the soft limits RLIMIT_AS and RLIMIT_DATA in bytes, or 0 when
// neither is set.
uint64_t ResourceMemoryLimit();

// The smaller of the two above, or 0 when neither sets a limit.
uint64_t ProcessMemoryLimit();

// A test hook: a folder that stands in for "/" when the files above are read
// (proc/self/cgroup and sys/fs/cgroup/...); "" for the system's own. Set it
// before the first reading that is to use it.
void SetSystemFilesRootForTesting(const std::string& strRoot);

} // namespace rt

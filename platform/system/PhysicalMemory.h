// The machine's memory.
#pragma once

#include <cstdint>

namespace rt {

// The physical memory in bytes, or 0 when the system does not tell.
uint64_t PhysicalMemorySize();

} // namespace rt

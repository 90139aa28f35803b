/*
 * Multiplies the count of physical pages by the page size; a non-positive answer from either gives
 * 0.
 */
#include "platform/system/PhysicalMemory.h"

#include <unistd.h>

namespace rt {

uint64_t PhysicalMemorySize()
{
    long nPages = sysconf(_SC_PHYS_PAGES);
    long nPageSize = sysconf(_SC_PAGESIZE);
    if (nPages <= 0 || nPageSize <= 0)
        return 0;
    return static_cast<uint64_t>(nPages) * static_cast<uint64_t>(nPageSize);
}

} // namespace rt

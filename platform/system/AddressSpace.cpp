#include "platform/system/AddressSpace.h"

#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

namespace rt {

uint64_t AddressSpaceLimit()
{
    rlimit limit;
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 0;
    return static_cast<uint64_t>(limit.rlim_cur);
}

uint64_t AddressSpaceInUse()
{
    // The first field of statm is the size of every mapping, in pages. Read
    // through a fixed buffer: the point is often to learn how little is left.
    std::FILE* pFile = std::fopen("/proc/self/statm", "re");
    if (!pFile)
        return 0;
    char buffer[64];
    std::setvbuf(pFile, buffer, _IOFBF, sizeof buffer);
    unsigned long long nPages = 0;
    int nFields = std::fscanf(pFile, "%llu", &nPages);
    std::fclose(pFile);
    long nPageSize = sysconf(_SC_PAGESIZE);
    if (nFields != 1 || nPageSize <= 0)
        return 0;
    return static_cast<uint64_t>(nPages) * static_cast<uint64_t>(nPageSize);
}

} // namespace rt

#include "platform/system/ProcessMemoryLimit.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <mutex>
#include <sstream>
#include <sys/resource.h>

namespace rt {

namespace {

std::mutex g_rootMutex;
std::string g_strRoot; // "" for the system's own files

// v1 says "no limit" with the largest count of pages it can hold, just under
// 2^63; nothing real comes near 2^62.
const uint64_t NO_LIMIT_FROM = uint64_t(1) << 62;

// The bytes at the start of a file, at most nMax; "" when it cannot be read.
std::string ReadHead(const std::string& strPath, size_t nMax)
{
    std::ifstream file(strPath, std::ios::binary);
    if (!file)
        return std::string();
    std::string text(nMax, '\0');
    file.read(&text[0], static_cast<std::streamsize>(nMax));
    text.resize(file.gcount() > 0 ? static_cast<size_t>(file.gcount()) : 0);
    return text;
}

// The limit a control-group file sets, or 0 for none: a positive whole number
// of bytes below NO_LIMIT_FROM, with nothing but a line end after it.
uint64_t ReadLimitFile(const std::string& strPath)
{
    std::string text = ReadHead(strPath, 64);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    uint64_t nLimit = 0;
    const char* pEnd = text.data() + text.size();
    std::from_chars_result result = std::from_chars(text.data(), pEnd, nLimit);
    if (result.ec != std::errc() || result.ptr != pEnd || nLimit >= NO_LIMIT_FROM)
        return 0;
    return nLimit;
}

// The smallest limit in the file pszFile of the group strGroup and of every
// group above it, under the hierarchy's folder strTop; 0 for none. A group
// folder that does not exist is passed over: in a container the hierarchy
// may be mounted from the container's own group down, so that only the
// upper part of the path (the top itself) is there.
uint64_t SmallestLimitUpward(const std::string& strTop, std::string strGroup, const char* pszFile)
{
    uint64_t nSmallest = 0;
    for (;;) {
        while (!strGroup.empty() && strGroup.back() == '/')
            strGroup.pop_back();
        uint64_t nLimit = ReadLimitFile(strTop + strGroup + "/" + pszFile);
        if (nLimit != 0 && (nSmallest == 0 || nLimit < nSmallest))
            nSmallest = nLimit;
        size_t nSlash = strGroup.rfind('/');
        if (strGroup.empty() || nSlash == std::string::npos)
            return nSmallest;
        strGroup.erase(nSlash);
    }
}

uint64_t Smaller(uint64_t a, uint64_t b)
{
    if (a == 0 || b == 0)
        return std::max(a, b);
    return std::min(a, b);
}

uint64_t SoftLimit(int nResource)
{
    rlimit limit;
    if (getrlimit(nResource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 0;
    return static_cast<uint64_t>(limit.rlim_cur);
}

} // namespace

uint64_t ControlGroupMemoryLimit()
{
    std::string strRoot;
    {
        std::lock_guard<std::mutex> lock(g_rootMutex);
        strRoot = g_strRoot;
    }
    // Each line is "hierarchy:controllers:path"; the unified hierarchy's is
    // "0::path".
    std::istringstream lines(ReadHead(strRoot + "/proc/self/cgroup", 64 * 1024));
    uint64_t nSmallest = 0;
    std::string line;
    while (std::getline(lines, line)) {
        size_t nFirst = line.find(':');
        size_t nSecond = nFirst == std::string::npos ? nFirst : line.find(':', nFirst + 1);
        if (nSecond == std::string::npos || nSecond + 1 >= line.size() || line[nSecond + 1] != '/')
            continue;
        std::string strId = line.substr(0, nFirst);
        std::string strControllers = "," + line.substr(nFirst + 1, nSecond - nFirst - 1) + ",";
        std::string strGroup = line.substr(nSecond + 1);
        if (strId == "0" && strControllers == ",,")
            nSmallest = Smaller(nSmallest, SmallestLimitUpward(strRoot + "/sys/fs/cgroup", strGroup, "memory.max"));
        else if (strControllers.find(",memory,") != std::string::npos)
            nSmallest = Smaller(nSmallest, SmallestLimitUpward(strRoot + "/sys/fs/cgroup/memory", strGroup,
                                                               "memory.limit_in_bytes"));
    }
    return nSmallest;
}

uint64_t ResourceMemoryLimit()
{
    return Smaller(SoftLimit(RLIMIT_AS), SoftLimit(RLIMIT_DATA));
}

uint64_t ProcessMemoryLimit()
{
    return Smaller(ControlGroupMemoryLimit(), ResourceMemoryLimit());
}

void SetSystemFilesRootForTesting(const std::string& strRoot)
{
    std::lock_guard<std::mutex> lock(g_rootMutex);
    g_strRoot = strRoot;
}

} // namespace rt

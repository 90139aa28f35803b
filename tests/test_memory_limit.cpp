// The memory limit of the process: its control group's, read from a fixture
// folder that stands in for /proc and /sys/fs/cgroup, and its resource limits,
// set in a child process.
#include "platform/system/ProcessMemoryLimit.h"

#include "support/SoftLimit.h"
#include "support/TempWorkDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const uint64_t MiB = 1024 * 1024;
const char V1_NONE[] = "9223372036854771712\n"; // v1's "no limit" with 4 KB pages

// A fixture root: path below the root -> file contents. A contents of "/"
// makes a folder instead of a file.
using Files = std::map<std::string, std::string>;

class MemoryLimit : public ::testing::Test
{
protected:
    void TearDown() override { rt::SetSystemFilesRootForTesting(""); }

    uint64_t LimitWith(const Files& files)
    {
        std::filesystem::path root = std::filesystem::path(m_dir.Path()) / std::to_string(++m_nRoots);
        for (const auto& f : files) {
            std::filesystem::path path = root / f.first;
            if (f.second == "/") {
                std::filesystem::create_directories(path);
                continue;
            }
            std::filesystem::create_directories(path.parent_path());
            std::ofstream(path, std::ios::binary) << f.second;
        }
        rt::SetSystemFilesRootForTesting(root.string());
        return rt::ControlGroupMemoryLimit();
    }

    TempWorkDir m_dir;
    int m_nRoots = 0;
};

// What a check run in a child process came to.
enum class ChildResult { Passed, Failed, NotSetUp };

// Runs fn in a child process and returns what it returned there. The child may
// lower its own limits without the test's process feeling them.
template <typename Fn>
ChildResult InChild(Fn fn)
{
    pid_t pid = fork();
    if (pid == 0)
        _exit(static_cast<int>(fn()));
    int status = 0;
    if (pid <= 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return ChildResult::Failed;
    switch (WEXITSTATUS(status)) {
    case static_cast<int>(ChildResult::Passed):
        return ChildResult::Passed;
    case static_cast<int>(ChildResult::NotSetUp):
        return ChildResult::NotSetUp;
    default:
        return ChildResult::Failed;
    }
}

// The cases that a hard limit kept from being set up, for a skip's reason.
class NotSetUpCases
{
public:
    // Expects a pass; remembers the case when it could not be set up.
    void Check(ChildResult result, const std::string& strCase)
    {
        if (result == ChildResult::NotSetUp)
            m_strCases += " [" + strCase + "]";
        else
            EXPECT_EQ(result, ChildResult::Passed) << strCase;
    }
    bool Any() const { return !m_strCases.empty(); }
    std::string Reason() const { return "a hard limit on address space or data prevents the cases" + m_strCases; }

private:
    std::string m_strCases;
};

} // namespace

TEST_F(MemoryLimit, ControlGroupLimitIsTheSmallestFromTheOwnGroupUpward)
{
    const std::string V2 = "sys/fs/cgroup/";
    const std::string V1 = "sys/fs/cgroup/memory/";
    struct Case
    {
        const char* what;
        Files files;
        uint64_t nExpected;
    } cases[] = {
        {"v2, limit on the group itself",
         {{"proc/self/cgroup", "0::/a/b\n"}, {V2 + "a/memory.max", "max\n"}, {V2 + "a/b/memory.max", "1073741824\n"}},
         1024 * MiB},
        {"v2, nearest limit above",
         {{"proc/self/cgroup", "0::/user.slice/app.scope\n"},
          {V2 + "user.slice/memory.max", "536870912\n"},
          {V2 + "user.slice/app.scope/memory.max", "max\n"}},
         512 * MiB},
        {"v2, a tighter limit further up holds",
         {{"proc/self/cgroup", "0::/a/b/c\n"},
          {V2 + "a/memory.max", "268435456\n"},
          {V2 + "a/b/memory.max", "805306368\n"},
          {V2 + "a/b/c/memory.max", "max\n"}},
         256 * MiB},
        {"v2, no limit anywhere",
         {{"proc/self/cgroup", "0::/a/b\n"}, {V2 + "a/memory.max", "max\n"}, {V2 + "a/b/memory.max", "max\n"}},
         0},
        {"v2, the process in the top group", {{"proc/self/cgroup", "0::/\n"}, {V2 + "cgroup.procs", "1\n"}}, 0},
        {"v2 in a container: the container's own group is the top, with its limit",
         {{"proc/self/cgroup", "0::/\n"}, {V2 + "memory.max", "268435456\n"}},
         256 * MiB},
        {"v1 beside the other controllers and the unified hierarchy",
         {{"proc/self/cgroup", "9:name=systemd:/\n4:memory:/svc/x\n1:cpu,cpuacct:/\n0::/\n"},
          {V1 + "memory.limit_in_bytes", V1_NONE},
          {V1 + "svc/memory.limit_in_bytes", V1_NONE},
          {V1 + "svc/x/memory.limit_in_bytes", "805306368\n"}},
         768 * MiB},
        {"v1 shared with another controller",
         {{"proc/self/cgroup", "3:cpu,memory:/x\n"}, {V1 + "x/memory.limit_in_bytes", "536870912"}},
         512 * MiB},
        {"v1, no limit", {{"proc/self/cgroup", "4:memory:/x\n"}, {V1 + "x/memory.limit_in_bytes", V1_NONE}}, 0},
        {"v1 in a container: only the container's own group is mounted",
         {{"proc/self/cgroup", "4:memory:/docker/0123abcd\n"}, {V1 + "memory.limit_in_bytes", "536870912\n"}},
         512 * MiB},
        {"both hierarchies limit: the smaller holds",
         {{"proc/self/cgroup", "4:memory:/x\n0::/y\n"},
          {V1 + "x/memory.limit_in_bytes", "805306368\n"},
          {V2 + "y/memory.max", "268435456\n"}},
         256 * MiB},
        {"no /proc/self/cgroup", {}, 0},
        {"unreadable /proc/self/cgroup (a folder)", {{"proc/self/cgroup", "/"}}, 0},
        {"garbage in /proc/self/cgroup",
         {{"proc/self/cgroup", "garbage\n0::\n0::relative/path\n::\n4:memory\n\n"},
          {V2 + "memory.max", "268435456\n"},
          {V1 + "memory.limit_in_bytes", "268435456\n"}},
         0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LimitWith(c.files), c.nExpected) << c.what;
}

// A limit file that cannot be read as a number sets no limit, and the groups
// above it still count.
TEST_F(MemoryLimit, LimitFileThatIsNoNumberSetsNoLimit)
{
    const char* bad[] = {"",  "\n", "12abc\n", "-5\n", "+5\n", " 100\n", "0\n", "1.5e9\n",
                         "99999999999999999999999\n", "4611686018427387904\n", "max max\n", "/"};
    for (const char* text : bad) {
        Files files = {{"proc/self/cgroup", "0::/a/b\n"},
                       {"sys/fs/cgroup/a/memory.max", "1073741824\n"},
                       {"sys/fs/cgroup/a/b/memory.max", text}};
        EXPECT_EQ(LimitWith(files), 1024 * MiB) << '"' << text << '"';
        files["proc/self/cgroup"] = "4:memory:/a/b\n";
        files["sys/fs/cgroup/memory/a/memory.limit_in_bytes"] = "1073741824\n";
        files["sys/fs/cgroup/memory/a/b/memory.limit_in_bytes"] = text;
        EXPECT_EQ(LimitWith(files), 1024 * MiB) << "v1: \"" << text << '"';
    }
}

// The soft limits on address space and data count, the smaller of them.
TEST_F(MemoryLimit, ResourceLimitsCountTheSmallerSoftLimit)
{
    const uint64_t GiB = 1024 * MiB;
    struct Case
    {
        uint64_t nAddressSpace; // 0: none
        uint64_t nData;
        uint64_t nExpected;
    } cases[] = {
        {3 * GiB, 0, 3 * GiB},
        {0, 2 * GiB, 2 * GiB},
        {3 * GiB, 2 * GiB, 2 * GiB},
        {5 * GiB, 6 * GiB, 5 * GiB},
        {0, 0, 0},
    };
    NotSetUpCases notSetUp;
    for (const Case& c : cases) {
        // Only getrlimit runs while the limits are low: nothing that could
        // need new memory.
        ChildResult result = InChild([&] {
            SoftLimit as(RLIMIT_AS, c.nAddressSpace ? c.nAddressSpace : RLIM_INFINITY);
            SoftLimit data(RLIMIT_DATA, c.nData ? c.nData : RLIM_INFINITY);
            if (!as.IsSet() || !data.IsSet())
                return ChildResult::NotSetUp;
            return rt::ResourceMemoryLimit() == c.nExpected ? ChildResult::Passed : ChildResult::Failed;
        });
        notSetUp.Check(result, std::to_string(c.nAddressSpace) + " " + std::to_string(c.nData));
    }
    if (notSetUp.Any())
        GTEST_SKIP() << notSetUp.Reason();
}

// The process's limit is the smaller of its group's and its resource limits.
// The resource limit here is far above what the process has mapped, so that
// the child can still read the fixture's files.
TEST_F(MemoryLimit, ProcessLimitIsTheSmallerOfGroupAndResourceLimits)
{
    const uint64_t nHuge = uint64_t(1) << 52;
    struct Case
    {
        const char* memoryMax;
        uint64_t nData; // 0: none
        uint64_t nExpected;
    } cases[] = {
        {"536870912\n", nHuge, 512 * MiB},
        {"max\n", nHuge, nHuge},
        {"536870912\n", 0, 512 * MiB},
        {"max\n", 0, 0},
    };
    NotSetUpCases notSetUp;
    for (const Case& c : cases) {
        LimitWith({{"proc/self/cgroup", "0::/a\n"}, {"sys/fs/cgroup/a/memory.max", c.memoryMax}});
        ChildResult result = InChild([&] {
            SoftLimit as(RLIMIT_AS, RLIM_INFINITY);
            SoftLimit data(RLIMIT_DATA, c.nData ? c.nData : RLIM_INFINITY);
            if (!as.IsSet() || !data.IsSet())
                return ChildResult::NotSetUp;
            return rt::ProcessMemoryLimit() == c.nExpected ? ChildResult::Passed : ChildResult::Failed;
        });
        notSetUp.Check(result, std::string(c.memoryMax, std::strlen(c.memoryMax) - 1) + " " + std::to_string(c.nData));
    }
    if (notSetUp.Any())
        GTEST_SKIP() << notSetUp.Reason();
}

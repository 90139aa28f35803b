// The desktop program under a limit on the address space: its threads share
// one heap, where each would otherwise reserve 64 MiB of its own before any
// crawl starts (at 350,000 KB three such heaps left the crawl no room for its
// workers' threads).
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QV_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QV_SANITIZED 1
#endif
#endif

#ifndef QV_SANITIZED
namespace {

// Runs the probe program headless, under a limit of nLimitKb on its address
// space (0: none), and returns the heaps it reports, or -1.
int HeapsOfProbe(rlim_t nLimitKb)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        rlimit limit{nLimitKb * 1024, nLimitKb * 1024};
        if (nLimitKb == 0 || setrlimit(RLIMIT_AS, &limit) == 0)
            execl(QV_APP_HEAPS_PROBE, QV_APP_HEAPS_PROBE, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string output;
    char buffer[256];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
        output.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int nStatus = 0;
    if (pid < 0 || waitpid(pid, &nStatus, 0) != pid || !WIFEXITED(nStatus))
        return -1;
    int nHeaps = -1;
    return std::sscanf(output.c_str(), "heaps %d", &nHeaps) == 1 ? nHeaps : -1;
}

} // namespace
#endif

TEST(AppHeaps, ThreadsShareOneHeapUnderAnAddressSpaceLimit)
{
#ifdef QV_SANITIZED
    GTEST_SKIP() << "a sanitizer has its own heap and reserves far more address space than the limit";
#else
    // Without a limit the probe's threads get heaps of their own: the probe
    // can tell.
    EXPECT_GT(HeapsOfProbe(0), 1);
    EXPECT_EQ(HeapsOfProbe(350000), 1);
#endif
}

// The heap under a crawl: under a limit on its address space the heaps, the
// workers' stacks and the page budget fit together, and a crawl stores every
// page.
#include "support/CrawlTestSupport.h"
#include "support/TempWorkDir.h"
#include "support/TestHttpServer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <csignal>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QV_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QV_SANITIZED 1
#endif
#endif

// What the process reserves besides page texts comes off the limit before the
// budget's share: a budget of a quarter of the whole limit left the texts'
// room no address space beside the workers and their heaps. The probe, a
// fresh process under the limit, holds the workers' stacks and heaps and
// texts that fill the budget (address_space_fit_probe.cpp).
TEST(AddressSpacePlan, BudgetFitsBesideTheWorkersUnderALimit)
{
#ifdef QV_SANITIZED
    GTEST_SKIP() << "a sanitizer reserves far more address space than the limit";
#else
    for (rlim_t nLimitKb : {200000, 300000, 400000, 550000}) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            rlimit limit{nLimitKb * 1024, nLimitKb * 1024};
            if (setrlimit(RLIMIT_AS, &limit) == 0)
                execl(QV_ADDRESS_SPACE_FIT_PROBE, QV_ADDRESS_SPACE_FIT_PROBE, static_cast<char*>(nullptr));
            _exit(127);
        }
        int nStatus = 0;
        ASSERT_EQ(waitpid(pid, &nStatus, 0), pid);
        EXPECT_TRUE(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0) << nLimitKb << " KB";
    }
#endif
}

// What a crawl run as a child process under a limit on its address space did.
struct LimitedCrawl
{
    int nSignal = 0;     // the signal that ended it, or 0
    int nExitCode = -1;  // its exit code when it exited
    size_t nStored = 0;  // pages of the site stored whole, each once
};

// Serves a site of nPages small pages, each answered after 100 ms so that 200
// workers are in flight at once, and crawls it in a child process whose
// address space is limited to nLimitKb.
LimitedCrawl CrawlUnderAddressSpaceLimit(int nPages, rlim_t nLimitKb)
{
    LimitedCrawl result;
    TestHttpServer server;
    server.SetRecording(false);
    // Page n links to pages 4n+1 .. 4n+4, so every page is reached from "/".
    server.SetHandler([nPages](const TestHttpRequest& request) {
        int n = 0;
        if (request.target != "/" && std::sscanf(request.target.c_str(), "/p%d.htm", &n) != 1)
            return TestHttpResponse::Page("<title>404 not found</title>", 404);
        std::string strBody = "<html><body>";
        for (int k = 4 * n + 1; k <= std::min(4 * n + 4, nPages - 1); ++k)
            strBody += "<a href=\"/p" + std::to_string(k) + ".htm\">page " + std::to_string(k) + "</a>\n";
        TestHttpResponse response = TestHttpResponse::Page(strBody + "</body></html>");
        response.delayMs = 100;
        return response;
    });

    std::string strUrl = server.Url("/");
    pid_t pid = fork();
    if (pid < 0)
        return result;
    if (pid == 0) {
        rlimit limit{nLimitKb * 1024, nLimitKb * 1024};
        if (setrlimit(RLIMIT_AS, &limit) == 0)
            execl(QV_MEMORY_LIMIT_PROBE, QV_MEMORY_LIMIT_PROBE, strUrl.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int nStatus = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (waitpid(pid, &nStatus, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            // Shows as the signal that ended it.
            kill(pid, SIGKILL);
            waitpid(pid, &nStatus, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (WIFSIGNALED(nStatus))
        result.nSignal = WTERMSIG(nStatus);
    else if (WIFEXITED(nStatus))
        result.nExitCode = WEXITSTATUS(nStatus);

    std::vector<std::string> index = IndexLines();
    std::set<std::string> seen(index.begin(), index.end());
    if (seen.size() == index.size()) {
        for (size_t k = 1; k <= index.size(); ++k)
            result.nStored += PageFile(static_cast<int>(k)).find("</body></html>") != std::string::npos;
    }
    return result;
}

// 200 workers, their stacks and their threads' heaps fit a limited address
// space together with the pages they hold: a site of 2,000 small pages is
// stored whole under each of these limits, and no signal ends the crawl. The
// eight heaps that the C library made before, and a page budget that took no
// account of what the process reserves besides pages, left no room for pages
// or threads below 550 MB.
TEST_F(CrawlTest, AddressSpaceLimitStoresEveryPage)
{
#ifdef QV_SANITIZED
    GTEST_SKIP() << "a sanitizer reserves far more address space than the limit";
#else
    const int PAGES = 2000;
    for (rlim_t nLimitKb : {200000, 300000, 400000, 550000, 1200000}) {
        SCOPED_TRACE(nLimitKb);
        TempWorkDir dir;
        LimitedCrawl crawl = CrawlUnderAddressSpaceLimit(PAGES, nLimitKb);
        EXPECT_EQ(crawl.nSignal, 0);
        EXPECT_EQ(crawl.nExitCode, 0);
        EXPECT_EQ(crawl.nStored, static_cast<size_t>(PAGES));
    }
#endif
}

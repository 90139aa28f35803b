// The heap under a crawl: the page memory budget counts the bytes that page
// texts hold, and a crawl under a limit on its address space stores every page.
#include "support/CrawlTestSupport.h"
#include "support/TestHttpServer.h"
#include "engine/PageMemory.h"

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

// A text's room doubles as it grows (a page of 5 MB sits in 8 MiB), or is the
// body's announced length from the start. The budget charges the bytes, and
// nothing more while the text moves to a larger block (a large block grows by
// remapping, not by a copy beside the old one): a page whose bytes fit what is
// left of the budget is stored even where its room would not fit; a page
// whose bytes do not fit is dropped.
TEST_F(CrawlTest, PageMemoryBudgetChargesTheBytesOfATextNotItsRoom)
{
    struct Case
    {
        size_t nPage;    // bytes of the page
        bool bLength;    // the response announces its length
        int64_t nLeft;   // budget left to the crawl
        bool bStored;
    } cases[] = {
        {5000000, false, 5300000, true},   // 8 MiB of room, reached by growing past 4 MiB
        {5000000, true, 5300000, true},    // 5 MB of room at once
        {3000000, false, 3300000, true},   // 4 MiB of room
        {12000000, false, 9000000, false}, // the bytes themselves pass the budget
        {12000000, true, 9000000, false},
        // While it downloads, what its request may hold of the body ahead of
        // the reads (32 KB) counts beside the text's bytes (16 KB steps).
        {1000, true, 40000, false},
        {1000, true, 56000, true},
    };
    TestHttpServer server;
    server.SetRecording(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nPage);
        SCOPED_TRACE(c.bLength);
        const std::string page(c.nPage, 'x');
        TestHttpResponse response = TestHttpResponse::Page(page);
        response.contentLength = c.bLength;
        server.SetResponse("/", response);
        ASSERT_GT(PageMemoryBudget(), c.nLeft);
        CPageMemoryHold others;
        ASSERT_TRUE(others.SetSize(PageMemoryBudget() - c.nLeft));
        RunCrawl(server.Url("/"));
        ASSERT_TRUE(WaitForWorkerThreads(30000));
        EXPECT_EQ(g_nPages.load(), c.bStored ? 1 : 0);
        if (c.bStored) {
            EXPECT_TRUE(PageFile(1) == page);
        }
    }
}

// A hold made smaller gives the difference back at once, for other pages.
TEST(PageMemoryHold, ShrinkingGivesBackAtOnce)
{
    const int64_t nStep = CPageMemoryHold::HOLD_STEP;
    const int64_t nBudget = PageMemoryBudget() / nStep * nStep;
    CPageMemoryHold a, b;
    ASSERT_TRUE(a.SetSize(nBudget - nStep));
    EXPECT_FALSE(b.SetSize(2 * nStep));
    ASSERT_TRUE(a.SetSize(nStep));
    EXPECT_TRUE(b.SetSize(nBudget - nStep));
    EXPECT_FALSE(a.SetSize(2 * nStep));
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QV_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QV_SANITIZED 1
#endif
#endif

// 200 workers and their threads' heaps fit an address space of 1.2 GB: a
// site of 2,000 pages, each answered after 100 ms so that 200 workers are in
// flight at once, is stored whole by a crawl run under that limit.
TEST_F(CrawlTest, AddressSpaceLimitStoresEveryPage)
{
#ifdef QV_SANITIZED
    GTEST_SKIP() << "a sanitizer reserves far more address space than the limit";
#else
    const int PAGES = 2000;
    TestHttpServer server;
    server.SetRecording(false);
    // Page n links to pages 4n+1 .. 4n+4, so every page is reached from "/".
    server.SetHandler([](const TestHttpRequest& request) {
        int n = 0;
        if (request.target != "/" && std::sscanf(request.target.c_str(), "/p%d.htm", &n) != 1)
            return TestHttpResponse::Page("<title>404 not found</title>", 404);
        std::string strBody = "<html><body>";
        for (int k = 4 * n + 1; k <= std::min(4 * n + 4, PAGES - 1); ++k)
            strBody += "<a href=\"/p" + std::to_string(k) + ".htm\">page " + std::to_string(k) + "</a>\n";
        TestHttpResponse response = TestHttpResponse::Page(strBody + "</body></html>");
        response.delayMs = 100;
        return response;
    });

    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        rlimit limit{1200000 * 1024ul, 1200000 * 1024ul};
        if (setrlimit(RLIMIT_AS, &limit) == 0) {
            std::string strUrl = server.Url("/");
            execl(QV_MEMORY_LIMIT_PROBE, QV_MEMORY_LIMIT_PROBE, strUrl.c_str(), static_cast<char*>(nullptr));
        }
        _exit(127);
    }
    int nStatus = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (waitpid(pid, &nStatus, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &nStatus, 0);
            FAIL() << "the crawl did not end within 120 s";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(WIFEXITED(nStatus)) << "ended by signal " << (WIFSIGNALED(nStatus) ? WTERMSIG(nStatus) : 0);
    ASSERT_EQ(WEXITSTATUS(nStatus), 0);
    std::vector<std::string> index = IndexLines();
    ASSERT_EQ(index.size(), static_cast<size_t>(PAGES));
    std::set<std::string> seen(index.begin(), index.end());
    EXPECT_EQ(seen.size(), index.size());
    for (int k = 1; k <= PAGES; ++k)
        EXPECT_NE(PageFile(k).find("</body></html>"), std::string::npos) << k;
#endif
}

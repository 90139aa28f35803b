// The heap under a crawl: a crawl under a limit on its address space stores
// every page.
#include "support/CrawlTestSupport.h"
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

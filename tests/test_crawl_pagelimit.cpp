/*
 * A tree site of 120,001 pages is crawled until its index holds exactly 100,000 distinct lines,
 * with the last line's page file naming that same page.
 */
#include "engine/UrlTable.h"
#include "platform/clock/Clock.h"
#include "platform/threads/WinThread.h"
#include "support/CrawlTestSupport.h"
#include "support/TestHttpServer.h"

#include <arpa/inet.h>
#include <map>
#include <netinet/in.h>
#include <set>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

TEST_F(CrawlTest, PageLimitStopsTheCrawlAtExactly100000Pages)
{
    TestHttpServer server;
    server.SetRecording(false);
    server.SetHandler([](const TestHttpRequest& request) {
        long n = std::atol(request.target.c_str() + 3); // "/p/N"
        std::string body = "page " + std::to_string(n) + "\n";
        // Pages 0 to 11999 each link to 10n+1 through 10n+10, reaching pages 1 to 120000, more
        // than the limit.
        if (n < 12000)
            for (int i = 1; i <= 10; ++i)
                body += "<a href=\"/p/" + std::to_string(10 * n + i) + "\">x</a>\n";
        return TestHttpResponse::Page(body);
    });
    RunCrawl(server.Url("/p/0"));
    std::vector<std::string> lines = IndexLines();
    ASSERT_EQ(lines.size(), 100000u);
    EXPECT_EQ(lines[0], server.Url("/p/0"));
    EXPECT_FALSE(g_bRunning.load());
    EXPECT_GT(g_nPages.load(), 100000);
    std::string last = lines.back().substr(server.Url("/p/").size());
    // For a last address ending "/p/99999", this compares the first 12 bytes, "page 99999\r\n",
    // because the stored file ends the line with CRLF.
    EXPECT_EQ(PageFile(100000).substr(0, 5 + last.size() + 2), "page " + last + "\r\n");
    EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()).size(), 100000u);
}

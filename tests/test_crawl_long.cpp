#include "engine/UrlTable.h"
#include "platform/clock/Clock.h"
#include "platform/threads/WinThread.h"
#include "support/CrawlTestSupport.h"
#include "support/TestHttpServer.h"

#include <arpa/inet.h>
#include <atomic>
#include <map>
#include <netinet/in.h>
#include <set>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

TEST_F(CrawlTest, ConnectTimeOutDropsThePage)
{
    TestHttpServer server;
    std::string start = "http://127.0.0.1:" + std::to_string(server.UnansweredPort()) + "/";
    long t0 = rt::clock();
    RunCrawl(start);
    long elapsed = rt::clock() - t0;
    EXPECT_EQ(g_nPages.load(), 0);
    // Ended by the 5 s connect time-out, not by the 20 s stall rule.
    EXPECT_GE(elapsed, 4500);
    EXPECT_LT(elapsed, 19000);
}


TEST_F(CrawlTest, FullPiecesPastTheTimeLimitAreDropped)
{
    TestHttpServer server;
    TestHttpResponse slow = TestHttpResponse::Page(std::string(12 * 1024, 's')).InPieces(1024, 1000);
    server.SetResponse("/slow", slow);
    RunCrawl(server.Url("/slow"));
    EXPECT_EQ(g_nPages.load(), 0);
}

TEST_F(CrawlTest, ShortLastPieceAfterTheTimeLimitIsKept)
{
    TestHttpServer server;
    TestHttpResponse slow = TestHttpResponse::Page(std::string(9 * 1024 + 10, 's'));
    for (int i = 0; i < 9; ++i)
        slow.pieces.push_back({1024, 1000});
    slow.pieces.push_back({10, 2500}); // arrives about 11.5 s after the start
    server.SetResponse("/slow", slow);
    RunCrawl(server.Url("/slow"));
    EXPECT_EQ(g_nPages.load(), 1);
    EXPECT_EQ(PageFile(1).size(), 9u * 1024 + 10);
}

TEST_F(CrawlTest, StopWhileWorkersDownloadDropsTheirPages)
{
    TestHttpServer server;
    std::string index;
    for (int i = 0; i < 30; ++i) {
        std::string path = "/h/" + std::to_string(i);
        index += "<a href=\"" + path + "\">x</a>\n";
        TestHttpResponse hang = TestHttpResponse::Page("<a href=\"/more/" + std::to_string(i) + "\">more</a>");
        hang.delayMs = HANG_UNTIL_RELEASED;
        server.SetResponse(path, hang);
    }
    server.SetResponse("/", TestHttpResponse::Page(index));
    std::thread crawl([&] { RunCrawl(server.Url("/")); });
    ASSERT_TRUE(server.WaitForRequests(31, 20000));
    g_bRunning = false; // the stop button
    server.Release();
    crawl.join();
    EXPECT_EQ(g_nPages.load(), 1);
    EXPECT_EQ(IndexLines().size(), 1u);
    EXPECT_EQ(g_nThreads.load(), 0);
    EXPECT_EQ(server.TotalRequests(), 31u); // no worker started after the stop
}

TEST_F(CrawlTest, WorkerCountStaysWithinTheLimits)
{
    TestHttpServer server;
    server.SetRecording(false);
    // A tree of pages, ten links each, every answer a little late.
    server.SetHandler([](const TestHttpRequest& request) {
        int n = std::atoi(request.target.c_str() + 3); // "/p/N"
        std::string body;
        if (n < 250)
            for (int i = 1; i <= 10; ++i)
                body += "<a href=\"/p/" + std::to_string(10 * n + i) + "\">x</a>\n";
        TestHttpResponse r = TestHttpResponse::Page(body);
        r.delayMs = 100;
        return r;
    });
    std::atomic<bool> done{false};
    int maxSeen = 0, maxLocked = 0;
    std::thread sampler([&] {
        while (!done) {
            maxSeen = std::max(maxSeen, static_cast<int>(g_nThreads));
            g_csThreads.Lock();
            maxLocked = std::max(maxLocked, static_cast<int>(g_nThreads));
            g_csThreads.Unlock();
            std::this_thread::yield();
        }
    });
    RunCrawl(server.Url("/p/0"));
    done = true;
    sampler.join();
    EXPECT_EQ(g_nPages.load(), 2501);
    EXPECT_LE(maxSeen, 201);
    EXPECT_LE(maxLocked, 200); // outside a spawn step
    EXPECT_GT(maxLocked, THREAD_SPAWN_LIMIT); // the crawl did reach the limits
}

TEST_F(CrawlTest, StallEndLeavesAStaleWorkerThatDisturbsNoLaterCrawl)
{
    TestHttpServer server;
    server.SetResponse("/", TestHttpResponse::Page("<a href=\"/hang\">h</a>"));
    TestHttpResponse hang = TestHttpResponse::Page("<a href=\"/stale-link\">s</a>");
    hang.delayMs = HANG_UNTIL_RELEASED;
    server.SetResponse("/hang", hang);

    long t0 = rt::clock();
    RunCrawl(server.Url("/"));
    long elapsed = rt::clock() - t0;
    EXPECT_GT(elapsed, 20000); // ended by the stall rule
    EXPECT_LT(elapsed, 30000);
    EXPECT_EQ(g_nThreads.load(), 0);
    EXPECT_EQ(g_nPages.load(), 1);
    EXPECT_TRUE(g_bIdle.load());
    // The worker on /hang is abandoned as its crawl ends: none is left waiting.
    long tEnd = rt::clock();
    EXPECT_TRUE(WaitForWorkerThreads(5000));
    EXPECT_LT(rt::clock() - tEnd, 3000);

    // A second crawl runs, with the running flag set, while the /hang answer
    // (meant for the ended crawl) comes.
    server.SetResponse("/second", TestHttpResponse::Page("<a href=\"/second-slow\">s</a>"));
    TestHttpResponse slow = TestHttpResponse::Page("last");
    slow.delayMs = 3000;
    server.SetResponse("/second-slow", slow);
    std::thread crawl([&] { RunCrawl(server.Url("/second")); });
    ASSERT_TRUE(server.WaitForRequests(4, 10000)); // /, /hang, /second, /second-slow
    ASSERT_TRUE(g_bRunning.load());
    server.Release();
    crawl.join();

    EXPECT_TRUE(WaitForWorkerThreads(10000));
    EXPECT_EQ(IndexLines(), (std::vector<std::string>{server.Url("/second"), server.Url("/second-slow")}));
    EXPECT_EQ(g_nPages.load(), 2);
    EXPECT_EQ(g_nThreads.load(), 0);
    EXPECT_EQ(server.RequestCount("/stale-link"), 0);
    EXPECT_EQ(PageFile(1), "<a href=\"/second-slow\">s</a>");
}

// Without a stop, a trickle holds a worker no longer than the client's bound on
// a whole request, so even 200 of them (no stall end at 180 or more) end.
TEST_F(CrawlTest, TricklingServersHoldTheCrawlNoLongerThanTheRequestBound)
{
    TestHttpServer server;
    server.SetRecording(false);
    std::string links;
    for (int i = 0; i < 200; ++i)
        links += "<a href=\"/t/" + std::to_string(i) + "\">t</a>\n";
    server.SetResponse("/", TestHttpResponse::Page(links));
    server.SetHandler([](const TestHttpRequest&) { return TestHttpResponse::Trickle(1, 500); });
    long t0 = rt::clock();
    RunCrawl(server.Url("/"));
    long elapsed = rt::clock() - t0;
    EXPECT_GT(elapsed, 55000);
    EXPECT_LT(elapsed, 120000);
    EXPECT_EQ(g_nPages.load(), 1);
}


// The stall rule counts only checks below 180 workers: at 180 there is no stall
// end however long it lasts, and a fall back to the remembered count after more
// than 20 s ends the crawl at once.
TEST_F(CrawlTest, NoStallEndAt180AndAnEndOnTheFallBackToTheRememberedCount)
{
    TestHttpServer server;
    server.SetResponse("/", TestHttpResponse::Hang()); // the one worker waits: the count stays 1
    std::atomic<bool> bEnded{false};
    std::thread crawl([&] {
        RunCrawl(server.Url("/"));
        bEnded = true;
    });
    ASSERT_TRUE(server.WaitForRequests(1, 10000));
    Sleep(2 * POLL_INTERVAL); // a check has remembered 1
    g_csThreads.Lock();
    g_nThreads = THREAD_SPAWN_LIMIT; // counted as 180 from here on
    g_csThreads.Unlock();
    Sleep(STALL_TIME_LIMIT + 2000);
    EXPECT_FALSE(bEnded.load()); // no stall end at 180
    long t0 = rt::clock();
    g_csThreads.Lock();
    g_nThreads = 1; // back to the remembered count
    g_csThreads.Unlock();
    crawl.join();
    EXPECT_LT(rt::clock() - t0, 2000); // ended at that check
    EXPECT_EQ(g_nThreads.load(), 0);
    EXPECT_EQ(g_nPages.load(), 0);
}

// Whole crawls against servers that misbehave: bodies that never end, trickles,
// silence. Pages are dropped, stops take effect, the program stays up.
#include "platform/clock/Clock.h"
#include "platform/threads/WinThread.h"
#include "support/CrawlTestSupport.h"
#include "support/TestHttpServer.h"

#include <string>
#include <thread>

namespace {

// A start page with links to /good/0.. and to `count` pages of /bad/N, each
// answered by `bad`.
void ServeLinks(TestHttpServer& server, int nGood, int nBad, const TestHttpResponse& bad)
{
    std::string links;
    for (int i = 0; i < nGood; ++i) {
        std::string path = "/good/" + std::to_string(i);
        server.SetResponse(path, TestHttpResponse::Page("good " + std::to_string(i)));
        links += "<a href=\"" + path + "\">g</a>\n";
    }
    for (int i = 0; i < nBad; ++i) {
        std::string path = "/bad/" + std::to_string(i);
        server.SetResponse(path, bad);
        links += "<a href=\"" + path + "\">b</a>\n";
    }
    server.SetResponse("/", TestHttpResponse::Page(links));
}

} // namespace

TEST_F(CrawlTest, EndlessBodiesAreDroppedAtTheSizeBound)
{
    TestHttpServer server;
    server.SetRecording(false);
    ServeLinks(server, 3, 50, TestHttpResponse::Endless());
    RunCrawl(server.Url("/"));
    EXPECT_EQ(g_nPages.load(), 4); // the start page and the three good ones
    std::vector<std::string> lines = IndexLines();
    ASSERT_EQ(lines.size(), 4u);
    for (const std::string& line : lines)
        EXPECT_EQ(line.find("/bad/"), std::string::npos) << line;
    EXPECT_EQ(server.TotalRequests(), 54u);
    // Each was given up at its size bound (plus what the sockets buffer), not
    // streamed on until the 10-second rule.
    for (int i = 0; i < 1000 && server.OpenConnections() > 0; ++i)
        Sleep(10);
    EXPECT_LE(server.MostEndlessBytesSent(), static_cast<size_t>(MAX_PAGE_SIZE) + 24 * 1024 * 1024);
}

// The text of a page ends at its first zero byte: what follows is read but
// neither kept nor counted toward the size bound, and its links are not taken.
TEST_F(CrawlTest, BytesAfterTheFirstZeroAreNotKept)
{
    TestHttpServer server;
    std::string page = "<a href=\"/before\">b</a>head";
    page += '\0';
    page += "<a href=\"/after\">a</a>" + std::string(17 * 1024 * 1024, 'x');
    server.SetResponse("/", TestHttpResponse::Page(page));
    server.SetResponse("/before", TestHttpResponse::Page("before"));
    server.SetResponse("/after", TestHttpResponse::Page("after"));
    RunCrawl(server.Url("/"));
    EXPECT_EQ(IndexLines(), (std::vector<std::string>{server.Url("/"), server.Url("/before")}));
    EXPECT_EQ(PageFile(1), "<a href=\"/before\">b</a>head");
    EXPECT_EQ(server.RequestCount("/after"), 0);
}

TEST_F(CrawlTest, PageOfExactlyTheSizeBoundIsKeptOneByteMoreIsNot)
{
    TestHttpServer server;
    const std::string lastLink = "<a href=\"/last\">l</a>";
    std::string atBound = std::string(MAX_PAGE_SIZE - lastLink.size(), 'x') + lastLink;
    ASSERT_EQ(atBound.size(), static_cast<size_t>(MAX_PAGE_SIZE));
    server.SetResponse("/", TestHttpResponse::Page(atBound + "<a href=\"/over\">o</a>"));
    server.SetResponse("/at", TestHttpResponse::Page(atBound));
    server.SetResponse("/over", TestHttpResponse::Page(atBound + "y"));
    server.SetResponse("/last", TestHttpResponse::Page("last"));

    // The start page is past the bound: dropped, its links not followed.
    RunCrawl(server.Url("/"));
    EXPECT_EQ(g_nPages.load(), 0);
    EXPECT_EQ(server.TotalRequests(), 1u);

    // At the bound: stored whole, and its last link, right at the end, is found.
    RunCrawl(server.Url("/at"));
    EXPECT_EQ(g_nPages.load(), 2);
    EXPECT_EQ(IndexLines(), (std::vector<std::string>{server.Url("/at"), server.Url("/last")}));
    EXPECT_TRUE(PageFile(1) == atBound) << "page file of " << PageFile(1).size() << " bytes";

    RunCrawl(server.Url("/over"));
    EXPECT_EQ(g_nPages.load(), 0);
}

// Workers wait in every way a request can wait; a stop ends them all at once.
TEST_F(CrawlTest, StopReachesEveryWorkerWhereverItWaits)
{
    TestHttpServer server;
    server.SetRecording(false);
    std::string links;
    for (int i = 0; i < 200; ++i) {
        std::string path = "/w/" + std::to_string(i);
        switch (i % 4) {
        case 0: server.SetResponse(path, TestHttpResponse::Trickle(1, 500)); break;
        case 1: server.SetResponse(path, TestHttpResponse::Hang()); break;
        case 2: {
            TestHttpResponse headersOnly = TestHttpResponse::Page(std::string(5000, 'h'));
            headersOnly.pieces = {{100, 0}, {4900, HANG_UNTIL_RELEASED}};
            server.SetResponse(path, headersOnly);
            break;
        }
        default: server.SetResponse(path, TestHttpResponse::Trickle(1024, 300)); break; // full pieces, slowly
        }
        links += "<a href=\"" + path + "\">w</a>\n";
    }
    server.SetResponse("/", TestHttpResponse::Page(links));

    std::thread crawl([&] { RunCrawl(server.Url("/")); });
    // Generous: sanitizer builds on a busy machine. On failure the crawl is
    // still stopped and joined below.
    EXPECT_TRUE(server.WaitForRequests(190, 90000));
    Sleep(500); // into their waits
    long t0 = rt::clock();
    g_bRunning = false; // the stop button
    crawl.join();
    long elapsed = rt::clock() - t0;
    // Without the stop they would wait for their 60 s bound; how soon each
    // waiting request looks at the stop is the HTTP client tests' concern.
    EXPECT_LT(elapsed, 5000);
    EXPECT_EQ(g_nPages.load(), 1);
    EXPECT_EQ(g_nThreads.load(), 0);
    EXPECT_TRUE(WaitForWorkerThreads(5000));
}

// The spawn step's thresholds: at most 180 counted (the finishing worker
// included) lets it start workers while at most 200 are counted; above 180 it
// starts none. Every started worker waits on the server, so the count the step
// leaves is exactly what it did.
TEST_F(CrawlTest, SpawnStepThresholds)
{
    TestHttpServer server;
    server.SetRecording(false);
    server.SetHandler([](const TestHttpRequest&) { return TestHttpResponse::Hang(); });
    struct Case
    {
        int nCounted, nQueued, nStarts, nCountAfter;
        bool bLive = true;
    } cases[] = {
        {180, 50, 21, 200}, // starts until 201 are counted, then counts itself out
        {181, 50, 0, 180},
        {179, 50, 22, 200},
        {1, 250, 200, 200},
        {200, 50, 0, 199},
        {180, 5, 5, 184},   // the queue runs dry first
        {1, 0, 0, 0},
        {1, 50, 0, 1, false}, // a crawl no longer live: no start, no count taken
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("counted " + std::to_string(c.nCounted) + ", queued " + std::to_string(c.nQueued));
        g_csUrls.Lock();
        g_urlTable.RemoveAll();
        for (int i = 0; i < c.nQueued; ++i)
            g_urlTable.AddUrl(server.Url("/q/" + std::to_string(i)).c_str());
        g_nLiveCrawl = g_urlTable.GetCrawl();
        g_csUrls.Unlock();
        g_bRunning = true;
        g_nThreads = c.nCounted;

        SpawnAndCountOut(c.bLive ? g_nLiveCrawl.load() : g_nLiveCrawl - 1);
        EXPECT_EQ(g_nThreads.load(), c.nCountAfter);
        int nLeft = 0;
        g_csUrls.Lock();
        while (g_urlTable.GetNextUrl())
            ++nLeft;
        g_csUrls.Unlock();
        EXPECT_EQ(c.nQueued - nLeft, c.nStarts);
        EXPECT_EQ(g_nWorkerThreadsAlive.load(), c.nStarts);

        // The stop abandons the waiting workers.
        g_bRunning = false;
        EXPECT_TRUE(WaitForWorkerThreads(10000));
        g_nLiveCrawl = 0;
        g_nThreads = 0;
    }
}

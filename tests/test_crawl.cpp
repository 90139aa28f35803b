#include "engine/UrlTable.h"
#include "platform/clock/Clock.h"
#include "platform/threads/WinThread.h"
#include "support/CrawlTestSupport.h"
#include "support/TestHttpServer.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <map>
#include <netinet/in.h>
#include <set>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

std::string Html(const std::string& body)
{
    // The trailing newline is part of every page, so the expected file text ends with CR LF after
    // TextMode.
    return "<html><head><title>page</title></head>\n<body>" + body + "</body></html>\n";
}

std::string TextMode(const std::string& text)
{
    // Inserts a CR before each LF without checking what precedes it, so "a\nb" becomes "a\r\nb"
    // and an existing "\r\n" becomes "\r\r\n", as the /b page below expects.
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

bool Exists(const char* name)
{
    struct stat st;
    return stat(name, &st) == 0;
}

// A port on 127.0.0.1 where nothing listens.
uint16_t RefusingPort()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Binding to port 0 makes the system pick a free port; getsockname reads it back, and since
    // the socket never listens and is closed, nothing answers there.
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    return ntohs(addr.sin_port);
}

} // namespace

TEST_F(CrawlTest, SmallSiteIsCrawledFilteredAndIndexedLineForLine)
{
    TestHttpServer server;
    const std::string base = server.Url();
    std::map<std::string, std::string> pages = {
        {"/", Html("<a href=\"dir/a.htm\">a</a>\n<a href=/b>b</a> <a href=\"" + base + "/c.html\">c</a>\n"
                   "<a href=\"x.php\">php</a> <a href=\"pic.jpg\">jpg</a> <a href=\"mailto:me@example.org\">m</a>\n"
                   "<a href=\"https://127.0.0.1/s.htm\">s</a> <a href=\"/missing.htm\">gone</a>")},
        {"/dir/a.htm", Html("<a href=\"../b\">b again</a> <a href=\"sub/\">sub</a>")},
        {"/b", Html("line one\nline two\r\n<a href=\"/dir/a.htm\">a again</a>")},
        {"/c.html", Html("no links here")},
        {"/dir/sub/", Html("<A HREF=\"/upper.htm\">capital tags are not links</A>")},
    };
    for (const auto& p : pages)
        server.SetResponse(p.first, TestHttpResponse::Page(p.second));
    server.SetResponse("/missing.htm", TestHttpResponse::Page("<html><title>404 not found</title></html>", 404));

    // Only the five pages in the map may be indexed: the php, jpg, mailto and https links and the
    // upper-case HREF are skipped, and /missing.htm is fetched but not stored because of its 404
    // title.
    RunCrawl(base + "/");

    std::vector<std::string> lines = IndexLines();
    std::set<std::string> expected;
    for (const auto& p : pages)
        expected.insert(base + p.first);
    EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()), expected);
    ASSERT_EQ(lines.size(), pages.size());
    EXPECT_EQ(lines[0], base + "/");
    // Index line k names the page stored as file k, so each file is compared with the text served
    // for that line's path.
    for (size_t k = 1; k <= lines.size(); ++k) {
        std::string path = lines[k - 1].substr(base.size());
        EXPECT_EQ(PageFile(static_cast<int>(k)), TextMode(pages[path])) << "page " << k << " " << path;
    }
    for (const auto& p : pages)
        EXPECT_EQ(server.RequestCount(p.first), 1) << p.first;
    EXPECT_EQ(server.RequestCount("/missing.htm"), 1);
    // One request per page plus the one for /missing.htm: no skipped link reaches the server.
    EXPECT_EQ(server.TotalRequests(), pages.size() + 1);
    EXPECT_EQ(g_nPages.load(), static_cast<int>(pages.size()));
    EXPECT_EQ(g_nThreads.load(), 0);
    EXPECT_TRUE(g_bIdle.load());
    EXPECT_FALSE(g_bRunning.load());
}

TEST_F(CrawlTest, RequestIsHttp10WithTheAgentName)
{
    TestHttpServer server;
    server.SetResponse("/", TestHttpResponse::Page("hello"));
    RunCrawl(server.Url("/"));
    std::vector<TestHttpRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/");
    EXPECT_EQ(requests[0].version, "HTTP/1.0");
    EXPECT_EQ(requests[0].Header("User-Agent"), "Quorvex v1.2");
    EXPECT_FALSE(requests[0].HasHeader("Accept-Encoding"));
}

TEST_F(CrawlTest, GoesThroughTheProxyNamedByTheEnvironment)
{
    TestHttpServer proxy;
    // A proxied request carries the absolute address as its target, so responses are keyed by the
    // full URL.
    proxy.SetResponse("http://site.invalid/", TestHttpResponse::Page("<a href=\"/next\">next</a>"));
    proxy.SetResponse("http://site.invalid/next", TestHttpResponse::Page("end"));
    // Unset right after the crawl so that later tests fetch directly.
    setenv("http_proxy", proxy.Url().c_str(), 1);
    RunCrawl("http://site.invalid/");
    unsetenv("http_proxy");
    EXPECT_EQ(IndexLines(), (std::vector<std::string>{"http://site.invalid/", "http://site.invalid/next"}));
    EXPECT_EQ(proxy.RequestCount("http://site.invalid/next"), 1);
}

TEST_F(CrawlTest, BodiesAndNotFoundMarker)
{
    TestHttpServer server;
    struct Case
    {
        const char* path;
        TestHttpResponse response;
        bool stored;
    } cases[] = {
        {"/empty", TestHttpResponse::Page(""), true},
        {"/exact", TestHttpResponse::Page(std::string(1024, 'x')), true},
        {"/long", TestHttpResponse::Page(std::string(3 * 1024 + 7, 'y')), true},
        // Small delayed pieces: a read must wait for a full buffer, or the page
        // would end at its first piece.
        {"/slow", TestHttpResponse::Page(std::string(5000, 'z')).InPieces(100, 5), true},
        {"/notfound", TestHttpResponse::Page("<title>404 not found</title>"), false},
        {"/NotFound", TestHttpResponse::Page("<title>404 Not Found</title>"), true},
        {"/inbody", TestHttpResponse::Page("<p>page not found</title> said the text</p>"), false},
        {"/status404", TestHttpResponse::Page("a body with a 404 status", 404), true},
        {"/zero", TestHttpResponse::Page(std::string("before\0not found</title>", 24)), true},
    };
    for (Case& c : cases) {
        // The body is kept before the case's response is handed to the server, for the file check
        // below.
        std::string body = c.response.body;
        server.SetResponse(c.path, c.response);
        RunCrawl(server.Url(c.path));
        EXPECT_EQ(g_nPages.load(), c.stored ? 1 : 0) << c.path;
        if (c.stored) {
            EXPECT_EQ(IndexLines(), std::vector<std::string>{server.Url(c.path)}) << c.path;
            // Building the string from c_str stops at the first zero byte, so for "/zero" only
            // "before" is expected, and the text after the zero does not count as the not-found
            // marker.
            EXPECT_EQ(PageFile(1), TextMode(body.c_str())) << c.path; // up to the first zero byte
        } else {
            EXPECT_EQ(ReadFileBytes("index.txt"), "") << c.path;
        }
    }
}

TEST_F(CrawlTest, FailedFetchesStoreNothing)
{
    TestHttpServer server;
    server.SetResponse("/closed", TestHttpResponse::Close());
    TestHttpResponse cut = TestHttpResponse::Page(std::string(4000, 'c'));
    cut.closeAfter = 1500;
    server.SetResponse("/cut", cut);
    const std::string starts[] = {
        "http://127.0.0.1:" + std::to_string(RefusingPort()) + "/",
        server.Url("/closed"),
        server.Url("/cut"),
        "https://127.0.0.1:" + std::to_string(server.Port()) + "/secure.htm",
        "ftp://127.0.0.1:" + std::to_string(server.Port()) + "/",
    };
    for (const std::string& start : starts) {
        // Set to 5 so that the check below proves the crawl reset the count to 0 rather than
        // leaving it untouched.
        g_nPages = 5;
        RunCrawl(start);
        EXPECT_EQ(g_nPages.load(), 0) << start;
        EXPECT_EQ(g_nThreads.load(), 0) << start;
        EXPECT_EQ(ReadFileBytes("index.txt"), "") << start;
        EXPECT_TRUE(g_bIdle.load());
    }
    EXPECT_EQ(server.RequestCount("/secure.htm"), 0); // an https address is never fetched
    // Only /closed and /cut reach the server; the refused port, the https start and the ftp start
    // produce no request.
    EXPECT_EQ(server.TotalRequests(), 2u);
}

TEST_F(CrawlTest, StartAddressThatCannotBeCanonicalisedChangesNothing)
{
    g_bIdle = true;
    g_nPages = 42;
    std::string spaced = "http://127.0.0.1/";
    for (int i = 0; i < 25; ++i)
        spaced += "a b"; // 92 bytes, but every space becomes %20: too long
    const std::string starts[] = {"", "   ", spaced};
    for (const std::string& start : starts) {
        RunCrawl(start);
        EXPECT_TRUE(g_bIdle.load());
        EXPECT_FALSE(g_bRunning.load());
        // The values set above survive, and no htm folder or index.txt appears: a start that is
        // rejected resets and creates nothing.
        EXPECT_EQ(g_nPages.load(), 42);
        EXPECT_FALSE(Exists("htm"));
        EXPECT_FALSE(Exists("index.txt"));
    }
}

TEST_F(CrawlTest, ThreadThatCannotStartTakesItsCountBack)
{
    TestHttpServer server;
    server.SetResponse("/", TestHttpResponse::Page("<a href=\"/a\">a</a> <a href=\"/b\">b</a>"));
    // The first worker cannot start: the crawl ends at once, not after a stall.
    SetThreadStartFailureForTesting(true);
    // The crawl must return in less than 5000 of rt::clock's units, so a worker that fails to
    // start must not leave the crawl waiting for it.
    long t0 = rt::clock();
    RunCrawl(server.Url("/"));
    SetThreadStartFailureForTesting(false);
    EXPECT_LT(rt::clock() - t0, 5000);
    EXPECT_EQ(g_nThreads.load(), 0);
    EXPECT_EQ(server.TotalRequests(), 0u);

    // The first worker starts, but the workers it would start cannot. Its page
    // is held back until starts fail, so it cannot spawn before that.
    std::atomic<bool> bStartsFail{false};
    server.SetHandler([&](const TestHttpRequest& request) {
        if (request.target != "/held")
            return TestHttpResponse::Page("x");
        // Holds the /held answer for up to 1000 × 10 ms until thread starts have been made to
        // fail.
        for (int i = 0; i < 1000 && !bStartsFail; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return TestHttpResponse::Page("<a href=\"/a\">a</a> <a href=\"/b\">b</a>");
    });
    std::thread crawl([&] { RunCrawl(server.Url("/held")); });
    // Waiting for the request means the first worker is already running when starts are made to
    // fail.
    ASSERT_TRUE(server.WaitForRequests(1, 10000));
    // Failure is switched on before the handler is let go, so the links in /held are only found
    // once new workers cannot start.
    SetThreadStartFailureForTesting(true);
    bStartsFail = true;
    t0 = rt::clock();
    crawl.join();
    SetThreadStartFailureForTesting(false);
    EXPECT_LT(rt::clock() - t0, 5000);
    // Only /held is stored; /a and /b never get a worker.
    EXPECT_EQ(g_nPages.load(), 1);
    EXPECT_EQ(g_nThreads.load(), 0);
}

TEST_F(CrawlTest, SecondCrawlStartsAfreshAndReleasesTheFirstCrawlsTexts)
{
    TestHttpServer server;
    server.SetResponse("/", TestHttpResponse::Page("<a href=\"/a\">a</a>"));
    server.SetResponse("/a", TestHttpResponse::Page("second page"));
    RunCrawl(server.Url("/"));
    ASSERT_EQ(IndexLines().size(), 2u);
    // The first crawl's workers must have ended before the second crawl starts.
    ASSERT_TRUE(WaitForWorkerThreads(10000));
    RunCrawl(server.Url("/a"));
    EXPECT_EQ(IndexLines(), std::vector<std::string>{server.Url("/a")});
    EXPECT_EQ(server.RequestCount("/a"), 2); // fetched again: the table was emptied
    EXPECT_EQ(PageFile(1), "second page");
    // The second crawl overwrites file 1 but does not delete file 2, which happens to hold the
    // same text.
    EXPECT_EQ(PageFile(2), "second page"); // the first crawl's page 2 stays
    EXPECT_EQ(g_urlTable.GetRetiredTextBlockCount(), 0u);
}

// A typed server name with a port is an http address, not one of the scheme
// "localhost:".
TEST_F(CrawlTest, TypedNameAndPortCrawlsOverHttp)
{
    TestHttpServer server;
    server.SetResponse("/x", TestHttpResponse::Page("<a href=\"/y\">y</a>"));
    server.SetResponse("/y", TestHttpResponse::Page("y"));
    std::string port = std::to_string(server.Port());
    // The address is typed without a scheme; the index shows that it was taken as http and given
    // the name and port as typed.
    RunCrawl("localhost:" + port + "/x");
    EXPECT_EQ(IndexLines(), (std::vector<std::string>{"http://localhost:" + port + "/x",
                                                      "http://localhost:" + port + "/y"}));
    EXPECT_EQ(g_nPages.load(), 2);
}

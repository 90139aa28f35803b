// Memory that runs out while one page is downloaded, stored or scanned drops
// that page and nothing else: the program stays up, no lock stays held, and
// the crawl goes on. The failure is made by this program's own operator new,
// which refuses large blocks on every thread but the test's.
#include "support/CrawlTestSupport.h"
#include "support/TestHttpServer.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

namespace {

std::atomic<size_t> g_nRefuseAbove{0}; // 0: refuse nothing
thread_local bool t_bSpared = false;   // the test's own thread runs the controller

void* Allocate(size_t n)
{
    size_t nLimit = g_nRefuseAbove.load();
    if (nLimit != 0 && n > nLimit && !t_bSpared)
        throw std::bad_alloc();
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}

// Refuses large blocks from here until the end of the scope.
struct RefuseAbove
{
    explicit RefuseAbove(size_t n)
    {
        t_bSpared = true;
        g_nRefuseAbove = n;
    }
    ~RefuseAbove() { g_nRefuseAbove = 0; }
};

} // namespace

void* operator new(size_t n) { return Allocate(n); }
void* operator new[](size_t n) { return Allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

TEST_F(CrawlTest, PagesThatFindNoMemoryAreDroppedAndTheCrawlGoesOn)
{
    TestHttpServer server;
    server.SetRecording(false);
    std::string links;
    for (int i = 0; i < 3; ++i) {
        std::string path = "/small/" + std::to_string(i);
        server.SetResponse(path, TestHttpResponse::Page("small " + std::to_string(i)));
        links += "<a href=\"" + path + "\">s</a>\n";
    }
    // Its text cannot grow past 1 MiB.
    server.SetResponse("/big", TestHttpResponse::Endless());
    // It fits, but its file form (a CR before every LF) does not.
    server.SetResponse("/lines", TestHttpResponse::Page(std::string(600 * 1024, '\n')));
    links += "<a href=\"/big\">b</a> <a href=\"/lines\">l</a>\n";
    server.SetResponse("/", TestHttpResponse::Page(links));

    {
        RefuseAbove refuse(1024 * 1024);
        RunCrawl(server.Url("/"));
    }
    EXPECT_EQ(g_nPages.load(), 4);
    std::vector<std::string> lines = IndexLines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], server.Url("/"));
    for (size_t i = 1; i < lines.size(); ++i)
        EXPECT_NE(lines[i].find("/small/"), std::string::npos) << lines[i];
    EXPECT_EQ(server.RequestCount("/big"), 1);
    EXPECT_EQ(server.RequestCount("/lines"), 1);

    // Nothing was left locked: the same crawl runs again, unhindered.
    RunCrawl(server.Url("/"));
    EXPECT_EQ(g_nPages.load(), 5); // /lines too now; /big goes on to the size bound
}

// The HTTP client's own buffer for bytes that arrive ahead of a read is filled
// from inside the HTTP library: a failure there fails the transfer and does not
// unwind through the library.
TEST_F(CrawlTest, MemoryFailureInsideTheHttpLibraryDropsThePage)
{
    TestHttpServer server;
    server.SetRecording(false);
    server.SetResponse("/stream", TestHttpResponse::Endless(4096));
    server.SetResponse("/fine", TestHttpResponse::Page("fine"));
    {
        RefuseAbove refuse(8 * 1024);
        RunCrawl(server.Url("/stream"));
        EXPECT_EQ(g_nPages.load(), 0);
    }
    RunCrawl(server.Url("/fine"));
    EXPECT_EQ(g_nPages.load(), 1);
}

// Memory that runs out while one page is downloaded, stored or scanned drops
// that page and nothing else: the program stays up, no lock stays held, and
// the crawl goes on. The failure is made by this program's own operator new,
// which refuses large blocks on every thread but the test's.
#include "support/CrawlTestSupport.h"
#include "support/TestHttpServer.h"
#include "platform/files/TextFile.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

namespace {

std::atomic<size_t> g_nRefuseAbove{0}; // 0: refuse nothing
thread_local bool t_bSpared = false;   // the test's own thread runs the controller
thread_local bool t_bRefuseAll = false; // refuse every block on this thread

void* Allocate(size_t n)
{
    size_t nLimit = g_nRefuseAbove.load();
    if ((nLimit != 0 && n > nLimit && !t_bSpared) || t_bRefuseAll)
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
    // Its text fits, but a whole copy in file form (a CR before every LF)
    // would not: the store writes it piece by piece instead.
    const std::string lines(512 * 1024, '\n');
    server.SetResponse("/lines", TestHttpResponse::Page(lines));
    links += "<a href=\"/big\">b</a> <a href=\"/lines\">l</a>\n";
    server.SetResponse("/", TestHttpResponse::Page(links));

    {
        RefuseAbove refuse(1024 * 1024);
        RunCrawl(server.Url("/"));
    }
    EXPECT_EQ(g_nPages.load(), 5);
    std::vector<std::string> index = IndexLines();
    ASSERT_EQ(index.size(), 5u);
    EXPECT_EQ(index[0], server.Url("/"));
    for (size_t k = 1; k < index.size(); ++k) {
        if (index[k] == server.Url("/lines"))
            EXPECT_TRUE(PageFile(static_cast<int>(k + 1)) == rt::TextModeBytes(lines.data(), lines.size()));
        else
            EXPECT_NE(index[k].find("/small/"), std::string::npos) << index[k];
    }
    EXPECT_EQ(server.RequestCount("/big"), 1);
    EXPECT_EQ(server.RequestCount("/lines"), 1);

    // Nothing was left locked: the same crawl runs again, unhindered.
    RunCrawl(server.Url("/"));
    EXPECT_EQ(g_nPages.load(), 5); // /big goes on to the size bound, and is dropped there
}

// The controller finds no memory for the start address: no crawl starts, and
// the state is as it was.
TEST_F(CrawlTest, NoMemoryForTheStartAddressStartsNoCrawl)
{
    TestHttpServer server;
    server.SetResponse("/", TestHttpResponse::Page("one"));
    RunCrawl(server.Url("/"));
    ASSERT_EQ(g_nPages.load(), 1);
    g_bIdle = true;

    const std::string url = server.Url("/");
    t_bRefuseAll = true;
    RunCrawl(url);
    t_bRefuseAll = false;
    EXPECT_TRUE(g_bIdle.load());
    EXPECT_FALSE(g_bRunning.load());
    EXPECT_EQ(g_nPages.load(), 1);
    EXPECT_EQ(g_nThreads.load(), 0);
    EXPECT_EQ(server.TotalRequests(), 1u);
    EXPECT_EQ(IndexLines(), std::vector<std::string>{url}); // not opened again

    // Nothing was left locked.
    RunCrawl(url);
    EXPECT_EQ(g_nPages.load(), 1);
    EXPECT_EQ(server.TotalRequests(), 2u);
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

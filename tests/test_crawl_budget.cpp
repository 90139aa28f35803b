// The page memory budget in whole crawls: it charges the bytes of a text, not
// its room; pages past it are dropped, and what a page held is given back for
// the pages after it. The budget of this test program is lowered to 16 MiB
// through a control-group limit of 64 MiB that a fixture folder makes up.
#include "engine/PageMemory.h"
#include "platform/system/ProcessMemoryLimit.h"
#include "support/CrawlTestSupport.h"
#include "support/TestHttpServer.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

const int64_t MiB = 1024 * 1024;
const int64_t SMALL_BUDGET = 16 * MiB;
const size_t LARGE_PAGE = 3 * MiB; // held in 4 MiB of room, or at least 3 MB

// Fixes the budget of this process at a quarter of a 64 MiB group limit. The
// budget is read once, at its first use, so the fixture folder is needed only
// for that moment.
int64_t UseSmallBudget()
{
    static const int64_t nBudget = [] {
        char tmpl[] = "/tmp/quorvex-budget-XXXXXX";
        std::filesystem::path root = mkdtemp(tmpl);
        std::filesystem::create_directories(root / "proc/self");
        std::filesystem::create_directories(root / "sys/fs/cgroup/crawl");
        std::ofstream(root / "proc/self/cgroup") << "0::/crawl\n";
        std::ofstream(root / "sys/fs/cgroup/crawl/memory.max") << 64 * MiB << "\n";
        rt::SetSystemFilesRootForTesting(root.string());
        int64_t n = PageMemoryBudget();
        rt::SetSystemFilesRootForTesting("");
        std::filesystem::remove_all(root);
        return n;
    }();
    return nBudget;
}

// The size of the file of a page that TestHttpResponse::Large makes: its text
// with a CR before every LF.
size_t FileSizeOf(const TestHttpResponse& large)
{
    size_t nLines = std::count(large.endless.begin(), large.endless.end(), '\n');
    return (large.endless.size() + nLines) * large.endlessTimes;
}

} // namespace

// Crawl after crawl of large pages: each stores its page, so each page gave
// its part of the budget back. Held for good, the parts would pass the budget
// by the fourth crawl.
TEST_F(CrawlTest, EveryPageGivesItsBudgetBackForTheCrawlsAfterIt)
{
    ASSERT_EQ(UseSmallBudget(), SMALL_BUDGET);
    TestHttpServer server;
    server.SetResponse("/", TestHttpResponse::Page("<a href=\"/large\">large</a>"));
    const TestHttpResponse large = TestHttpResponse::Large(LARGE_PAGE);
    server.SetResponse("/large", large);
    for (int nCrawl = 1; nCrawl <= 8; ++nCrawl) {
        RunCrawl(server.Url("/"));
        ASSERT_EQ(g_nPages.load(), 2) << "crawl " << nCrawl;
        EXPECT_EQ(PageFile(2).size(), FileSizeOf(large)) << "crawl " << nCrawl;
        ASSERT_TRUE(WaitForWorkerThreads(10000));
    }
}

// Eight large pages at once, each held back by its server for 3 seconds
// after its first 3 MB: together more than the budget holds. The workers whose
// pages would pass it drop them, while the others wait; the pages kept are
// whole.
TEST_F(CrawlTest, PagesThatWouldPassTheBudgetAreDropped)
{
    ASSERT_EQ(UseSmallBudget(), SMALL_BUDGET);
    const int LARGE_PAGES = 8;
    TestHttpServer server;
    server.SetRecording(false);
    std::string links;
    for (int i = 0; i < LARGE_PAGES; ++i)
        links += "<a href=\"/large/" + std::to_string(i) + "\">large</a>\n";
    server.SetResponse("/", TestHttpResponse::Page(links));
    const std::string text(LARGE_PAGE, 'x');
    TestHttpResponse held = TestHttpResponse::Page(text + "end");
    held.pieces = {{LARGE_PAGE, 0}, {3, 3000}};
    server.SetHandler([&](const TestHttpRequest&) { return held; });

    RunCrawl(server.Url("/"));
    EXPECT_EQ(server.TotalRequests(), 1u + LARGE_PAGES);
    // At most a budget's worth of 3 MB texts was held at once.
    const int nLarge = g_nPages.load() - 1;
    EXPECT_GE(nLarge, 1);
    EXPECT_LE(nLarge, SMALL_BUDGET / static_cast<int64_t>(LARGE_PAGE));
    for (int k = 2; k <= g_nPages.load(); ++k)
        EXPECT_EQ(PageFile(k), text + "end") << "page " << k;
}

// A text's room doubles as it grows: a page of 5 MB sits in 8 MiB. The budget
// charges the bytes (and, while the text moves to a larger block, the copy),
// so a page whose bytes fit what is left of the budget is stored even where
// its room would not fit; a page whose bytes do not fit is dropped.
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
    ASSERT_EQ(UseSmallBudget(), SMALL_BUDGET);
    TestHttpServer server;
    server.SetRecording(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nPage);
        SCOPED_TRACE(c.bLength);
        const std::string page(c.nPage, 'x');
        TestHttpResponse response = TestHttpResponse::Page(page);
        response.contentLength = c.bLength;
        server.SetResponse("/", response);
        ASSERT_GT(UseSmallBudget(), c.nLeft);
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
    const int64_t nBudget = UseSmallBudget() / nStep * nStep;
    CPageMemoryHold a, b;
    ASSERT_TRUE(a.SetSize(nBudget - nStep));
    EXPECT_FALSE(b.SetSize(2 * nStep));
    ASSERT_TRUE(a.SetSize(nStep));
    EXPECT_TRUE(b.SetSize(nBudget - nStep));
    EXPECT_FALSE(a.SetSize(2 * nStep));
}

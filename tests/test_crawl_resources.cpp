// Crawls on a machine short of resources: a disk that fills up for a while, a
// file-size limit, few open files. The program stays up, "index.txt" holds
// whole lines only, and line k's page file is page k or is empty.
#include "platform/files/FolderLock.h"
#include "platform/files/TextFile.h"
#include "support/CrawlTestSupport.h"
#include "support/LoopbackName.h"
#include "support/SoftLimit.h"
#include "support/TestDisk.h"
#include "support/TestHttpServer.h"
#include "support/Unprivileged.h"

#include <sys/stat.h>

#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>

namespace {

// A site of nPages pages under /p/, all linked from "/". Page i is a few lines
// of text, nBytes in all, that name it; every fifth page is bigger. Each page
// is answered after nDelayMs.
std::map<std::string, std::string> ServeSite(TestHttpServer& server, int nPages, size_t nBytes, int nDelayMs = 0)
{
    std::map<std::string, std::string> pages;
    std::string links;
    for (int i = 0; i < nPages; ++i) {
        std::string path = "/p/" + std::to_string(i);
        std::string body = "<p>page " + std::to_string(i) + "</p>\n";
        size_t nSize = i % 5 == 4 ? nBytes * 40 : nBytes;
        while (body.size() < nSize)
            body += "<p>filler of page " + std::to_string(i) + "</p>\n";
        TestHttpResponse response = TestHttpResponse::Page(body);
        response.delayMs = nDelayMs;
        server.SetResponse(path, response);
        pages[server.Url(path)] = body;
        links += "<a href=\"" + path + "\">p</a>\n";
    }
    server.SetResponse("/", TestHttpResponse::Page(links));
    pages[server.Url("/")] = links;
    return pages;
}

// Every line of "index.txt" is whole, names a page of the site once, and its
// page file holds that page or nothing. Returns the number of lines.
size_t CheckIndexAndFiles(const std::map<std::string, std::string>& pages)
{
    std::vector<std::string> lines = IndexLines(); // fails on a line without its end
    std::set<std::string> seen;
    for (size_t k = 1; k <= lines.size(); ++k) {
        const std::string& url = lines[k - 1];
        auto it = pages.find(url);
        if (it == pages.end()) {
            ADD_FAILURE() << "line " << k << " is no address of the site: " << url;
            continue;
        }
        EXPECT_TRUE(seen.insert(url).second) << "line " << k << " repeats " << url;
        std::string file = PageFile(static_cast<int>(k));
        EXPECT_TRUE(file.empty() || file == rt::TextModeBytes(it->second.data(), it->second.size()))
            << "file " << k << " is not the page of its line " << url;
    }
    return lines.size();
}

} // namespace

TEST_F(CrawlTest, DiskFullSpellKeepsIndexLinesWholeAndInStepWithTheFiles)
{
    TestHttpServer server;
    server.SetRecording(false);
    auto pages = ServeSite(server, 300, 1000);

    // Room for about twenty pages, then a spell of 100 refused writes.
    g_nTestDiskSpace = 30000;
    g_nTestDiskRefusals = 100;
    rt::SetWriteLimitForTesting(TestDiskBytesThatFit);
    RunCrawl(server.Url("/"));
    rt::SetWriteLimitForTesting(nullptr);

    EXPECT_EQ(g_nPages.load(), 301);
    size_t nLines = CheckIndexAndFiles(pages);
    EXPECT_GT(nLines, 0u);
    // The index stopped at its failure; the page files went on after the spell.
    EXPECT_LT(nLines, 250u);
    int nStoredLater = 0;
    for (int k = static_cast<int>(nLines) + 1; k <= 301; ++k)
        nStoredLater += !PageFile(k).empty();
    EXPECT_GT(nStoredLater, 0);

    // The next crawl opens the index afresh and writes all its lines.
    RunCrawl(server.Url("/"));
    EXPECT_EQ(CheckIndexAndFiles(pages), 301u);
}

TEST_F(CrawlTest, FileSizeLimitsLoseFilesAndLinesButNotTheProgram)
{
    TestHttpServer server;
    server.SetRecording(false);
    auto pages = ServeSite(server, 300, 3000); // 3 KB pages, every fifth 120 KB

    for (rlim_t nLimit : {rlim_t(100 * 1024), rlim_t(4 * 1024)}) {
        SCOPED_TRACE("file-size limit " + std::to_string(nLimit));
        size_t nLines;
        {
            SoftLimit limit(RLIMIT_FSIZE, nLimit);
            ASSERT_TRUE(limit.IsSet());
            RunCrawl(server.Url("/"));
            nLines = CheckIndexAndFiles(pages);
        }
        EXPECT_EQ(g_nPages.load(), 301);
        // 301 lines take about 9 KB: the index reaches only the smaller limit.
        if (nLimit < 9000)
            EXPECT_LT(nLines, 301u);
        else
            EXPECT_EQ(nLines, 301u);
        EXPECT_GT(nLines, 0u);
        // The big pages' files are empty, the small ones whole.
        int nEmpty = 0;
        for (int k = 1; k <= 301; ++k)
            nEmpty += PageFile(k).empty();
        EXPECT_GE(nEmpty, 60);
        EXPECT_LT(nEmpty, 301);
    }
}

// 200 workers hold more descriptors than a soft limit of 500 allows: the crawl
// raises it to the hard limit and stores every page.
TEST_F(CrawlTest, LowOpenFileLimitIsRaisedAndEveryPageStored)
{
    TestHttpServer server;
    server.SetRecording(false);
    std::string links;
    server.SetHandler([](const TestHttpRequest& request) {
        return TestHttpResponse::Page("page " + request.target).InPieces(64, 20);
    });
    for (int i = 0; i < 1000; ++i)
        links += "<a href=\"/p/" + std::to_string(i) + "\">p</a>\n";
    server.SetResponse("/", TestHttpResponse::Page(links));

    SoftLimit limit(RLIMIT_NOFILE, 500);
    ASSERT_TRUE(limit.IsSet());
    if (limit.Hard() != RLIM_INFINITY && limit.Hard() < 2000)
        GTEST_SKIP() << "the hard limit on open files is " << limit.Hard();
    RunCrawl(server.Url("/"));
    EXPECT_EQ(g_nPages.load(), 1001);
    EXPECT_EQ(IndexLines().size(), 1001u);
}

// "index.txt" of an earlier crawl, made read-only. It is replaced by name; where
// the folder is read-only too, so that it would keep naming page files of the
// earlier crawl while the new one overwrote them, no crawl starts. An index
// that cannot be made in a read-only folder where none is leaves nothing
// behind to mislead, and the crawl runs. The start address is of https, so
// its worker drops it without any traffic and the crawl ends at once.
TEST_F(CrawlTest, ReadOnlyIndexOfAnEarlierCrawlIsReplacedOrNoCrawlStarts)
{
    struct
    {
        const char* name;
        bool bFolderWritable;
        bool bOldIndex;
        bool bCrawls;
        const char* index; // after the crawl; null: none
    } cases[] = {
        {"writable folder", true, true, true, ""},
        {"read-only folder", false, true, false, "http://old/1\r\nhttp://old/2\r\n"},
        {"read-only folder, no index", false, false, true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        chmod(".", 0755);
        unlink("index.txt");
        if (c.bOldIndex) {
            { std::ofstream("index.txt") << "http://old/1\r\nhttp://old/2\r\n"; }
            ASSERT_EQ(chmod("index.txt", 0444), 0);
        }
        ASSERT_EQ(chmod(".", c.bFolderWritable ? 0755 : 0555), 0);
        g_nPages = 42;
        g_bIdle = true;

        int nStatus = RunUnprivileged([] {
            RunCrawl("https://127.0.0.1/");
            bool bStateAsBefore = g_nPages == 42 && g_bIdle && !g_bRunning;
            bool bEndedCrawl = g_nPages == 0 && g_bIdle && !g_bRunning && WaitForWorkerThreads(10000);
            return bStateAsBefore ? 1 : bEndedCrawl ? 2 : 3;
        });
        chmod(".", 0755);
        EXPECT_EQ(nStatus, c.bCrawls ? 2 : 1);
        struct stat st;
        if (c.index)
            EXPECT_EQ(ReadFileBytes("index.txt"), c.index);
        else
            EXPECT_NE(stat("index.txt", &st), 0);
    }
}

namespace {

// The site's pages under another name of their server: "127.0.0.1" in each
// address replaced by strHost.
std::map<std::string, std::string> UnderHostName(const std::map<std::string, std::string>& pages,
                                                 const std::string& strHost)
{
    std::map<std::string, std::string> renamed;
    for (const auto& page : pages) {
        std::string url = page.first;
        url.replace(url.find("127.0.0.1"), 9, strHost);
        renamed[url] = page.second;
    }
    return renamed;
}

// Under a hard limit of 256 open files, 200 workers cannot all have their
// descriptors (a connection and the HTTP library's wake-up pair each) at once,
// and the store step needs one for each page file. A worker that finds none
// waits for one while others end: every page of a 1,001-page site is stored,
// and every line has its page file. The crawl runs in a process of its own
// under the limit; this process serves the site. Addressed by a host name, a
// page also needs descriptors for its name lookup; one that finds none waits
// as well, rather than counting the name as unknown.
void CrawlUnderFewOpenFiles(const std::string& strHost)
{
    TestHttpServer server;
    server.SetRecording(false);
    auto pages = UnderHostName(ServeSite(server, 1000, 2000, 100), strHost); // 200 workers in flight

    std::string url = UnderHostName({{server.Url("/"), ""}}, strHost).begin()->first;
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        execl(QV_CRAWL_LIMIT_PROBE, QV_CRAWL_LIMIT_PROBE, url.c_str(), "256", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    EXPECT_EQ(CheckIndexAndFiles(pages), 1001u);
    int nEmpty = 0;
    for (int k = 1; k <= 1001; ++k)
        nEmpty += PageFile(k).empty();
    EXPECT_EQ(nEmpty, 0);
}

} // namespace

TEST_F(CrawlTest, HardLimitOfFewOpenFilesStoresEveryPage)
{
    CrawlUnderFewOpenFiles("127.0.0.1");
}

TEST_F(CrawlTest, HardLimitOfFewOpenFilesStoresEveryPageByHostName)
{
    std::string strHost = LoopbackHostName();
    if (strHost.empty())
        GTEST_SKIP() << "this machine's host name is not a name for 127.0.0.1 alone";
    CrawlUnderFewOpenFiles(strHost);
}

// A crawl holds its working folder until its end. A start that finds the
// folder held, by a crawl of another process, starts no crawl and changes
// nothing: no request, no "htm", the index and the counters as they were.
TEST_F(CrawlTest, StartInAFolderHeldElsewhereStartsNoCrawl)
{
    TestHttpServer server;
    server.SetResponse("/", TestHttpResponse::Page("<p>start</p>"));
    { std::ofstream("index.txt") << "http://old/1\r\n"; }
    g_nPages = 42;
    g_bIdle = true;
    {
        rt::FolderLock other;
        ASSERT_TRUE(other.TryLock("."));
        RunCrawl(server.Url("/"));
        EXPECT_EQ(g_nPages.load(), 42);
        EXPECT_TRUE(g_bIdle.load());
        EXPECT_FALSE(g_bRunning.load());
        EXPECT_EQ(server.TotalRequests(), 0u);
        struct stat st;
        EXPECT_NE(stat("htm", &st), 0);
        EXPECT_EQ(ReadFileBytes("index.txt"), "http://old/1\r\n");
    }
    // Once the other has let go, the folder is free, and so again after this
    // crawl has ended.
    RunCrawl(server.Url("/"));
    EXPECT_EQ(g_nPages.load(), 1);
    EXPECT_EQ(IndexLines(), std::vector<std::string>{server.Url("/")});
    rt::FolderLock after;
    EXPECT_TRUE(after.TryLock("."));
}

// Two copies of the program started at once in one folder: one crawls, the
// other finds the folder held and starts none. The index is that one crawl's,
// each line whole, naming a page once, its file holding that page.
TEST_F(CrawlTest, TwoCrawlsStartedAtOnceInOneFolderLeaveOneSoundIndex)
{
    TestHttpServer server;
    // A site of 300 pages linked from "/", each answered after a random delay
    // of its own, so that two crawls would store the pages in different orders.
    std::map<std::string, std::string> bodies; // by target
    std::string links;
    for (int i = 0; i < 300; ++i) {
        std::string path = "/p/" + std::to_string(i);
        bodies[path] = "<p>page " + std::to_string(i) + "</p>\n" + std::string(static_cast<size_t>(i) * 7, 'x');
        links += "<a href=\"" + path + "\">p</a>\n";
    }
    bodies["/"] = links;
    std::map<std::string, std::string> pages; // by address
    for (const auto& body : bodies)
        pages[server.Url(body.first)] = body.second;
    std::mutex randomMutex;
    std::mt19937 random(12345);
    server.SetHandler([&](const TestHttpRequest& request) {
        auto it = bodies.find(request.target);
        TestHttpResponse response = TestHttpResponse::Page(it == bodies.end() ? "" : it->second);
        std::lock_guard<std::mutex> lock(randomMutex);
        response.delayMs = static_cast<int>(random() % 40);
        return response;
    });

    std::string url = server.Url("/");
    pid_t pids[2];
    for (pid_t& pid : pids) {
        pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            execl(QV_CRAWL_LIMIT_PROBE, QV_CRAWL_LIMIT_PROBE, url.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    for (pid_t pid : pids) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }

    EXPECT_EQ(server.RequestCount("/"), 1); // one crawl ran
    EXPECT_EQ(CheckIndexAndFiles(pages), 301u);
    for (int k = 1; k <= 301; ++k)
        EXPECT_FALSE(PageFile(k).empty()) << "page " << k;
}

#include "engine/CrawlState.h"
#include "engine/PageStore.h"
#include "platform/files/Directory.h"
#include "platform/text/CString.h"
#include "platform/threads/WinThread.h"
#include "support/CrawlFiles.h"
#include "support/TempWorkDir.h"
#include "support/Unprivileged.h"

#include "support/StoreFixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <vector>

class PageStoreTest : public StoreFixture
{
};

TEST(PageFileName, LastFiveDigits)
{
    struct
    {
        int n;
        const char* name;
    } cases[] = {{1, "htm/00001.htm"}, {12345, "htm/12345.htm"}, {99999, "htm/99999.htm"},
                 {100000, "htm/00000.htm"}, {0, "htm/00000.htm"}};
    for (const auto& c : cases) {
        char buf[20];
        memset(buf, 'x', sizeof buf);
        MakePageFileName(c.n, buf);
        EXPECT_STREQ(buf, c.name);
        EXPECT_EQ(strlen(buf), 13u);
    }
}

TEST_F(PageStoreTest, TextModeContentAndIndexLine)
{
    StorePage("http://a/", CString("a\nb"), kCrawl);
    StorePage("http://a/crlf", CString("x\r\ny"), kCrawl);
    StorePage("http://a/\xE9t\xE9", CString("before\0after", 12), kCrawl);
    StorePage("http://a/empty", CString(), kCrawl);
    EXPECT_EQ(ReadFileBytes("htm/00001.htm"), "a\r\nb");
    EXPECT_EQ(ReadFileBytes("htm/00002.htm"), "x\r\r\ny");
    EXPECT_EQ(ReadFileBytes("htm/00003.htm"), "before");
    EXPECT_TRUE(Exists("htm/00004.htm"));
    EXPECT_EQ(ReadFileBytes("htm/00004.htm"), "");
    std::vector<std::string> expected = {"http://a/", "http://a/crlf", "http://a/\xE9t\xE9", "http://a/empty"};
    EXPECT_EQ(IndexLines(), expected);
    EXPECT_EQ(g_nPages.load(), 4);
    EXPECT_TRUE(g_bRunning.load());
}

TEST_F(PageStoreTest, NumberAboveLimitStopsAndWritesNothing)
{
    StorePage("http://a/1", CString("page one"), kCrawl);
    g_nPages = MAX_PAGES - 1;
    StorePage("http://a/100000", CString("last"), kCrawl);
    EXPECT_TRUE(g_bRunning.load());
    StorePage("http://a/100001", CString("over"), kCrawl);
    EXPECT_FALSE(g_bRunning.load());
    EXPECT_EQ(g_nPages.load(), 100001);
    StorePage("http://a/100002", CString("over again"), kCrawl);
    EXPECT_EQ(g_nPages.load(), 100002);
    EXPECT_EQ(ReadFileBytes("htm/00001.htm"), "page one");
    EXPECT_EQ(ReadFileBytes("htm/00000.htm"), "last");
    EXPECT_FALSE(Exists("htm/00002.htm"));
    std::vector<std::string> expected = {"http://a/1", "http://a/100000"};
    EXPECT_EQ(IndexLines(), expected);
}

TEST_F(PageStoreTest, WorkerOfAnEndedCrawlChangesNothing)
{
    StorePage("http://a/1", CString("page one"), kCrawl);
    StorePage("http://old/x", CString("stale"), kCrawl - 1);
    g_nPages = MAX_PAGES; // not even the limit stops the live crawl for a stale worker
    StorePage("http://old/y", CString("stale"), kCrawl - 1);
    EXPECT_EQ(g_nPages.load(), MAX_PAGES);
    EXPECT_TRUE(g_bRunning.load());
    EXPECT_FALSE(Exists("htm/00002.htm"));
    EXPECT_EQ(IndexLines(), std::vector<std::string>{"http://a/1"});
}

TEST_F(PageStoreTest, MissingFolderStillWritesIndex)
{
    rmdir("htm");
    StorePage("http://a/", CString("x"), kCrawl);
    EXPECT_FALSE(Exists("htm/00001.htm"));
    EXPECT_EQ(IndexLines(), std::vector<std::string>{"http://a/"});
}

namespace {

const int kThreads = 32;
const int kPagesEach = 40;
std::atomic<int> g_done{0};

UINT StoreManyProc(LPVOID p)
{
    int t = static_cast<int>(reinterpret_cast<intptr_t>(p));
    for (int i = 0; i < kPagesEach; ++i) {
        std::string url = "http://t" + std::to_string(t) + "/" + std::to_string(i);
        // The page names its own address, so file k can be matched with line k.
        StorePage(url.c_str(), CString((url + "\nbody").c_str()), StoreFixture::kCrawl);
    }
    ++g_done;
    return 0;
}

} // namespace

TEST_F(PageStoreTest, ConcurrentStoresKeepLinesAndFilesInStep)
{
    g_done = 0;
    for (int t = 0; t < kThreads; ++t)
        ASSERT_TRUE(AfxBeginThread(StoreManyProc, reinterpret_cast<LPVOID>(static_cast<intptr_t>(t))));
    for (int i = 0; i < 20000 && g_done < kThreads; ++i)
        Sleep(1);
    ASSERT_EQ(g_done.load(), kThreads);
    std::vector<std::string> lines = IndexLines();
    ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kPagesEach));
    for (size_t k = 1; k <= lines.size(); ++k) {
        char name[20];
        MakePageFileName(static_cast<int>(k), name);
        EXPECT_EQ(ReadFileBytes(name), lines[k - 1] + "\r\nbody") << "page " << k;
    }
}

// A crawl in a folder that an earlier crawl left with read-only files. A page
// file that cannot be opened is replaced by name; where even that cannot be
// done (the folder is read-only too), the index gets no line that would name
// it, nor any later line, so that line k still is page k.
TEST_F(PageStoreTest, ReadOnlyPageFileOfAnEarlierCrawlNeverStandsForANewPage)
{
    struct
    {
        const char* name;
        bool bFolderWritable;
        std::vector<std::string> lines;
        std::vector<std::string> files; // of pages 1, 2 and 3
    } cases[] = {
        {"writable folder", true, {"http://new/1", "http://new/2", "http://new/3"}, {"one", "two", "three"}},
        // Page 3's file cannot be created: the index has stopped before it anyway.
        {"read-only folder", false, {"http://new/1"}, {"one", "old two", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_indexFile.close();
        g_indexFile.open("index.txt", rt::ofstream::out);
        g_nPages = 0;
        unlink("htm/00003.htm");
        { std::ofstream("htm/00001.htm") << "old one"; }
        chmod("htm/00002.htm", 0644);
        { std::ofstream("htm/00002.htm") << "old two"; }
        ASSERT_EQ(chmod("htm/00002.htm", 0444), 0);
        ASSERT_EQ(chmod("htm", c.bFolderWritable ? 0755 : 0555), 0);

        int nStatus = RunUnprivileged([] {
            StorePage("http://new/1", CString("one"), kCrawl);
            StorePage("http://new/2", CString("two"), kCrawl);
            StorePage("http://new/3", CString("three"), kCrawl);
            return g_nPages.load() == 3 ? 0 : 1;
        });
        chmod("htm", 0755);
        EXPECT_EQ(nStatus, 0);
        g_indexFile.close();
        EXPECT_EQ(IndexLines(), c.lines);
        for (int k = 1; k <= 3; ++k)
            EXPECT_EQ(PageFile(k), c.files[k - 1]) << "page " << k;
    }
}

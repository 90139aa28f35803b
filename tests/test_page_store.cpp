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

#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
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

namespace {

// The lines of "index.txt" that name no regular file: none may.
int LinesWithoutTheirFiles()
{
    int nBad = 0;
    std::vector<std::string> lines = IndexLines();
    for (size_t k = 1; k <= lines.size(); ++k) {
        char name[20];
        MakePageFileName(static_cast<int>(k), name);
        struct stat st;
        if (stat(name, &st) != 0 || !S_ISREG(st.st_mode)) {
            ADD_FAILURE() << "line " << k << " names " << name << ", which is no file";
            ++nBad;
        }
    }
    return nBad;
}

// Stores pages 1 to nPages, then checks in the same process that every line
// names its file and that there are nLines of them: the code of a child's
// exit (0: as expected).
int StoreAndCheck(int nPages, size_t nLines)
{
    alarm(60); // a store that waits for ever ends the child
    for (int k = 1; k <= nPages; ++k) {
        std::string url = "http://new/" + std::to_string(k);
        StorePage(url.c_str(), CString(("page " + std::to_string(k)).c_str()), StoreFixture::kCrawl);
    }
    g_indexFile.close();
    size_t nFound = IndexLines().size();
    if (nFound != nLines)
        fprintf(stderr, "%zu lines, not %zu\n", nFound, nLines);
    return (g_nPages == nPages ? 0 : 1) | (nFound == nLines ? 0 : 2) | (LinesWithoutTheirFiles() == 0 ? 0 : 4);
}

// Runs fn in a child of its own with a small file system of nInodes inodes
// (its root folder included) mounted on "htm", which only the child sees.
// The child's exit code; 125 when such a file system cannot be had.
int RunWithFewInodesInHtm(int nInodes, const std::function<int()>& fn)
{
    pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        std::string options = "size=1m,nr_inodes=" + std::to_string(nInodes);
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", "htm", "tmpfs", 0, options.c_str()) != 0)
            _exit(125);
        _exit(fn());
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace

// A page whose file cannot be made at all gets no line, and the index stops
// for the crawl, as after a failed write: no line names a file that is not
// there or is no file. Earlier pages keep their lines.
TEST_F(PageStoreTest, PageFileThatCannotBeMadeGetsNoLine)
{
    enum Setting { NO_FOLDER, DANGLING_LINK, FOLDER_AS_PAGE_3, FIFO_AS_PAGE_3, READ_ONLY_FOLDER, NO_INODES };
    struct
    {
        const char* name;
        Setting setting;
        size_t nLines; // of 5 pages
    } cases[] = {
        {"htm missing", NO_FOLDER, 0},
        {"htm a dangling symbolic link", DANGLING_LINK, 0},
        {"htm/00003.htm a folder", FOLDER_AS_PAGE_3, 2},
        // Without a reader: an open that waited for one would never end.
        {"htm/00003.htm a FIFO", FIFO_AS_PAGE_3, 2},
        // An earlier crawl left two files; the folder was then made read-only.
        {"read-only htm, a larger second crawl", READ_ONLY_FOLDER, 2},
        // Room for the folder and two files.
        {"no inode left after two files", NO_INODES, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_indexFile.close();
        ASSERT_EQ(system("rm -rf index.txt htm"), 0);
        g_indexFile.open("index.txt", rt::ofstream::out);
        g_nPages = 0;
        int nStatus = 0;
        switch (c.setting) {
        case NO_FOLDER:
            nStatus = RunUnprivileged([&] { return StoreAndCheck(5, c.nLines); });
            break;
        case DANGLING_LINK:
            ASSERT_EQ(symlink("nowhere", "htm"), 0);
            nStatus = RunUnprivileged([&] { return StoreAndCheck(5, c.nLines); });
            break;
        case FOLDER_AS_PAGE_3:
            ASSERT_EQ(mkdir("htm", 0755), 0);
            ASSERT_EQ(mkdir("htm/00003.htm", 0755), 0);
            nStatus = RunUnprivileged([&] { return StoreAndCheck(5, c.nLines); });
            break;
        case FIFO_AS_PAGE_3:
            ASSERT_EQ(mkdir("htm", 0755), 0);
            ASSERT_EQ(mkfifo("htm/00003.htm", 0666), 0);
            nStatus = RunUnprivileged([&] { return StoreAndCheck(5, c.nLines); });
            break;
        case READ_ONLY_FOLDER:
            ASSERT_EQ(mkdir("htm", 0755), 0);
            { std::ofstream("htm/00001.htm") << "old one"; }
            { std::ofstream("htm/00002.htm") << "old two"; }
            GiveWorkFolderToUnprivileged();
            ASSERT_EQ(chmod("htm", 0555), 0);
            nStatus = RunUnprivileged([&] { return StoreAndCheck(5, c.nLines); });
            chmod("htm", 0755);
            break;
        case NO_INODES:
            ASSERT_EQ(mkdir("htm", 0755), 0);
            nStatus = RunWithFewInodesInHtm(3, [&] { return StoreAndCheck(5, c.nLines); });
            if (nStatus == 125) {
                std::cout << "skipped \"" << c.name << "\": no small file system can be mounted here"
                          << " (this needs root)\n";
                continue;
            }
            break;
        }
        EXPECT_EQ(nStatus, 0);
    }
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

// With no descriptor free, a page file waits for one for a while and is then
// made empty by name, which needs none: a read-only file of an earlier crawl
// is replaced then, as an open would replace it, and the page keeps its line.
TEST_F(PageStoreTest, ReadOnlyPageFileIsReplacedWhenNoDescriptorComesFree)
{
    { std::ofstream("htm/00001.htm") << "old one"; }
    ASSERT_EQ(chmod("htm/00001.htm", 0444), 0);
    int nStatus = RunUnprivileged([] {
        // Every descriptor taken, as by other workers' transfers.
        std::vector<int> taken;
        rlimit limit;
        if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
            return 10;
        limit.rlim_cur = 64;
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
            return 11;
        for (int fd; (fd = dup(0)) >= 0;)
            taken.push_back(fd);
        StorePage("http://new/1", CString("one"), kCrawl);
        for (int fd : taken)
            close(fd);
        StorePage("http://new/2", CString("two"), kCrawl);
        return 0;
    });
    EXPECT_EQ(nStatus, 0);
    g_indexFile.close();
    EXPECT_EQ(IndexLines(), (std::vector<std::string>{"http://new/1", "http://new/2"}));
    EXPECT_EQ(PageFile(1), "");
    EXPECT_EQ(PageFile(2), "two");
}

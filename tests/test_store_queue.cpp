// Pages handed to the store step while another worker holds the page lock wait
// in a queue and are stored by that worker, in the order they came, under the
// same rules as a page stored at once.
#include "engine/CrawlState.h"
#include "engine/PageStore.h"
#include "platform/files/Directory.h"
#include "platform/text/CString.h"
#include "support/CrawlFiles.h"
#include "support/SoftLimit.h"
#include "support/TempWorkDir.h"

#include "support/StoreFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

class StoreQueueTest : public StoreFixture
{
};

// While the page lock is taken, one worker waits for it as the storer and the
// pages handed over after it queue. Once the lock is free, the queue is stored
// in the order it was filled: a stale worker's page behind a live one changes
// nothing, and the number 100,001 drawn inside the batch stops the crawl and
// stores nothing, for it and for every later page.
TEST_F(StoreQueueTest, QueuedBatchKeepsOrderStaleRuleAndPageLimit)
{
    g_nPages = MAX_PAGES - 3;
    g_csPages.Lock();
    std::thread storer([] { StorePage("http://live/1", CString("one"), kCrawl); });
    for (int i = 0; i < 10000 && !PageStoreBusyForTesting(); ++i)
        usleep(1000);
    if (!PageStoreBusyForTesting()) {
        g_csPages.Unlock();
        storer.join();
        FAIL() << "the first page did not start a store";
    }

    const struct
    {
        const char* url;
        const char* text;
        uint32_t crawl;
    } pages[] = {
        {"http://old/a", "stale", kCrawl - 1},   {"http://live/2", "two\nlines", kCrawl},
        {"http://live/3", "three", kCrawl},      {"http://live/4", "over the limit", kCrawl},
        {"http://old/b", "stale", kCrawl - 1},   {"http://live/5", "over again", kCrawl},
    };
    std::vector<CString> texts;
    for (const auto& p : pages)
        texts.emplace_back(p.text);
    std::vector<std::unique_ptr<CStoreTicket>> queued;
    for (size_t i = 0; i < texts.size(); ++i)
        queued.push_back(std::make_unique<CStoreTicket>(pages[i].url, texts[i], pages[i].crawl));
    // Handing over returned at once, and nothing was stored without the lock.
    EXPECT_EQ(g_nPages.load(), MAX_PAGES - 3);
    EXPECT_EQ(ReadFileBytes("index.txt"), "");
    g_csPages.Unlock();

    // The worker whose page drew 100,001 sees the crawl stopped once its wait ends.
    queued[3]->Wait();
    EXPECT_FALSE(g_bRunning.load());
    queued.clear();
    storer.join();

    EXPECT_EQ(g_nPages.load(), MAX_PAGES + 2);
    EXPECT_EQ(IndexLines(), (std::vector<std::string>{"http://live/1", "http://live/2", "http://live/3"}));
    EXPECT_EQ(PageFile(MAX_PAGES - 2), "one");
    EXPECT_EQ(PageFile(MAX_PAGES - 1), "two\r\nlines");
    EXPECT_EQ(PageFile(MAX_PAGES), "three");
    EXPECT_FALSE(Exists("htm/00001.htm"));
    EXPECT_FALSE(Exists("htm/00002.htm"));
}

// Many workers hand pages over at once, several each before they wait, and
// scan while they wait. Every page gets one number, line k and file k belong
// to the same page, and each worker's pages keep the order in which it handed
// them over.
TEST_F(StoreQueueTest, ManyWorkersKeepNumbersLinesAndFilesInStep)
{
    const int kThreads = 64;
    const int kRounds = 10;
    const int kPagesEachRound = 4;
    std::atomic<bool> go{false};
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([t, &go] {
            while (!go)
                std::this_thread::yield();
            for (int r = 0; r < kRounds; ++r) {
                std::vector<std::string> urls;
                std::vector<CString> texts;
                for (int j = 0; j < kPagesEachRound; ++j) {
                    urls.push_back("http://t" + std::to_string(t) + "/" + std::to_string(r * kPagesEachRound + j));
                    texts.emplace_back((urls.back() + "\nbody").c_str());
                }
                std::vector<std::unique_ptr<CStoreTicket>> tickets;
                for (int j = 0; j < kPagesEachRound; ++j)
                    tickets.push_back(std::make_unique<CStoreTicket>(urls[j].c_str(), texts[j], kCrawl));
                // The link scan's place: a little work while the pages may wait.
                volatile unsigned n = 0;
                for (int k = 0; k < 2000; ++k)
                    n = n + k;
                for (auto& ticket : tickets)
                    ticket->Wait();
            }
        });
    }
    go = true;
    for (std::thread& w : workers)
        w.join();

    const int kPages = kThreads * kRounds * kPagesEachRound;
    std::vector<std::string> lines = IndexLines();
    ASSERT_EQ(lines.size(), static_cast<size_t>(kPages));
    EXPECT_EQ(g_nPages.load(), kPages);
    std::vector<int> next(kThreads, 0);
    for (size_t k = 1; k <= lines.size(); ++k) {
        const std::string& line = lines[k - 1];
        int t = std::atoi(line.c_str() + 8); // "http://tT/I"
        int i = std::atoi(line.c_str() + line.find('/', 8) + 1);
        ASSERT_TRUE(t >= 0 && t < kThreads) << line;
        EXPECT_EQ(i, next[t]++) << "line " << k;
        EXPECT_EQ(PageFile(static_cast<int>(k)), line + "\r\nbody") << "page " << k;
    }
}

// A large page is written from the worker's own text, piece by piece, with
// the same bytes as a small one; the worker's text stays its own.
TEST_F(StoreQueueTest, LargePageIsWrittenInFileForm)
{
    std::string text;
    for (int i = 0; i < 40000; ++i)
        text += "line " + std::to_string(i) + "\n";
    CString page(text.c_str());
    StorePage("http://live/large", page, kCrawl);
    EXPECT_TRUE(PageFile(1) == rt::TextModeBytes(text.data(), text.size()));
    EXPECT_TRUE(page == text.c_str());
    EXPECT_EQ(IndexLines(), std::vector<std::string>{"http://live/large"});
}

// A store step that throws still ends its turn as the storer: the next page is
// stored, not left waiting, and no line stands for another page's file.
TEST_F(StoreQueueTest, StoreThatThrowsStillEndsItsTurn)
{
    rt::SetWriteLimitForTesting([](size_t) -> size_t { throw std::runtime_error("the disk is gone"); });
    StorePage("http://live/1", CString("one"), kCrawl);
    rt::SetWriteLimitForTesting(nullptr);

    std::atomic<bool> bStored{false};
    std::thread next([&] {
        StorePage("http://live/2", CString("two"), kCrawl);
        bStored = true;
    });
    for (int i = 0; i < 1000 && !bStored; ++i)
        usleep(10000);
    if (!bStored) {
        ADD_FAILURE() << "the next store waits for a turn that never ended";
        std::abort(); // the waiting thread cannot be joined
    }
    next.join();
    EXPECT_EQ(g_nPages.load(), 2);
    EXPECT_EQ(PageFile(2), "two");
    EXPECT_EQ(IndexLines(), std::vector<std::string>{}); // the index failed with page 1
}

// A page file that cannot be opened (no descriptor comes free within the
// store's wait) is lost, and the file of that number from an earlier crawl is
// emptied rather than left to stand for this page; where there is none, an
// empty one is made.
TEST_F(StoreQueueTest, PageFileThatCannotBeOpenedLeavesNoEarlierPageBehind)
{
    { rt::ofstream old("htm/00001.htm"); old << "an earlier crawl's page"; }
    int nLowestFree = dup(0);
    ASSERT_GE(nLowestFree, 0);
    close(nLowestFree);
    {
        SoftLimit limit(RLIMIT_NOFILE, static_cast<rlim_t>(nLowestFree));
        ASSERT_TRUE(limit.IsSet());
        StorePage("http://live/1", CString("one"), kCrawl);
        StorePage("http://live/2", CString("two"), kCrawl); // no file of that number yet
    }

    EXPECT_EQ(g_nPages.load(), 2);
    EXPECT_EQ(IndexLines(), (std::vector<std::string>{"http://live/1", "http://live/2"}));
    EXPECT_EQ(PageFile(1), "");
    // Its line has its page file all the same, empty.
    EXPECT_TRUE(Exists("htm/00002.htm"));
    EXPECT_EQ(PageFile(2), "");
}

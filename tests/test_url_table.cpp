/*
 * Tests CUrlTable, which hashes each address to a chain, queues new addresses first in first out
 * for GetNextUrl, and counts repeats as hits. RemoveAll empties the table and starts a new crawl
 * with a new crawl number. Texts handed out before RemoveAll stay readable after it, and each text
 * records its crawl. The table holds 199,901 addresses; new ones past that are dropped.
 */
#include "engine/UrlTable.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// The table is large (fixed arrays), so tests make it on the heap.
std::unique_ptr<CUrlTable> NewTable() { return std::make_unique<CUrlTable>(); }

} // namespace

// Each case pins the index Hash returns. "Linkpage" and "linkpaGe" share one, which the
// case-insensitive hit test below relies on.
TEST(UrlTableHash, WorkedExamplesAndSignedBytes)
{
    auto t = NewTable();
    struct
    {
        const char* text;
        uint32_t index;
    } cases[] = {
        {"abcdefgh", 483490}, // h = 144,358,056 before the remainder
        {"abc", 26499},
        {"ABC", 17763},
        {"\xE9", 305352}, // the byte enters as -23: h = 268,435,225
        {"Linkpage", 48562},
        {"linkpaGe", 48562},
        {"linkpage", 48050},
        {"", 0},
    };
    // Streaming c.text names the failing case.
    for (const auto& c : cases)
        EXPECT_EQ(t->Hash(c.text), c.index) << c.text;
}

TEST(UrlTable, EmptyTableGivesNothing)
{
    auto t = NewTable();
    EXPECT_EQ(t->GetNextUrl(), nullptr);
    t->AddUrl("a");
    t->RemoveAll();
    EXPECT_EQ(t->GetNextUrl(), nullptr);
    // -1 after RemoveAll shows that the counts are cleared too, not only the queue.
    EXPECT_EQ(t->GetHitCount("a"), -1);
}

TEST(UrlTable, QueueIsFirstInFirstOutAcrossChains)
{
    auto t = NewTable();
    // The empty text comes back as "", so only nullptr marks an empty queue.
    const char* urls[] = {"http://z/", "http://a/", "", "http://m/x", "abc"};
    for (const char* u : urls)
        t->AddUrl(u);
    for (const char* u : urls) {
        const char* got = t->GetNextUrl();
        ASSERT_NE(got, nullptr);
        EXPECT_STREQ(got, u);
    }
    EXPECT_EQ(t->GetNextUrl(), nullptr);
}

TEST(UrlTable, SameChainCaseInsensitiveRepeatsCountAsHits)
{
    auto t = NewTable();
    t->AddUrl("Linkpage");
    // A repeat needs both the same chain (48562 for both) and equality without regard to case.
    t->AddUrl("linkpaGe"); // same chain, equal without regard to case: a repeat
    t->AddUrl("linkpage"); // another chain: a new address
    t->AddUrl("ABC");
    // These land in chains 17763 and 26499, so they are never compared.
    t->AddUrl("abc"); // equal without case, but another chain: stored too
    EXPECT_EQ(t->GetHitCount("Linkpage"), 2);
    EXPECT_EQ(t->GetHitCount("linkpage"), 1);
    EXPECT_STREQ(t->GetNextUrl(), "Linkpage");
    EXPECT_STREQ(t->GetNextUrl(), "linkpage");
    EXPECT_STREQ(t->GetNextUrl(), "ABC");
    EXPECT_STREQ(t->GetNextUrl(), "abc");
    EXPECT_EQ(t->GetNextUrl(), nullptr);
}

TEST(UrlTable, TakenAddressIsNotQueuedAgain)
{
    auto t = NewTable();
    t->AddUrl("http://a/");
    EXPECT_STREQ(t->GetNextUrl(), "http://a/");
    // An address already taken gains a hit but is not queued again.
    t->AddUrl("http://a/");
    EXPECT_EQ(t->GetNextUrl(), nullptr);
    EXPECT_EQ(t->GetHitCount("http://a/"), 2);
}

TEST(UrlTable, TextsHandedOutSurviveRemoveAll)
{
    auto t = NewTable();
    t->AddUrl("http://a/first");
    // This pointer must outlive RemoveAll, because the new crawl's texts get memory of their own.
    const char* handed = t->GetNextUrl();
    t->RemoveAll();
    t->AddUrl("http://b/second-text-that-reuses-memory");
    t->AddUrl("http://a/first");
    EXPECT_STREQ(handed, "http://a/first");
    EXPECT_STREQ(t->GetNextUrl(), "http://b/second-text-that-reuses-memory");
    const char* again = t->GetNextUrl();
    EXPECT_STREQ(again, "http://a/first");
    EXPECT_NE(again, handed); // a new text for the new crawl
    t->ReleaseRetiredTexts();
    EXPECT_STREQ(again, "http://a/first"); // the current crawl's texts are kept
}

TEST(UrlTable, HoldsExactly199901Addresses)
{
    auto t = NewTable();
    char buf[32];
    // Fills the table exactly, so the next new address is dropped and reports -1.
    for (int i = 0; i < 199901; ++i) {
        snprintf(buf, sizeof buf, "http://h/%d", i);
        t->AddUrl(buf);
    }
    EXPECT_EQ(t->GetHitCount("http://h/199900"), 1);
    t->AddUrl("http://h/new");
    // At capacity a known address keeps its count of 1.
    t->AddUrl("http://h/0"); // a known one is not counted either
    EXPECT_EQ(t->GetHitCount("http://h/new"), -1);
    EXPECT_EQ(t->GetHitCount("http://h/0"), 1);
    int n = 0;
    while (t->GetNextUrl())
        ++n;
    EXPECT_EQ(n, 199901);
    t->RemoveAll();
    t->AddUrl("http://h/new"); // emptied: room again
    EXPECT_STREQ(t->GetNextUrl(), "http://h/new");
}

TEST(UrlTable, TextsCarryTheirCrawlNumber)
{
    auto t = NewTable();
    uint32_t first = t->GetCrawl();
    t->AddUrl("http://a/");
    const char* a = t->GetNextUrl();
    t->RemoveAll();
    EXPECT_NE(t->GetCrawl(), first);
    t->AddUrl("http://a/");
    const char* b = t->GetNextUrl();
    // CrawlOfText reads the number from the text itself, so a text from before RemoveAll still
    // reports the old crawl.
    EXPECT_EQ(CUrlTable::CrawlOfText(a), first);
    EXPECT_EQ(CUrlTable::CrawlOfText(b), t->GetCrawl());
}

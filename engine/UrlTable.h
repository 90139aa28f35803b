// The crawl's URL table: a chained hash set of address texts that also is the
// visit queue, first in, first out, in the order the addresses were first added.
// It takes no lock: callers hold g_csUrls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

const uint32_t URL_HASH_MODULUS = 594523;
const int URL_BUCKET_COUNT = 600000;
const int URL_QUEUE_SIZE = 200000;
const int URL_TABLE_LIMIT = 199900;

struct UrlNode
{
    char* pszUrl;
    int32_t nHits;
    UrlNode* pNext;
};

class CUrlTable
{
public:
    CUrlTable();
    ~CUrlTable();
    CUrlTable(const CUrlTable&) = delete;
    CUrlTable& operator=(const CUrlTable&) = delete;

    uint32_t Hash(const char* pszText) const;
    // Stores the address if it is new and the table has room (at most 199,901
    // addresses); a repeat only raises its hit count.
    void AddUrl(const char* pszUrl);
    // The next queued address, or null when the queue is empty.
    const char* GetNextUrl();
    int GetHitCount(const char* pszUrl) const;
    // Releases all nodes and empties the queue. The texts handed out stay
    // readable: they are kept until ReleaseRetiredTexts.
    void RemoveAll();

    // Frees the texts of the crawls emptied by RemoveAll. Only call it once no
    // worker that was handed one of them can still run.
    void ReleaseRetiredTexts();
    size_t GetRetiredTextBlockCount() const { return m_retiredBlocks.size(); }

    // The crawl number of the current contents; RemoveAll starts a new one.
    uint32_t GetCrawl() const { return m_nCrawl; }
    // The crawl number of a text that this table handed out (GetNextUrl). Each
    // text carries it, so a worker knows its crawl from its address alone.
    static uint32_t CrawlOfText(const char* pszText);

private:
    char* CopyText(const char* pszUrl);

    uint32_t m_nModulus;
    int32_t m_nCount;
    int32_t m_nNext;
    uint32_t m_nCrawl = 1;
    const char* m_pszQueue[URL_QUEUE_SIZE];
    UrlNode* m_pBuckets[URL_BUCKET_COUNT];

    // Address texts live in blocks of this table's: the current crawl's, and
    // those of emptied crawls waiting to be freed.
    std::vector<char*> m_textBlocks;
    std::vector<char*> m_retiredBlocks;
    char* m_pFree = nullptr;
    size_t m_nFreeLeft = 0;
};

/*
 * Holds the crawl's addresses in a chained hash set that doubles as a queue array. AddUrl hashes a
 * text to a bucket. A match by rt::stricmp raises its hit count; a new text gets a node and its
 * text goes at the end of m_pszQueue, which GetNextUrl reads forward. Texts are copied into shared
 * blocks behind the crawl number. RemoveAll frees the nodes but moves the blocks to the retired
 * list and starts a new crawl number, so texts workers still hold stay readable until
 * ReleaseRetiredTexts.
 */
#include "engine/UrlTable.h"

#include "platform/text/CharRules.h"

#include <cstring>

namespace {
const size_t TEXT_BLOCK_SIZE = 64 * 1024;
} // namespace

CUrlTable::CUrlTable() : m_nModulus(URL_HASH_MODULUS), m_nCount(0), m_nNext(0)
{
    for (UrlNode*& head : m_pBuckets)
        head = nullptr;
}

CUrlTable::~CUrlTable()
{
    RemoveAll();
    // At exit the texts go too: every worker that could hold one has ended.
    ReleaseRetiredTexts();
}

uint32_t CUrlTable::Hash(const char* pszText) const
{
    uint32_t h = 0;
    for (const char* p = pszText; *p; ++p) {
        // The byte enters as a signed 8-bit value: 0x80-0xFF give -128 to -1.
        h = (h << 4) + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(*p)));
        // The top four bits are folded into bits 4-7 and then cleared, so h stays below 2^28.
        uint32_t g = h & 0xF0000000u;
        if (g != 0)
            h ^= g >> 24;
        h &= ~g;
    }
    // The result is below 594523, which is less than URL_BUCKET_COUNT, so it always indexes
    // m_pBuckets.
    return h % m_nModulus;
}

// Each text is stored behind the number of its crawl.
char* CUrlTable::CopyText(const char* pszUrl)
{
    size_t n = sizeof m_nCrawl + std::strlen(pszUrl) + 1;
    char* p;
    // A text too long for a block gets a block of its own, retired and freed like the others.
    if (n > TEXT_BLOCK_SIZE) {
        p = new char[n];
        m_textBlocks.push_back(p);
    } else {
        // The rest of the current block is left unused; at the start m_nFreeLeft is 0, so a block
        // is made.
        if (n > m_nFreeLeft) {
            m_pFree = new char[TEXT_BLOCK_SIZE];
            m_nFreeLeft = TEXT_BLOCK_SIZE;
            m_textBlocks.push_back(m_pFree);
        }
        p = m_pFree;
        m_pFree += n;
        m_nFreeLeft -= n;
    }
    // For example, "a" takes 4 + 1 + 1 = 6 bytes: crawl number, byte, terminator.
    std::memcpy(p, &m_nCrawl, sizeof m_nCrawl);
    std::memcpy(p + sizeof m_nCrawl, pszUrl, n - sizeof m_nCrawl);
    return p + sizeof m_nCrawl;
}

uint32_t CUrlTable::CrawlOfText(const char* pszText)
{
    uint32_t nCrawl;
    std::memcpy(&nCrawl, pszText - sizeof nCrawl, sizeof nCrawl);
    return nCrawl;
}

void CUrlTable::AddUrl(const char* pszUrl)
{
    if (m_nCount > URL_TABLE_LIMIT)
        return;
    UrlNode** link = &m_pBuckets[Hash(pszUrl)];
    for (UrlNode* node = *link; node; node = node->pNext) {
        if (rt::stricmp(node->pszUrl, pszUrl) == 0) {
            ++node->nHits;
            return;
        }
        link = &node->pNext;
    }
    UrlNode* node = new UrlNode{CopyText(pszUrl), 1, nullptr};
    *link = node;
    m_pszQueue[m_nCount++] = node->pszUrl;
}

const char* CUrlTable::GetNextUrl()
{
    if (m_nNext >= m_nCount)
        return nullptr;
    return m_pszQueue[m_nNext++];
}

int CUrlTable::GetHitCount(const char* pszUrl) const
{
    for (UrlNode* node = m_pBuckets[Hash(pszUrl)]; node; node = node->pNext) {
        if (rt::stricmp(node->pszUrl, pszUrl) == 0)
            return node->nHits;
    }
    return -1;
}

void CUrlTable::RemoveAll()
{
    for (UrlNode*& head : m_pBuckets) {
        while (head) {
            UrlNode* node = head;
            head = node->pNext;
            delete node;
        }
    }
    m_nCount = 0;
    m_nNext = 0;
    // The wrap skips 0, the value WorkerExitGuard gives g_nLiveCrawl, so no text's crawl matches
    // it.
    if (++m_nCrawl == 0)
        m_nCrawl = 1;
    m_retiredBlocks.insert(m_retiredBlocks.end(), m_textBlocks.begin(), m_textBlocks.end());
    m_textBlocks.clear();
    m_pFree = nullptr;
    m_nFreeLeft = 0;
}

void CUrlTable::ReleaseRetiredTexts()
{
    for (char* block : m_retiredBlocks)
        delete[] block;
    m_retiredBlocks.clear();
}

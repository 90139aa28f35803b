// The page store: numbered page files in "htm" and their addresses in "index.txt".
#pragma once

#include <cstdint>

class CString;
struct StoreEntry;

// Writes "htm/NNNNN.htm" for page number nPage (its last five digits) into a
// buffer of at least 14 bytes.
void MakePageFileName(int nPage, char* pszBuffer);

// The store step of a page worker: draws the next page number under g_csPages
// and, up to MAX_PAGES, writes the address as the next line of "index.txt" and
// the page text (up to its first zero byte) as the page file. A number above
// MAX_PAGES clears g_bRunning and writes nothing. A worker whose crawl nCrawl is
// no longer live changes nothing at all. Returns once the page is stored.
void StorePage(const char* pszUrl, const CString& strPage, uint32_t nCrawl);

// The same store step, without waiting for the page lock. The constructor hands
// the page over: when no worker is storing, this one takes g_csPages and stores
// its page, then every page queued meanwhile, in the order they came, before it
// lets go. Otherwise the page waits in that queue and the worker goes on (to its
// link scan) at once. Wait, and the destructor, return once the page has been
// stored: its number drawn, its line and file written or refused. The address
// text and the page text must stay valid until then.
//
// Everything that can run out of memory happens in the constructor before the
// page is queued; under the page lock only the page file's small write buffer
// is allocated, and a failure there loses that page file alone.
class CStoreTicket
{
public:
    CStoreTicket(const char* pszUrl, const CString& strPage, uint32_t nCrawl);
    ~CStoreTicket();
    CStoreTicket(const CStoreTicket&) = delete;
    CStoreTicket& operator=(const CStoreTicket&) = delete;

    void Wait();

private:
    StoreEntry* m_pEntry;
};

// A test hook: true while some worker is storing.
bool PageStoreBusyForTesting();

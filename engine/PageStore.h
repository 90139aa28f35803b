// The page store: numbered page files in "htm" and their addresses in "index.txt".
#pragma once

#include <cstdint>

class CString;

// Writes "htm/NNNNN.htm" for page number nPage (its last five digits) into a
// buffer of at least 14 bytes.
void MakePageFileName(int nPage, char* pszBuffer);

// The store step of a page worker: draws the next page number under g_csPages
// and, up to MAX_PAGES, writes the address as the next line of "index.txt" and
// the page text (up to its first zero byte) as the page file. A number above
// MAX_PAGES clears g_bRunning and writes nothing. A worker whose crawl nCrawl is
// no longer live changes nothing at all.
void StorePage(const char* pszUrl, const CString& strPage, uint32_t nCrawl);

// The link scan of a page worker: finds the anchor tags of a page and queues
// the links that the link filter accepts.
#pragma once

#include <cstdint>

class CString;

// The longest quoted link value that is used; an unquoted one is cut after
// MAX_HREF_LEN + 1 bytes.
const int MAX_HREF_LEN = 100;

// Scans strPage, up to its first zero byte, for "<a" followed by white space,
// and takes the value of the first "href" after it, when that lies before the
// tag's first ">" and follows white space: "=" and a value, quoted in double
// quotes or unquoted, with white space allowed around the "=". Names are
// matched in small letters only, in the ANSI code page's characters. Each
// tag yields at most one link; an unclosed tag ends the scan.
//
// Every non-empty value goes through IsCrawlableLink against pszPageUrl; an
// accepted link is added to g_urlTable under g_csUrls, but only while crawl
// nCrawl is still the live one (g_nLiveCrawl), so a worker left over from an
// ended crawl adds nothing to a later one.
void ExtractLinks(const char* pszPageUrl, const CString& strPage, uint32_t nCrawl);

#include "engine/LinkScan.h"

#include "engine/CrawlState.h"
#include "engine/LinkFilter.h"
#include "platform/text/CString.h"
#include "platform/text/CharRules.h"

#include <mutex>

namespace {

// Copies the value of the attribute "href" at nAttr, inside the tag that ends
// at nTagEnd, into pszLink (at least MAX_HREF_LEN + 2 bytes) with its zero.
// Gives its length, 0 when the tag yields no value.
int CopyHrefValue(const CString& strPage, int nAttr, int nTagEnd, char* pszLink)
{
    int nCursor = nAttr + 4;
    while (rt::isspace(strPage[nCursor]) && nCursor < nTagEnd)
        ++nCursor;
    if (strPage[nCursor] != '=')
        return 0;
    ++nCursor;
    while (rt::isspace(strPage[nCursor]) && nCursor < nTagEnd)
        ++nCursor;

    int nLength = 0;
    if (strPage[nCursor] == '"') {
        // A quoted value must close before the tag end, within MAX_HREF_LEN bytes.
        ++nCursor;
        while (strPage[nCursor] != '"' && nCursor < nTagEnd && nLength <= MAX_HREF_LEN)
            pszLink[nLength++] = strPage[nCursor++];
        if (strPage[nCursor] != '"' || nLength > MAX_HREF_LEN)
            nLength = 0;
    } else {
        // An unquoted value ends at white space or the tag end, and is cut
        // after MAX_HREF_LEN + 1 bytes.
        while (nCursor < nTagEnd && !rt::isspace(strPage[nCursor]) && nLength <= MAX_HREF_LEN)
            pszLink[nLength++] = strPage[nCursor++];
    }
    pszLink[nLength] = '\0';
    return nLength;
}

} // namespace

void ExtractLinks(const char* pszPageUrl, const CString& strPage, uint32_t nCrawl)
{
    char szLink[MAX_HREF_LEN + 4];
    // The search for "href" is not bounded by the tag end. Its last answer is
    // kept: for a later tag that starts at or before that "href" (or after a
    // search that found none) the answer is the same, so a page with many tags
    // and few "href"s is still searched only once.
    bool bHrefSearched = false;
    int nHref = -1;

    int nTagStart = strPage.Find("<a", 0);
    while (nTagStart != -1) {
        int nTagEnd = strPage.Find('>', nTagStart);
        if (nTagEnd == -1)
            break;
        if (rt::isspace(strPage[nTagStart + 2])) {
            if (!bHrefSearched || (nHref != -1 && nHref < nTagStart)) {
                nHref = strPage.Find("href", nTagStart);
                bHrefSearched = true;
            }
            if (nHref != -1 && nHref < nTagEnd && rt::isspace(strPage[nHref - 1]) &&
                CopyHrefValue(strPage, nHref, nTagEnd, szLink) > 0 && IsCrawlableLink(pszPageUrl, szLink)) {
                // Out of memory for the table throws: the caller drops the rest.
                std::lock_guard<CCriticalSection> lock(g_csUrls);
                if (g_nLiveCrawl == nCrawl)
                    g_urlTable.AddUrl(szLink);
            }
        }
        nTagStart = strPage.Find("<a", nTagEnd);
    }
}

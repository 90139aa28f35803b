// libFuzzer target: the link scan and the link filter on arbitrary page texts
// and page addresses, and the promises of the URL functions on the same bytes.
//
// Input layout: the first byte picks the code page (odd: 936, even: UTF-8),
// the bytes up to the next line feed are the page's address (at most 99 of
// them are used, as the URL table holds it), the rest is the page text.
#include "engine/CrawlState.h"
#include "engine/LinkFilter.h"
#include "engine/LinkScan.h"
#include "platform/internet/InternetUrl.h"
#include "platform/text/AnsiCodePage.h"
#include "platform/text/CString.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void Require(bool bCondition)
{
    if (!bCondition)
        std::abort();
}

// A result that may go to the URL table and "index.txt": fits its buffer and
// holds no line break.
void RequireTableAddress(const char* psz)
{
    Require(std::strlen(psz) < static_cast<size_t>(URL_BUFFER_SIZE));
    Require(std::strpbrk(psz, "\r\n") == nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    if (data[0] & 1)
        SetAnsiCodePage(CP_GBK, "GBK");
    else
        SetAnsiCodePage(CP_UTF8, "UTF-8");
    const char* p = reinterpret_cast<const char*>(data + 1);
    size_t n = size - 1;
    const char* pEnd = static_cast<const char*>(std::memchr(p, '\n', n));
    size_t nBase = pEnd ? static_cast<size_t>(pEnd - p) : n;
    std::string base(p, std::min<size_t>(nBase, URL_BUFFER_SIZE - 1));
    std::string text = pEnd ? std::string(pEnd + 1, p + n) : std::string();

    // Canonicalisation: its result fits, has no line break, and is its own
    // canonical form.
    char szCanon[URL_BUFFER_SIZE];
    DWORD dwLength = sizeof szCanon;
    if (InternetCanonicalizeUrlA(base.c_str(), szCanon, &dwLength, ICU_BROWSER_MODE)) {
        RequireTableAddress(szCanon);
        Require(dwLength == std::strlen(szCanon));
        char szAgain[URL_BUFFER_SIZE];
        DWORD dwAgain = sizeof szAgain;
        bool bAgain = InternetCanonicalizeUrlA(szCanon, szAgain, &dwAgain, ICU_BROWSER_MODE);
        Require(bAgain && std::strcmp(szCanon, szAgain) == 0);
    }

    // The scan, with the address as given; every queued address is absolute and fits.
    static unsigned s_nRuns = 0;
    if (++s_nRuns % 256 == 0) {
        g_urlTable.RemoveAll();
        g_urlTable.ReleaseRetiredTexts();
    }
    g_nLiveCrawl = g_urlTable.GetCrawl();
    ExtractLinks(base.c_str(), CString(text.data(), static_cast<int>(text.size())), g_nLiveCrawl);
    while (const char* pszUrl = g_urlTable.GetNextUrl())
        RequireTableAddress(pszUrl);

    // The filter on the start of the text as one link, in a buffer just as
    // large as the scan's: an accepted link is an http address that fits.
    char szLink[MAX_HREF_LEN + 4];
    size_t nLink = std::min<size_t>(text.size(), MAX_HREF_LEN + 1);
    std::memcpy(szLink, text.data(), nLink);
    szLink[nLink] = '\0';
    std::string before = szLink;
    if (IsCrawlableLink(base.c_str(), szLink)) {
        RequireTableAddress(szLink);
        DWORD dwType;
        CString strServer, strObject;
        INTERNET_PORT nPort;
        Require(AfxParseURL(szLink, dwType, strServer, strObject, nPort) && dwType == AFX_INET_SERVICE_HTTP);
    } else if (before != szLink) {
        RequireTableAddress(szLink); // rejected after the combination: the absolute form
    }
    return 0;
}

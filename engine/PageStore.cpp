#include "engine/PageStore.h"

#include "engine/CrawlState.h"
#include "platform/text/CString.h"

#include <cstring>
#include <string>

void MakePageFileName(int nPage, char* pszBuffer)
{
    std::strcpy(pszBuffer, "htm/00000");
    for (int pos = 8; pos >= 4; --pos) {
        pszBuffer[pos] = static_cast<char>('0' + nPage % 10);
        nPage /= 10;
    }
    pszBuffer[9] = '\0';
    std::strcat(pszBuffer, ".htm");
}

void StorePage(const char* pszUrl, const CString& strPage, uint32_t nCrawl)
{
    // The file's bytes are made before the lock: under it, the page file is
    // created, written in one piece and closed.
    const std::string strFileBytes = rt::TextModeBytes(strPage, std::strlen(strPage));
    g_csPages.Lock();
    if (g_nLiveCrawl != nCrawl) {
        g_csPages.Unlock();
        return;
    }
    int n = ++g_nPages;
    if (n > MAX_PAGES) {
        g_bRunning = false;
        g_csPages.Unlock();
        return;
    }
    try {
        g_indexFile << pszUrl << rt::endl;

        char szFileName[20];
        MakePageFileName(n, szFileName);
        rt::ofstream file(szFileName, rt::ofstream::out);
        file.write_text_mode_bytes(strFileBytes);
    } catch (...) {
        g_csPages.Unlock(); // never left held, whatever runs out
        throw;
    }
    g_csPages.Unlock();
}

#include "engine/LinkFilter.h"

#include "engine/CrawlState.h"
#include "platform/internet/InternetUrl.h"

#include <cstring>

bool IsCrawlableLink(const char* pszPageUrl, char* pszLink)
{
    char szCombined[URL_BUFFER_SIZE];
    DWORD dwLength = URL_BUFFER_SIZE;
    if (!InternetCombineUrlA(pszPageUrl, pszLink, szCombined, &dwLength, ICU_BROWSER_MODE))
        return false;
    // From here on the link buffer holds the absolute form, whatever the outcome.
    std::strcpy(pszLink, szCombined);

    DWORD dwServiceType;
    CString strServer, strObject;
    INTERNET_PORT nPort;
    if (!AfxParseURL(pszLink, dwServiceType, strServer, strObject, nPort) ||
        dwServiceType != AFX_INET_SERVICE_HTTP)
        return false;

    // Only the object is lower-cased; the stored address keeps its letter case.
    strObject.MakeLower();
    int nSlash = strObject.ReverseFind('/');
    if (nSlash < 0)
        nSlash = 0;
    int nDot = strObject.ReverseFind('.');
    if (nDot > nSlash && strObject.Find("htm", nDot) < 0)
        return false;
    return true;
}

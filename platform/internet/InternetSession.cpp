#include "platform/internet/InternetSession.h"

#include "platform/internet/HttpNameCache.h"
#include "platform/internet/HttpTransfer.h"

#include <cstdio>
#include <cstring>

CInternetSession::CInternetSession(LPCTSTR pstrAgent, DWORD_PTR /*dwContext*/, DWORD dwAccessType,
                                   LPCTSTR pstrProxyName, LPCTSTR pstrProxyBypass, DWORD /*dwFlags*/)
{
    // HttpLibraryInit sets libcurl up once per process; later sessions only learn whether that
    // succeeded.
    if (!HttpLibraryInit())
        ThrowInternetException(ERROR_INTERNET_INTERNAL_ERROR);
    if (HttpAborted())
        ThrowInternetException(ERROR_INTERNET_OPERATION_CANCELLED);
    if (pstrAgent) {
        m_settings.strAgent = pstrAgent;
        m_settings.bHasAgent = true;
    }
    // A named proxy counts only with the proxy access type; an unknown access
    // type falls back to the system's settings.
    if (dwAccessType == INTERNET_OPEN_TYPE_DIRECT)
        m_settings.dwAccessType = INTERNET_OPEN_TYPE_DIRECT;
    if (dwAccessType == INTERNET_OPEN_TYPE_PROXY && pstrProxyName && *pstrProxyName) {
        m_settings.dwAccessType = INTERNET_OPEN_TYPE_PROXY;
        m_settings.strProxy = pstrProxyName;
        if (pstrProxyBypass)
            m_settings.strProxyBypass = pstrProxyBypass;
    }
}

void AfxInternetInit()
{
    HttpLibraryInit();
}

void InternetAbortAll()
{
    HttpAbortAll();
}

void InternetResetAbortForTesting()
{
    HttpResetAbort();
}

void InternetSetWaitLimitForTesting(int nMs)
{
    HttpSetWaitLimitForTesting(nMs);
}

void InternetShareNamesForTesting(bool bShare)
{
    HttpShareNamesForTesting(bShare);
}

CInternetSession::~CInternetSession()
{
    Close();
}

BOOL CInternetSession::SetOption(DWORD dwOption, DWORD dwValue)
{
    // A value of 0 is refused and leaves the earlier time-out in place.
    if (dwValue == 0)
        return FALSE;
    if (dwOption == INTERNET_OPTION_CONNECT_TIMEOUT) {
        m_settings.dwConnectTimeout = dwValue;
        return TRUE;
    }
    if (dwOption == INTERNET_OPTION_RECEIVE_TIMEOUT) {
        m_settings.dwReceiveTimeout = dwValue;
        return TRUE;
    }
    return FALSE;
}

void CInternetSession::SetAbortCheck(INTERNET_ABORT_CHECK pfnCheck, LPVOID pContext)
{
    m_settings.pfnAbortCheck = pfnCheck;
    m_settings.pAbortContext = pContext;
}

CHttpConnection* CInternetSession::GetHttpConnection(LPCTSTR pstrServer, INTERNET_PORT nPort,
                                                     LPCTSTR /*pstrUserName*/, LPCTSTR /*pstrPassword*/)
{
    if (!m_bOpen)
        ThrowInternetException(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    if (HttpAborted())
        ThrowInternetException(ERROR_INTERNET_OPERATION_CANCELLED);
    // The name goes into the address's authority as it stands, so nothing in it
    // may end the authority early or carry user information.
    if (!pstrServer || !*pstrServer)
        ThrowInternetException(ERROR_INTERNET_INVALID_URL);
    // Bytes are read as unsigned, so those above 0x7F pass instead of counting as negative and
    // failing the test against ' '. "a.b/x" or "u@host" is refused here.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(pstrServer); *p; p++) {
        if (*p <= ' ' || *p == 0x7F || strchr("/?#@\\", *p))
            ThrowInternetException(ERROR_INTERNET_INVALID_URL);
    }
    return new CHttpConnection(m_settings, pstrServer, nPort);
}

void CInternetSession::Close()
{
    // Only the flag changes: each connection holds its own copy of the settings.
    m_bOpen = false;
}

CHttpConnection::CHttpConnection(const HttpSettings& settings, const char* pszServer, INTERNET_PORT nPort)
    : m_settings(settings), m_strServer(pszServer), m_nPort(nPort)
{
}

CHttpConnection::~CHttpConnection() = default;

CHttpFile* CHttpConnection::OpenRequest(int nVerb, LPCTSTR pstrObjectName, LPCTSTR /*pstrReferer*/,
                                        DWORD_PTR /*dwContext*/, LPCTSTR* /*ppstrAcceptTypes*/,
                                        LPCTSTR pstrVersion, DWORD /*dwFlags*/)
{
    if (nVerb != HTTP_VERB_GET)
        ThrowInternetException(ERROR_INVALID_PARAMETER);
    if (HttpAborted())
        ThrowInternetException(ERROR_INTERNET_OPERATION_CANCELLED);

    // http://server:port/object. An IPv6 address gets its brackets; bytes that
    // may not stand in a request line (controls, space) are percent-encoded.
    std::string strUrl = "http://";
    bool bIpv6 = m_strServer.find(':') != std::string::npos && m_strServer[0] != '[';
    if (bIpv6)
        strUrl += '[';
    strUrl += m_strServer;
    if (bIpv6)
        strUrl += ']';
    // The longest port, ":65535", takes 7 bytes with its terminator, so 8 always fit.
    char szPort[8];
    snprintf(szPort, sizeof szPort, ":%u", static_cast<unsigned>(m_nPort));
    strUrl += szPort;
    const char* pszObject = pstrObjectName ? pstrObjectName : "";
    // A null or empty object becomes "/", and "a?b" becomes "/a?b".
    if (*pszObject != '/')
        strUrl += '/';
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(pszObject); *p; p++) {
        if (*p <= ' ' || *p == 0x7F) {
            char szEscape[4];
            // A space becomes "%20": three characters and the terminator fill szEscape exactly.
            snprintf(szEscape, sizeof szEscape, "%%%02X", *p);
            strUrl += szEscape;
        } else {
            strUrl += static_cast<char>(*p);
        }
    }

    // Any other string, "HTTP/1.0" included, gives HTTP/1.0.
    bool bHttp11 = pstrVersion && strcmp(pstrVersion, "HTTP/1.1") == 0;
    return new CHttpFile(new HttpTransfer(m_settings, strUrl, bHttp11));
}

BOOL CHttpFile::SendRequest(LPCTSTR pstrHeaders, DWORD dwHeadersLen, LPVOID lpOptional, DWORD dwOptionalLen)
{
    if (!m_pTransfer)
        ThrowInternetException(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    // An empty header string, or a length of 0, is accepted as no headers.
    if ((pstrHeaders && *pstrHeaders && dwHeadersLen != 0) || (lpOptional && dwOptionalLen != 0))
        ThrowInternetException(ERROR_INVALID_PARAMETER); // a plain GET carries neither
    m_pTransfer->Send();
    return TRUE;
}

UINT CHttpFile::Read(void* lpBuf, UINT nCount)
{
    if (!m_pTransfer)
        ThrowInternetException(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
    return m_pTransfer->Read(lpBuf, nCount);
}

// The read-ahead told to callers, 32 KiB, must match the transfer's held limit of two libcurl
// writes.
static_assert(CHttpFile::READ_AHEAD_LIMIT == HttpTransfer::HELD_LIMIT, "the read-ahead told is the transfer's");

BOOL CHttpFile::QueryInfo(DWORD dwInfoLevel, DWORD& dwResult)
{
    if (!m_pTransfer || dwInfoLevel != (HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER))
        return FALSE;
    int64_t nLength = m_pTransfer->ContentLength();
    // -1 means the response announced no length; a length above 0xFFFFFFFF is refused rather than
    // cut down to fit a DWORD.
    if (nLength < 0 || nLength > 0xFFFFFFFFLL)
        return FALSE;
    dwResult = static_cast<DWORD>(nLength);
    return TRUE;
}

void CHttpFile::Close()
{
    // Deleting the transfer gives back its handles in any state; the null pointer makes a second
    // Close, and the destructor's, do nothing.
    delete m_pTransfer;
    m_pTransfer = nullptr;
}

CHttpFile::~CHttpFile()
{
    Close();
}

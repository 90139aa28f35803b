// The HTTP client of the framework's internet classes, on libcurl.
//
// A session holds the agent name and the time-outs, a connection names a server
// and port, and a request (CHttpFile) is one GET and its response. Every call is
// synchronous, and every failure is thrown as a CInternetException*.
//
// What the client does on its own:
// - The request line carries the version "HTTP/1.0" unless "HTTP/1.1" is asked
//   for. The request has the Host and User-Agent headers and nothing else: no
//   Accept, no Accept-Encoding, so no compressed body and no decompression.
// - The proxy is taken from the environment as libcurl reads it (http_proxy,
//   no_proxy) unless the session names one or asks for a direct connection.
// - Redirections are followed, to http addresses only, at most 10 in a row.
//   Too many, or one to another scheme, is a failure.
// - A peer that sends nothing for RECEIVE_TIMEOUT_DEFAULT ms (60 seconds) while
//   a request waits for it fails the request, and so does a request still
//   going that long after it was sent, however the peer trickles. The connect
//   time-out covers name resolution too.
// - A session may carry an abort check: a request of it that waits on the
//   network looks at the check at least every quarter of a second, and
//   abandons the wait once the check says so.
// - The response status is never examined: the body of a 404 is read like any
//   other.
// - Each request has its own transfer; nothing is kept between requests.
#pragma once

#include "platform/base/WinTypes.h"
#include "platform/internet/HttpSettings.h"
#include "platform/internet/InternetException.h"

#include <string>

const DWORD INTERNET_OPTION_CONNECT_TIMEOUT = 2; // ms, name resolution included
const DWORD INTERNET_OPTION_RECEIVE_TIMEOUT = 6; // ms: silence from the peer, and the whole request
const DWORD INTERNET_FLAG_EXISTING_CONNECT = 0x20000000;
const INTERNET_PORT INTERNET_DEFAULT_HTTP_PORT = 80;

class CHttpFile;
class CHttpConnection;

class CInternetSession
{
public:
    // Throws when no session can be had (the HTTP library cannot start, or
    // InternetAbortAll has been called). dwFlags is taken as 0: synchronous.
    CInternetSession(LPCTSTR pstrAgent = nullptr, DWORD_PTR dwContext = 1,
                     DWORD dwAccessType = PRE_CONFIG_INTERNET_ACCESS, LPCTSTR pstrProxyName = nullptr,
                     LPCTSTR pstrProxyBypass = nullptr, DWORD dwFlags = 0);
    virtual ~CInternetSession();

    // INTERNET_OPTION_CONNECT_TIMEOUT and INTERNET_OPTION_RECEIVE_TIMEOUT, in ms.
    // FALSE for any other option or for a value of 0. Applies to the connections
    // opened after the call.
    BOOL SetOption(DWORD dwOption, DWORD dwValue);

    // Requests opened after the call ask pfnCheck(pContext) while they wait on
    // the network (connecting, sending, reading) and throw
    // CInternetException(ERROR_INTERNET_OPERATION_CANCELLED) once it gives
    // true. It runs on the requesting thread. Null removes the check.
    void SetAbortCheck(INTERNET_ABORT_CHECK pfnCheck, LPVOID pContext);

    // Makes no network traffic; the server is first reached by SendRequest.
    // The caller deletes the connection. Throws on a closed session or an empty
    // server name.
    CHttpConnection* GetHttpConnection(LPCTSTR pstrServer, INTERNET_PORT nPort = INTERNET_DEFAULT_HTTP_PORT,
                                       LPCTSTR pstrUserName = nullptr, LPCTSTR pstrPassword = nullptr);

    // Later GetHttpConnection calls throw. Connections and requests already made
    // stay usable until they are deleted.
    void Close();

private:
    CInternetSession(const CInternetSession&) = delete;
    CInternetSession& operator=(const CInternetSession&) = delete;

    HttpSettings m_settings;
    bool m_bOpen = true;
};

// A server and port, with the session settings it was opened under. It does not
// refer back to the session, so it may outlive it.
class CHttpConnection
{
public:
    enum { HTTP_VERB_GET = 1 };

    // Opens a GET request for the object (a path with any query; a fragment is
    // not sent). A null version means "HTTP/1.0". The referrer and accept types
    // are not sent, and each request has a connection of its own. Makes no
    // network traffic. The caller deletes the request. Throws for a verb other
    // than GET.
    CHttpFile* OpenRequest(int nVerb, LPCTSTR pstrObjectName, LPCTSTR pstrReferer = nullptr,
                           DWORD_PTR dwContext = 1, LPCTSTR* ppstrAcceptTypes = nullptr,
                           LPCTSTR pstrVersion = nullptr, DWORD dwFlags = INTERNET_FLAG_EXISTING_CONNECT);
    ~CHttpConnection();

private:
    friend class CInternetSession;
    CHttpConnection(const HttpSettings& settings, const char* pszServer, INTERNET_PORT nPort);

    CHttpConnection(const CHttpConnection&) = delete;
    CHttpConnection& operator=(const CHttpConnection&) = delete;

    HttpSettings m_settings; // a copy of the session's settings
    std::string m_strServer;
    INTERNET_PORT m_nPort;
};

class HttpTransfer;

const DWORD HTTP_QUERY_CONTENT_LENGTH = 5;
const DWORD HTTP_QUERY_FLAG_NUMBER = 0x20000000;

// One GET request and its response. Safe to delete in any state: never sent,
// send failed, body half read.
class CHttpFile
{
public:
    enum { HTTP_VERB_GET = 1 };

    // Connects, sends the request and returns once the response headers are in
    // (those of the last response when redirections are followed). Returns TRUE;
    // throws on any failure. A request is sent once; a second call throws.
    // Extra headers and a body are not supported: passing them throws.
    BOOL SendRequest(LPCTSTR pstrHeaders = nullptr, DWORD dwHeadersLen = 0,
                     LPVOID lpOptional = nullptr, DWORD dwOptionalLen = 0);

    // Blocks until nCount bytes of the body are in lpBuf or the body has ended,
    // so a result below nCount means the end of the body; 0 once it has ended.
    // Throws when the transfer fails, also when bytes were already received for
    // this call: a body cut short by the peer (fewer bytes than its announced
    // length) is a failure, not an end.
    UINT Read(void* lpBuf, UINT nCount);

    // A response header as a number: HTTP_QUERY_CONTENT_LENGTH with
    // HTTP_QUERY_FLAG_NUMBER gives the body's announced length. FALSE when the
    // response has no such header, or for any other query. Valid after
    // SendRequest.
    BOOL QueryInfo(DWORD dwInfoLevel, DWORD& dwResult);

    // The most a request holds of its body beyond what Read has handed out.
    static const UINT READ_AHEAD_LIMIT = 32 * 1024;

    // Ends the transfer and frees it; later calls of SendRequest or Read throw.
    void Close();
    ~CHttpFile();

private:
    friend class CHttpConnection;
    explicit CHttpFile(HttpTransfer* pTransfer) : m_pTransfer(pTransfer) {}

    CHttpFile(const CHttpFile&) = delete;
    CHttpFile& operator=(const CHttpFile&) = delete;

    HttpTransfer* m_pTransfer;
};

// Initialises the HTTP library for the whole process. Safe to call more than
// once and from any thread; the session constructor calls it too. Call it on
// the main thread before the first worker thread starts: the library keeps
// some state for the thread that initialised it, which a leak checker reports
// when that thread is still running as the program ends.
void AfxInternetInit();

// Abandons every transfer in progress and every later one: any blocked or later
// SendRequest or Read, and every later session, connection or request, throws
// CInternetException(ERROR_INTERNET_OPERATION_CANCELLED). A blocked call is
// woken for it, without waiting for its next look at the flag.
// For a program that ends while threads are still blocked in the network.
void InternetAbortAll();
// Test hook: lets transfers run again after InternetAbortAll.
void InternetResetAbortForTesting();
// Test hook: a request waiting on the network looks at InternetAbortAll's flag
// and its session's abort check at least every 250 ms, or every nMs while this
// is set; 0 puts the 250 ms back.
void InternetSetWaitLimitForTesting(int nMs);
// Test hook: while false, every request looks its host name up anew instead of
// taking it from the cache that all requests share; true puts the cache back.
void InternetShareNamesForTesting(bool bShare);

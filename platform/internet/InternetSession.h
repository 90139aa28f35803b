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
//   a request waits for it fails the request. The connect time-out covers name
//   resolution too.
// - The response status is never examined: the body of a 404 is read like any
//   other.
// - Each request has its own transfer; nothing is kept between requests.
#pragma once

#include "platform/base/WinTypes.h"

#include <string>

const DWORD INTERNET_OPTION_CONNECT_TIMEOUT = 2; // ms, name resolution included
const DWORD INTERNET_OPTION_RECEIVE_TIMEOUT = 6; // ms of silence from the peer, rounded up to seconds
const DWORD INTERNET_FLAG_EXISTING_CONNECT = 0x20000000;
const DWORD PRE_CONFIG_INTERNET_ACCESS = 0;     // proxy settings of the system (the environment)
const DWORD INTERNET_OPEN_TYPE_DIRECT = 1;      // no proxy
const DWORD INTERNET_OPEN_TYPE_PROXY = 3;       // the proxy named to the session
const INTERNET_PORT INTERNET_DEFAULT_HTTP_PORT = 80;

const DWORD CONNECT_TIMEOUT_DEFAULT = 60000;
const DWORD RECEIVE_TIMEOUT_DEFAULT = 60000;

// Error codes carried by CInternetException.
const DWORD ERROR_INTERNET_OUT_OF_HANDLES = 12001;
const DWORD ERROR_INTERNET_TIMEOUT = 12002;
const DWORD ERROR_INTERNET_INTERNAL_ERROR = 12004;
const DWORD ERROR_INTERNET_INVALID_URL = 12005;
const DWORD ERROR_INTERNET_UNRECOGNIZED_SCHEME = 12006;
const DWORD ERROR_INTERNET_NAME_NOT_RESOLVED = 12007;
const DWORD ERROR_INTERNET_OPERATION_CANCELLED = 12017;
const DWORD ERROR_INTERNET_INCORRECT_HANDLE_STATE = 12019;
const DWORD ERROR_INTERNET_CANNOT_CONNECT = 12029;
const DWORD ERROR_INTERNET_CONNECTION_ABORTED = 12030;
const DWORD ERROR_HTTP_INVALID_SERVER_RESPONSE = 12152;
const DWORD ERROR_HTTP_REDIRECT_FAILED = 12156;
const DWORD ERROR_INVALID_PARAMETER = 87;

// Thrown by pointer and deleted by whoever catches it:
//   throw new CInternetException(code);
//   catch (CInternetException* e) { e->Delete(); }
class CInternetException
{
public:
    explicit CInternetException(DWORD dwError) : m_dwError(dwError) {}
    void Delete() { delete this; }

    DWORD m_dwError; // 0 when the caller abandons a download itself
};

class CHttpFile;
class CHttpConnection;

// What a session passes on to its connections and their requests.
struct HttpSettings
{
    std::string strAgent;
    bool bHasAgent = false;
    DWORD dwAccessType = PRE_CONFIG_INTERNET_ACCESS;
    std::string strProxy;
    std::string strProxyBypass;
    DWORD dwConnectTimeout = CONNECT_TIMEOUT_DEFAULT;
    DWORD dwReceiveTimeout = RECEIVE_TIMEOUT_DEFAULT;
};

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
// CInternetException(ERROR_INTERNET_OPERATION_CANCELLED) well within a second.
// For a program that ends while threads are still blocked in the network.
void InternetAbortAll();
// Test hook: lets transfers run again after InternetAbortAll.
void InternetResetAbortForTesting();

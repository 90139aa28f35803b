// The HTTP client against the test server on 127.0.0.1.
#include "platform/internet/HttpAllocations.h"
#include "platform/internet/HttpHandles.h"
#include "platform/internet/HttpTransfer.h"
#include "platform/internet/InternetSession.h"
#include "support/LoopbackName.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iostream>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

const char* const PROXY_VARIABLES[] = {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY",
                                       "all_proxy",  "ALL_PROXY",   "no_proxy",   "NO_PROXY"};

long long NowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// What a fetch in the page worker's manner gave.
struct Fetched
{
    bool bOk = false;
    DWORD dwError = 0;
    bool bFailedAtSend = false;
    std::string body;
    std::vector<UINT> reads; // the count of every read
};

struct FetchOptions
{
    const char* server = "127.0.0.1";
    DWORD dwConnectTimeout = 5000;
    DWORD dwReceiveTimeout = 0; // 0: the client's default
    INTERNET_ABORT_CHECK pfnAbortCheck = nullptr;
    LPVOID pAbortContext = nullptr;
};

// Session, connection, request, send, then reads of 1,024 bytes until a short
// one, as the page worker does them.
Fetched Fetch(INTERNET_PORT nPort, const char* pszObject, const FetchOptions& opt = FetchOptions())
{
    Fetched f;
    std::unique_ptr<CInternetSession> session;
    std::unique_ptr<CHttpConnection> connection;
    std::unique_ptr<CHttpFile> file;
    bool bSent = false;
    try {
        session.reset(new CInternetSession("Quorvex v1.2", 1, PRE_CONFIG_INTERNET_ACCESS, nullptr, nullptr, 0));
        session->SetOption(INTERNET_OPTION_CONNECT_TIMEOUT, opt.dwConnectTimeout);
        if (opt.dwReceiveTimeout)
            session->SetOption(INTERNET_OPTION_RECEIVE_TIMEOUT, opt.dwReceiveTimeout);
        if (opt.pfnAbortCheck)
            session->SetAbortCheck(opt.pfnAbortCheck, opt.pAbortContext);
        connection.reset(session->GetHttpConnection(opt.server, nPort, nullptr, nullptr));
        file.reset(connection->OpenRequest(CHttpConnection::HTTP_VERB_GET, pszObject, nullptr, 1, nullptr,
                                           nullptr, INTERNET_FLAG_EXISTING_CONNECT));
        file->SendRequest(nullptr, 0, nullptr, 0);
        bSent = true;
        char buf[1024];
        for (;;) {
            UINT n = file->Read(buf, sizeof buf);
            f.reads.push_back(n);
            f.body.append(buf, n);
            if (n < sizeof buf)
                break;
        }
        f.bOk = true;
    } catch (CInternetException* e) {
        f.dwError = e->m_dwError;
        f.bFailedAtSend = !bSent;
        e->Delete();
    }
    file.reset();
    connection.reset();
    if (session)
        session->Close();
    return f;
}

std::string Pattern(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; i++)
        s[i] = static_cast<char>('a' + i * 7 % 26);
    return s;
}

std::set<std::string> HeaderNames(const TestHttpRequest& r)
{
    std::set<std::string> names;
    for (const auto& h : r.headers)
        names.insert(h.first);
    return names;
}

// Every read but the last is full; the last is short (or 0).
void ExpectFullPiecesThenShort(const Fetched& f)
{
    ASSERT_FALSE(f.reads.empty());
    for (size_t i = 0; i + 1 < f.reads.size(); i++)
        EXPECT_EQ(f.reads[i], 1024u) << "read " << i;
    EXPECT_LT(f.reads.back(), 1024u);
}

class HttpClient : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* name : PROXY_VARIABLES) {
            const char* value = getenv(name);
            m_saved.emplace_back(name, value ? value : "");
            m_wasSet.push_back(value != nullptr);
            unsetenv(name);
        }
    }
    void TearDown() override
    {
        InternetSetWaitLimitForTesting(0);
        InternetResetAbortForTesting();
        for (size_t i = 0; i < m_saved.size(); i++) {
            if (m_wasSet[i])
                setenv(m_saved[i].first.c_str(), m_saved[i].second.c_str(), 1);
            else
                unsetenv(m_saved[i].first.c_str());
        }
    }

    TestHttpServer server;

private:
    std::vector<std::pair<std::string, std::string>> m_saved;
    std::vector<bool> m_wasSet;
};

TEST_F(HttpClient, RequestIsHttp10GetWithAgentAndHostOnly)
{
    server.SetResponse("/dir/page?x=1", TestHttpResponse::Page("hello"));
    Fetched f = Fetch(server.Port(), "/dir/page?x=1");
    ASSERT_TRUE(f.bOk) << f.dwError;
    EXPECT_EQ(f.body, "hello");

    std::vector<TestHttpRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const TestHttpRequest& r = requests[0];
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.target, "/dir/page?x=1");
    EXPECT_EQ(r.version, "HTTP/1.0");
    EXPECT_EQ(r.Header("User-Agent"), "Quorvex v1.2");
    EXPECT_EQ(r.Header("Host"), "127.0.0.1:" + std::to_string(server.Port()));
    EXPECT_EQ(HeaderNames(r), (std::set<std::string>{"Host", "User-Agent"})); // no Accept, no Accept-Encoding
}

TEST_F(HttpClient, ObjectGoesOutAsARequestTarget)
{
    struct Case
    {
        const char* object;
        const char* target;
    } cases[] = {
        {"/a/b.htm?q=1#part", "/a/b.htm?q=1"}, // a fragment is not sent
        {"", "/"},
        {"page", "/page"},
        {"/a b\tc", "/a%20b%09c"}, // no raw white space in the request line
        {"/x/../y/./z", "/x/../y/./z"},
        {"/%41%2F", "/%41%2F"},
    };
    for (const Case& c : cases) {
        Fetched f = Fetch(server.Port(), c.object);
        EXPECT_TRUE(f.bOk) << c.object;
        EXPECT_EQ(server.RequestCount(c.target), 1) << c.object;
    }
    EXPECT_EQ(server.TotalRequests(), sizeof cases / sizeof cases[0]);
}

TEST_F(HttpClient, ReadGivesFullPiecesUntilTheShortLast)
{
    struct Case
    {
        size_t size;
        bool bContentLength;
    } cases[] = {
        {0, true},    {0, false},    {1, true},         {1023, true},       {1024, true},
        {1024, false}, {1025, true}, {2048, true},      {3 * 1024 + 7, false}, {100000, true},
    };
    for (const Case& c : cases) {
        std::string target = "/" + std::to_string(c.size) + (c.bContentLength ? "L" : "C");
        TestHttpResponse r = TestHttpResponse::Page(Pattern(c.size));
        r.contentLength = c.bContentLength;
        server.SetResponse(target, r);
        Fetched f = Fetch(server.Port(), target.c_str());
        ASSERT_TRUE(f.bOk) << target << " error " << f.dwError;
        EXPECT_EQ(f.body, Pattern(c.size)) << target;
        EXPECT_EQ(f.reads.size(), c.size / 1024 + 1) << target;
        ExpectFullPiecesThenShort(f);
    }
}

// A read must wait for a full buffer: one that handed back whatever a single
// segment brought would end every page at its first small piece.
TEST_F(HttpClient, ReadFillsTheBufferFromSmallDelayedPieces)
{
    struct Case
    {
        size_t bodySize;
        size_t pieceSize;
        int delayMs;
    } cases[] = {
        {5000, 100, 5},  // 50 pieces, each a separate segment
        {4096, 700, 20}, // pieces that straddle the 1,024-byte boundaries
        {1024, 1, 0},    // byte by byte, exactly one buffer
    };
    for (const Case& c : cases) {
        std::string target = "/slow" + std::to_string(c.pieceSize);
        TestHttpResponse r = TestHttpResponse::Page(Pattern(c.bodySize));
        r.contentLength = false; // the end shows only as the closed connection
        r.InPieces(c.pieceSize, c.delayMs);
        server.SetResponse(target, r);
        Fetched f = Fetch(server.Port(), target.c_str());
        ASSERT_TRUE(f.bOk) << target << " error " << f.dwError;
        EXPECT_EQ(f.body, Pattern(c.bodySize)) << target;
        EXPECT_EQ(f.reads.size(), c.bodySize / 1024 + 1) << target;
        ExpectFullPiecesThenShort(f);
    }
}

TEST_F(HttpClient, SilentPeerIsWaitedOutWithinTheDefaultReceiveTimeout)
{
    TestHttpResponse r = TestHttpResponse::Page(Pattern(3000));
    r.delayMs = 1500;
    r.pieces = {{1500, 0}, {1500, 2000}};
    server.SetResponse("/pause", r);
    Fetched f = Fetch(server.Port(), "/pause");
    ASSERT_TRUE(f.bOk) << f.dwError;
    EXPECT_EQ(f.body, Pattern(3000));
}

TEST_F(HttpClient, StatusIsNotExamined)
{
    for (int status : {404, 500, 301}) {
        std::string target = "/status" + std::to_string(status);
        server.SetResponse(target, TestHttpResponse::Page("body of " + target, status));
        Fetched f = Fetch(server.Port(), target.c_str());
        ASSERT_TRUE(f.bOk) << status;
        EXPECT_EQ(f.body, "body of " + target);
    }
}

TEST_F(HttpClient, RedirectsAreFollowedWithinHttpAndALimit)
{
    TestHttpResponse to_b = TestHttpResponse::Page("", 302);
    to_b.headers = {"Location: /b"};
    server.SetResponse("/a", to_b);
    server.SetResponse("/b", TestHttpResponse::Page("page b"));
    Fetched f = Fetch(server.Port(), "/a");
    ASSERT_TRUE(f.bOk) << f.dwError;
    EXPECT_EQ(f.body, "page b");
    EXPECT_EQ(server.RequestCount("/b"), 1);

    TestHttpResponse loop = TestHttpResponse::Page("", 301);
    loop.headers = {"Location: /loop"};
    server.SetResponse("/loop", loop);
    f = Fetch(server.Port(), "/loop");
    EXPECT_FALSE(f.bOk);
    EXPECT_EQ(f.dwError, ERROR_HTTP_REDIRECT_FAILED);
    EXPECT_EQ(server.RequestCount("/loop"), 11); // the first request and 10 redirections

    // An https address is never fetched: a redirection to one fails at once.
    TestHttpResponse to_https = TestHttpResponse::Page("", 302);
    to_https.headers = {"Location: https://127.0.0.1:" + std::to_string(server.Port()) + "/secure"};
    server.SetResponse("/to-https", to_https);
    f = Fetch(server.Port(), "/to-https");
    EXPECT_FALSE(f.bOk);
    EXPECT_NE(f.dwError, 0u);
    EXPECT_EQ(server.TotalRequests(), 1u + 1u + 11u + 1u);
}

TEST_F(HttpClient, ConnectionRefusedThrowsAtSend)
{
    INTERNET_PORT nPort;
    {
        TestHttpServer closed;
        nPort = closed.Port();
    }
    Fetched f = Fetch(nPort, "/");
    EXPECT_FALSE(f.bOk);
    EXPECT_TRUE(f.bFailedAtSend);
    EXPECT_EQ(f.dwError, ERROR_INTERNET_CANNOT_CONNECT);
}

TEST_F(HttpClient, ConnectTimesOutAfterTheSetTime)
{
    FetchOptions opt;
    opt.dwConnectTimeout = 1000;
    long long start = NowMs();
    Fetched f = Fetch(server.UnansweredPort(), "/", opt);
    long long elapsed = NowMs() - start;
    EXPECT_FALSE(f.bOk);
    EXPECT_TRUE(f.bFailedAtSend);
    EXPECT_EQ(f.dwError, ERROR_INTERNET_TIMEOUT);
    EXPECT_GE(elapsed, 900);
    EXPECT_LT(elapsed, 4000);
}

TEST_F(HttpClient, ReceiveTimeoutEndsAWaitForASilentPeer)
{
    server.SetResponse("/hang", TestHttpResponse::Hang());
    FetchOptions opt;
    opt.dwReceiveTimeout = 1000;
    long long start = NowMs();
    Fetched f = Fetch(server.Port(), "/hang", opt);
    long long elapsed = NowMs() - start;
    EXPECT_FALSE(f.bOk);
    EXPECT_EQ(f.dwError, ERROR_INTERNET_TIMEOUT);
    EXPECT_GE(elapsed, 900);
    EXPECT_LT(elapsed, 8000);
}

TEST_F(HttpClient, TricklingPeerIsBoundedByTheReceiveTimeoutInAll)
{
    // Never silent for long, yet the whole request ends with the time-out.
    server.SetResponse("/trickle", TestHttpResponse::Trickle(1, 100));
    FetchOptions opt;
    opt.dwReceiveTimeout = 1500;
    long long start = NowMs();
    Fetched f = Fetch(server.Port(), "/trickle", opt);
    long long elapsed = NowMs() - start;
    EXPECT_FALSE(f.bOk);
    EXPECT_FALSE(f.bFailedAtSend);
    EXPECT_EQ(f.dwError, ERROR_INTERNET_TIMEOUT);
    EXPECT_TRUE(f.reads.empty()); // the trickled bytes were not handed out as a short page
    EXPECT_GE(elapsed, 1400);
    EXPECT_LT(elapsed, 10000);

    // A body that ends within the bound is read whole, however slowly it came.
    TestHttpResponse slow = TestHttpResponse::Page(Pattern(1030)).InPieces(100, 80);
    server.SetResponse("/slow", slow);
    f = Fetch(server.Port(), "/slow", opt);
    ASSERT_TRUE(f.bOk) << f.dwError;
    EXPECT_EQ(f.body, Pattern(1030));
}

TEST_F(HttpClient, AbortCheckAbandonsItsOwnSessionsWaitsWherever)
{
    server.SetResponse("/hang", TestHttpResponse::Hang());
    server.SetResponse("/trickle", TestHttpResponse::Trickle(1, 200));
    TestHttpResponse stuck = TestHttpResponse::Page(Pattern(5000));
    stuck.pieces = {{100, 0}, {4900, HANG_UNTIL_RELEASED}};
    server.SetResponse("/stuck", stuck);
    INTERNET_PORT nUnanswered = server.UnansweredPort();

    static std::atomic<bool> bAbandon{false};
    bAbandon = false;
    INTERNET_ABORT_CHECK check = [](LPVOID pContext) { return pContext == &bAbandon && bAbandon.load(); };
    struct Blocked
    {
        INTERNET_PORT nPort;
        const char* object;
        bool bChecked;
        Fetched f;
        long long endMs = 0;
    } blocked[] = {
        {nUnanswered, "/", true, {}},         // in connect
        {server.Port(), "/hang", true, {}},    // in send, waiting for the response
        {server.Port(), "/stuck", true, {}},   // in a read, 100 bytes in
        {server.Port(), "/trickle", true, {}}, // in a read that a trickle keeps busy
        {server.Port(), "/hang", false, {}},   // a session without the check
    };
    std::vector<std::thread> threads;
    for (Blocked& b : blocked) {
        threads.emplace_back([&b, check] {
            FetchOptions opt;
            opt.dwConnectTimeout = 30000;
            if (b.bChecked) {
                opt.pfnAbortCheck = check;
                opt.pAbortContext = &bAbandon;
            }
            b.f = Fetch(b.nPort, b.object, opt);
            b.endMs = NowMs();
        });
    }
    ASSERT_TRUE(server.WaitForRequests(4, 5000));
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // let them settle into their waits

    long long abandonMs = NowMs();
    bAbandon = true;
    for (int i = 0; i < 4; ++i)
        threads[i].join();
    for (int i = 0; i < 4; ++i) {
        const Blocked& b = blocked[i];
        EXPECT_FALSE(b.f.bOk) << b.object;
        EXPECT_EQ(b.f.dwError, ERROR_INTERNET_OPERATION_CANCELLED) << b.object;
        EXPECT_LT(b.endMs - abandonMs, 900) << b.object;
        EXPECT_TRUE(b.f.reads.empty()) << b.object;
    }
    EXPECT_EQ(blocked[4].endMs, 0); // the unchecked request still waits
    server.Release();
    threads[4].join();
    EXPECT_TRUE(blocked[4].f.bOk);
}

TEST_F(HttpClient, ConnectionClosedEarlyIsAFailureNotAShortPage)
{
    TestHttpResponse nothing = TestHttpResponse::Close();
    server.SetResponse("/nothing", nothing);
    Fetched f = Fetch(server.Port(), "/nothing");
    EXPECT_FALSE(f.bOk);
    EXPECT_TRUE(f.bFailedAtSend);
    EXPECT_EQ(f.dwError, ERROR_HTTP_INVALID_SERVER_RESPONSE);

    // Announced 5,000 bytes, sent 1,500: the second read fails rather than
    // return the 476 bytes it has, which would pass for the end of the page.
    TestHttpResponse cut = TestHttpResponse::Page(Pattern(5000));
    cut.closeAfter = 1500;
    server.SetResponse("/cut", cut);
    f = Fetch(server.Port(), "/cut");
    EXPECT_FALSE(f.bOk);
    EXPECT_FALSE(f.bFailedAtSend);
    EXPECT_EQ(f.reads, std::vector<UINT>{1024});
    EXPECT_NE(f.dwError, 0u);

    // Without a length the closed connection is the body's end.
    cut.contentLength = false;
    server.SetResponse("/cut-no-length", cut);
    f = Fetch(server.Port(), "/cut-no-length");
    ASSERT_TRUE(f.bOk);
    EXPECT_EQ(f.body, Pattern(1500));

    // A reply that is not HTTP at all.
    TestHttpResponse garbage;
    garbage.rawHead = "garbage\r\n\r\n";
    server.SetResponse("/garbage", garbage);
    f = Fetch(server.Port(), "/garbage");
    EXPECT_FALSE(f.bOk);
    EXPECT_NE(f.dwError, 0u);
}

TEST_F(HttpClient, ProxyFromTheEnvironment)
{
    // The test server plays the proxy: the address's own host is never looked up.
    server.SetResponse("http://quorvex-proxy-test.invalid/p?q", TestHttpResponse::Page("via proxy"));
    setenv("http_proxy", server.Url().c_str(), 1);
    FetchOptions opt;
    opt.server = "quorvex-proxy-test.invalid";
    Fetched f = Fetch(80, "/p?q", opt);
    ASSERT_TRUE(f.bOk) << f.dwError;
    EXPECT_EQ(f.body, "via proxy");
    std::vector<TestHttpRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "http://quorvex-proxy-test.invalid/p?q");
    EXPECT_EQ(requests[0].version, "HTTP/1.0");
    EXPECT_EQ(requests[0].Header("User-Agent"), "Quorvex v1.2");
    EXPECT_EQ(HeaderNames(requests[0]), (std::set<std::string>{"Host", "User-Agent"}));

    // no_proxy sends a listed host straight to its server.
    TestHttpServer direct;
    direct.SetResponse("/d", TestHttpResponse::Page("direct"));
    setenv("no_proxy", "127.0.0.1", 1);
    f = Fetch(direct.Port(), "/d");
    ASSERT_TRUE(f.bOk) << f.dwError;
    EXPECT_EQ(f.body, "direct");
    EXPECT_EQ(server.TotalRequests(), 1u);
}

TEST_F(HttpClient, BadArgumentsThrowAndNothingIsSent)
{
    CInternetSession session("Quorvex v1.2");
    for (const char* server_name : {"", "a/b", "user@host", "a b", "host#x", "host?x", "https://127.0.0.1"}) {
        try {
            delete session.GetHttpConnection(server_name, server.Port());
            ADD_FAILURE() << "accepted server name '" << server_name << "'";
        } catch (CInternetException* e) {
            EXPECT_EQ(e->m_dwError, ERROR_INTERNET_INVALID_URL);
            e->Delete();
        }
    }
    EXPECT_FALSE(session.SetOption(99, 1000));
    EXPECT_FALSE(session.SetOption(INTERNET_OPTION_CONNECT_TIMEOUT, 0));

    std::unique_ptr<CHttpConnection> connection(session.GetHttpConnection("127.0.0.1", server.Port()));
    try {
        delete connection->OpenRequest(2, "/");
        ADD_FAILURE() << "accepted a verb other than GET";
    } catch (CInternetException* e) {
        e->Delete();
    }
    std::unique_ptr<CHttpFile> file(connection->OpenRequest(CHttpConnection::HTTP_VERB_GET, "/"));
    const char headers[] = "X-Extra: 1\r\n";
    try {
        file->SendRequest(headers, sizeof headers - 1);
        ADD_FAILURE() << "sent extra headers";
    } catch (CInternetException* e) {
        e->Delete();
    }
    session.Close();
    try {
        delete session.GetHttpConnection("127.0.0.1", server.Port());
        ADD_FAILURE() << "closed session opened a connection";
    } catch (CInternetException* e) {
        EXPECT_EQ(e->m_dwError, ERROR_INTERNET_INCORRECT_HANDLE_STATE);
        e->Delete();
    }
    EXPECT_EQ(server.TotalRequests(), 0u);
}

// Each object can go in any state and in any order, and calls out of order
// throw instead of doing harm.
TEST_F(HttpClient, ObjectsAreSafeToDeleteInAnyState)
{
    server.SetResponse("/big", TestHttpResponse::Page(Pattern(50000)));
    auto expectThrows = [](auto call, const char* what) {
        try {
            call();
            ADD_FAILURE() << what;
        } catch (CInternetException* e) {
            EXPECT_NE(e->m_dwError, 0u) << what;
            e->Delete();
        }
    };
    char buf[1024];

    // Never sent; deleted after its session and connection.
    auto* session = new CInternetSession("Quorvex v1.2");
    auto* connection = session->GetHttpConnection("127.0.0.1", server.Port());
    CHttpFile* file = connection->OpenRequest(CHttpConnection::HTTP_VERB_GET, "/big");
    expectThrows([&] { file->Read(buf, sizeof buf); }, "read before send");
    session->Close();
    delete session;
    delete connection;
    delete file;

    // Half read, then closed and used again, then deleted.
    session = new CInternetSession("Quorvex v1.2");
    connection = session->GetHttpConnection("127.0.0.1", server.Port());
    file = connection->OpenRequest(CHttpConnection::HTTP_VERB_GET, "/big");
    file->SendRequest();
    expectThrows([&] { file->SendRequest(); }, "second send");
    EXPECT_EQ(file->Read(buf, sizeof buf), 1024u);
    EXPECT_EQ(std::string(buf, 1024), Pattern(1024));
    EXPECT_EQ(file->Read(buf, 0), 0u);
    file->Close();
    expectThrows([&] { file->Read(buf, sizeof buf); }, "read after close");
    delete file;
    delete connection;
    session->Close();
    delete session;

    // Send failed.
    INTERNET_PORT nClosed;
    {
        TestHttpServer gone;
        nClosed = gone.Port();
    }
    session = new CInternetSession("Quorvex v1.2");
    connection = session->GetHttpConnection("127.0.0.1", nClosed);
    file = connection->OpenRequest(CHttpConnection::HTTP_VERB_GET, "/");
    expectThrows([&] { file->SendRequest(); }, "send to a closed port");
    expectThrows([&] { file->Read(buf, sizeof buf); }, "read after a failed send");
    delete file;
    delete connection;
    delete session;
}

TEST_F(HttpClient, AbortAllWakesBlockedCallsPromptly)
{
    // The waits would look at the abort flag only after a minute: only the
    // wake-up meets the bound below.
    InternetSetWaitLimitForTesting(60000);
    server.SetResponse("/hang", TestHttpResponse::Hang());
    TestHttpResponse stuck = TestHttpResponse::Page(Pattern(5000));
    stuck.pieces = {{100, 0}, {4900, HANG_UNTIL_RELEASED}};
    server.SetResponse("/stuck", stuck);
    INTERNET_PORT nUnanswered = server.UnansweredPort();

    struct Blocked
    {
        INTERNET_PORT nPort;
        const char* object;
        Fetched f;
        long long endMs = 0;
    } blocked[] = {
        {nUnanswered, "/", {}},          // in connect
        {server.Port(), "/hang", {}},    // in send, waiting for the response
        {server.Port(), "/stuck", {}},   // in the first read, 100 bytes in
    };
    std::vector<std::thread> threads;
    for (Blocked& b : blocked) {
        threads.emplace_back([&b] {
            FetchOptions opt;
            opt.dwConnectTimeout = 30000;
            b.f = Fetch(b.nPort, b.object, opt);
            b.endMs = NowMs();
        });
    }
    ASSERT_TRUE(server.WaitForRequests(2, 5000));
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // let them settle into their waits

    long long abortMs = NowMs();
    InternetAbortAll();
    for (std::thread& t : threads)
        t.join();
    for (const Blocked& b : blocked) {
        EXPECT_FALSE(b.f.bOk) << b.object;
        EXPECT_EQ(b.f.dwError, ERROR_INTERNET_OPERATION_CANCELLED) << b.object;
        EXPECT_LT(b.endMs - abortMs, 900) << b.object;
    }
    EXPECT_TRUE(blocked[1].f.bFailedAtSend);
    EXPECT_FALSE(blocked[2].f.bFailedAtSend); // its headers were in, so the send returned
    EXPECT_TRUE(blocked[2].f.reads.empty());  // the 100 bytes were not handed out as a short page

    // Later calls fail at once, beginning with the session.
    try {
        CInternetSession later("Quorvex v1.2");
        ADD_FAILURE() << "session after abort";
    } catch (CInternetException* e) {
        EXPECT_EQ(e->m_dwError, ERROR_INTERNET_OPERATION_CANCELLED);
        e->Delete();
    }

    InternetResetAbortForTesting();
    server.SetResponse("/after", TestHttpResponse::Page("fine again"));
    Fetched f = Fetch(server.Port(), "/after");
    ASSERT_TRUE(f.bOk) << f.dwError;
    EXPECT_EQ(f.body, "fine again");
}

// The program may end while requests are still blocked: after InternetAbortAll
// the blocked calls give up while the static destructors run, and nothing they
// still use is gone.
TEST_F(HttpClient, ProgramEndsCleanlyWhileRequestsAreBlocked)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    server.SetResponse("/hang", TestHttpResponse::Hang());
    INTERNET_PORT nPort = server.Port();
    EXPECT_EXIT(
        {
            AfxInternetInit(); // on the main thread, before any worker, as the program does
            for (int i = 0; i < 8; i++)
                std::thread([nPort] { Fetch(nPort, "/hang"); }).detach();
            server.WaitForRequests(8, 5000);
            InternetAbortAll();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(HttpClient, ServerStopEndsAHangAndTheClientFails)
{
    server.SetResponse("/hang", TestHttpResponse::Hang());
    Fetched f;
    std::thread t([&] { f = Fetch(server.Port(), "/hang"); });
    ASSERT_TRUE(server.WaitForRequests(1, 5000));
    server.Stop();
    t.join();
    EXPECT_FALSE(f.bOk);
    EXPECT_NE(f.dwError, 0u);
    EXPECT_EQ(server.OpenConnections(), 0);
}

TEST_F(HttpClient, ReleaseEndsAHangAndTheResponseFollows)
{
    TestHttpResponse r = TestHttpResponse::Page("late");
    r.delayMs = HANG_UNTIL_RELEASED;
    server.SetResponse("/late", r);
    Fetched f;
    std::thread t([&] { f = Fetch(server.Port(), "/late"); });
    ASSERT_TRUE(server.WaitForRequests(1, 5000));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    server.Release();
    t.join();
    ASSERT_TRUE(f.bOk) << f.dwError;
    EXPECT_EQ(f.body, "late");
}

// Many workers at once, each with its own session, against generated pages.
TEST_F(HttpClient, ManyConcurrentRequestsOnGeneratedPages)
{
    server.SetHandler([](const TestHttpRequest& request) {
        return TestHttpResponse::Page("page " + request.target + "\n" + Pattern(3000));
    });
    const int nThreads = 200;
    std::atomic<int> nGood{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < nThreads; i++) {
        threads.emplace_back([&, i] {
            for (int k = 0; k < 5; k++) {
                std::string target = "/gen/" + std::to_string(i) + "/" + std::to_string(k);
                Fetched f = Fetch(server.Port(), target.c_str());
                if (f.bOk && f.body == "page " + target + "\n" + Pattern(3000))
                    nGood++;
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(nGood.load(), nThreads * 5);
    EXPECT_EQ(server.TotalRequests(), static_cast<size_t>(nThreads * 5));
    EXPECT_EQ(server.RequestCount("/gen/199/4"), 1);
}

} // namespace

// A request that finds no descriptor free for its connection waits for one
// (other transfers free theirs as they end) instead of failing at once. Its
// abort check still reaches it while it waits, and its time bound ends the wait.
// The same holds for its host name's lookup, which needs descriptors of its
// own: one that finds none is no name that does not resolve. (Each request
// looks its name up anew here; the cache that requests share would otherwise
// answer it.)
TEST_F(HttpClient, ConnectionWithoutAFreeDescriptorWaitsForOne)
{
    server.SetResponse("/page", TestHttpResponse::Page("waited for"));
    static std::atomic<bool> bAbandon{false};
    INTERNET_ABORT_CHECK check = [](LPVOID) { return bAbandon.load(); };
    struct
    {
        const char* name;
        bool bByName;   // the server by this machine's host name, not its address
        bool bFreeOne;  // descriptors come free after a while
        bool bAbandon;  // the check says to abandon after a while
        DWORD dwTimeLimit;
        DWORD dwError;  // 0: the page arrives
    } cases[] = {
        {"descriptors come free", false, true, false, 0, 0},
        {"abandoned while waiting", false, false, true, 0, ERROR_INTERNET_OPERATION_CANCELLED},
        {"time bound passes", false, false, false, 1500, ERROR_INTERNET_CANNOT_CONNECT},
        {"by name, descriptors come free", true, true, false, 0, 0},
        {"by name, abandoned while waiting", true, false, true, 0, ERROR_INTERNET_OPERATION_CANCELLED},
        {"by name, time bound passes", true, false, false, 1500, ERROR_INTERNET_NAME_NOT_RESOLVED},
    };
    const std::string strHost = LoopbackHostName();
    InternetShareNamesForTesting(false);
    // Once beforehand, so that nothing the fetch does is done for the first
    // time while no descriptor is free (the undefined-behaviour checker needs
    // one for its first look at a type).
    server.SetResponse("/closed", TestHttpResponse::Close());
    ASSERT_TRUE(Fetch(server.Port(), "/page").bOk);
    ASSERT_FALSE(Fetch(server.Port(), "/closed").bOk);
    FetchOptions byName;
    byName.server = strHost.c_str();
    if (!strHost.empty()) {
        ASSERT_TRUE(Fetch(server.Port(), "/page", byName).bOk);
    }
    const int kSpare = 16; // room above the lowest free descriptor, for the hog below to take
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.bByName && strHost.empty()) {
            std::cout << "skipped \"" << c.name << "\": this machine's host name is not a name for 127.0.0.1 alone\n";
            continue;
        }
        bAbandon = false;
        int nLowestFree = dup(0);
        ASSERT_GE(nLowestFree, 0);
        close(nLowestFree);
        rlimit old;
        ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
        rlimit limit = old;
        limit.rlim_cur = static_cast<rlim_t>(nLowestFree + kSpare);
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
        std::atomic<bool> bFull{false}; // no descriptor is left
        // The fetch thread runs, and ends, only while descriptors are to be
        // had; the fetch itself runs while none is.
        std::atomic<bool> bFetchRuns{false}, bFetched{false}, bReleased{false};
        Fetched f;
        long long nEndMs = 0;
        std::thread fetch([&] {
            bFetchRuns = true;
            while (!bFull)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            FetchOptions opt;
            if (c.bByName)
                opt.server = strHost.c_str();
            opt.dwReceiveTimeout = c.dwTimeLimit;
            opt.pfnAbortCheck = check;
            f = Fetch(server.Port(), "/page", opt);
            nEndMs = NowMs();
            bFetched = true;
            while (!bReleased)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        // Every descriptor is taken, and taken again as soon as the client
        // frees one of its own, until the event.
        std::vector<int> blockers;
        std::atomic<bool> bHold{true};
        std::thread hog([&] {
            while (!bFetchRuns)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            while (bHold) {
                int fd = dup(0);
                if (fd >= 0) {
                    blockers.push_back(fd);
                } else {
                    bFull = true;
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            }
            for (int fd : blockers)
                close(fd);
        });

        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        long long nEventMs = NowMs();
        if (c.bFreeOne) {
            bHold = false;
            hog.join();
        }
        if (c.bAbandon)
            bAbandon = true;
        for (int i = 0; i < 9000 && !bFetched; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (hog.joinable()) {
            bHold = false;
            hog.join();
        }
        setrlimit(RLIMIT_NOFILE, &old);
        bReleased = true;
        fetch.join();

        EXPECT_EQ(f.dwError, c.dwError);
        EXPECT_EQ(f.bOk, c.dwError == 0);
        if (f.bOk) {
            EXPECT_EQ(f.body, "waited for");
        }
        EXPECT_GE(nEndMs, nEventMs); // nothing ended before the event
        if (c.bAbandon) {
            EXPECT_LT(nEndMs - nEventMs, 900);
        }
    }
    InternetShareNamesForTesting(true);
}

// A request that waits on the network (for its connection, its answer, its
// body) looks at its session's abort check at least every quarter of a second,
// which is how a stop reaches a crawl's workers.
TEST_F(HttpClient, WaitingRequestLooksAtItsAbortCheckEveryQuarterSecond)
{
    server.SetResponse("/hang", TestHttpResponse::Hang());
    TestHttpResponse stuck = TestHttpResponse::Page(Pattern(5000));
    stuck.pieces = {{100, 0}, {4900, HANG_UNTIL_RELEASED}};
    server.SetResponse("/stuck", stuck);
    struct Waiter
    {
        INTERNET_PORT nPort;
        const char* object;
        std::vector<long long> checks; // when the check was asked
        std::atomic<bool> bAbandon{false};
        Fetched f;
    } waiters[] = {
        {server.UnansweredPort(), "/", {}, {false}, {}}, // in connect
        {server.Port(), "/hang", {}, {false}, {}},       // waiting for the answer
        {server.Port(), "/stuck", {}, {false}, {}},      // in a read
    };
    INTERNET_ABORT_CHECK check = [](LPVOID pContext) {
        Waiter* w = static_cast<Waiter*>(pContext);
        w->checks.push_back(NowMs());
        return w->bAbandon.load();
    };
    std::vector<std::thread> threads;
    for (Waiter& w : waiters) {
        threads.emplace_back([&w, check] {
            FetchOptions opt;
            opt.dwConnectTimeout = 30000;
            opt.pfnAbortCheck = check;
            opt.pAbortContext = &w;
            w.f = Fetch(w.nPort, w.object, opt);
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    for (Waiter& w : waiters)
        w.bAbandon = true;
    for (std::thread& t : threads)
        t.join();
    for (const Waiter& w : waiters) {
        EXPECT_EQ(w.f.dwError, ERROR_INTERNET_OPERATION_CANCELLED) << w.object;
        ASSERT_GE(w.checks.size(), 2u) << w.object;
        long long nLongestGap = 0;
        for (size_t i = 1; i < w.checks.size(); ++i)
            nLongestGap = std::max(nLongestGap, w.checks[i] - w.checks[i - 1]);
        EXPECT_LT(nLongestGap, 400) << w.object;
        EXPECT_GE(w.checks.back() - w.checks.front(), 2000) << w.object; // it did wait
    }
    server.Release();
}

// A multi handle that saw anything go wrong is freed, never kept for the next
// transfer: libcurl can leave one unsound after a failed allocation (a
// per-socket hash of no slots, a division by zero at its next use).
TEST_F(HttpClient, MultiHandleThatSawAFailureIsNotKept)
{
    server.SetResponse("/page", TestHttpResponse::Page(Pattern(20000)));
    TestHttpResponse cut = TestHttpResponse::Page(Pattern(20000));
    cut.closeAfter = 5000;
    server.SetResponse("/cut", cut);
    ASSERT_TRUE(Fetch(server.Port(), "/page").bOk); // one multi handle is kept from here on
    ASSERT_TRUE(Fetch(server.Port(), "/page").bOk);
    const size_t nKept = IdleMultiCountForTesting();
    ASSERT_GE(nKept, 1u);

    // A transfer that failed on the network leaves its handle sound: kept.
    EXPECT_FALSE(Fetch(server.Port(), "/cut").bOk);
    EXPECT_EQ(IdleMultiCountForTesting(), nKept);

    // libcurl's allocations failing from the nth on, wherever that falls:
    // whatever the fetch then gives, a handle that saw a failure is not kept.
    int nSawFailure = 0, nFailedFetches = 0;
    for (long nAfter = 0; nAfter < 200; ++nAfter) {
        SCOPED_TRACE(nAfter);
        const size_t nBefore = IdleMultiCountForTesting();
        const unsigned long nFailedBefore = HttpFailedAllocations();
        HttpFailAllocationsForTesting(nAfter);
        Fetched f = Fetch(server.Port(), "/page");
        HttpFailAllocationsForTesting(-1);
        if (HttpFailedAllocations() != nFailedBefore) {
            // A failure after the transfer let its handle go (freeing the
            // easy handle, say) may leave the fetch whole and its handle kept.
            ++nSawFailure;
            if (!f.bOk) {
                EXPECT_EQ(IdleMultiCountForTesting(), nBefore - 1);
            }
        } else {
            EXPECT_TRUE(f.bOk);
            EXPECT_EQ(IdleMultiCountForTesting(), nBefore);
        }
        if (f.bOk) {
            EXPECT_EQ(f.body, Pattern(20000));
        }
        nFailedFetches += !f.bOk;
        ASSERT_TRUE(Fetch(server.Port(), "/page").bOk); // the next fetch is sound
    }
    EXPECT_GT(nSawFailure, 20);
    EXPECT_GT(nFailedFetches, 10);
}

// A transfer holds at most one of libcurl's writes beyond what its reader has
// taken, however slowly the reader reads a body that arrives at full speed:
// libcurl is paused until the reader wants more.
TEST_F(HttpClient, SpillStaysBoundedWhileTheReaderIsSlow)
{
    const size_t nBody = 8 * 1024 * 1024;
    server.SetResponse("/large", TestHttpResponse::Page(Pattern(nBody)));
    ASSERT_TRUE(HttpLibraryInit());
    HttpSettings settings;
    HttpTransfer transfer(settings, server.Url("/large"), false);
    transfer.Send();
    EXPECT_EQ(transfer.ContentLength(), static_cast<int64_t>(nBody));
    std::string body;
    size_t nMostHeld = 0;
    char buf[1024];
    for (int i = 0; i < 100000; ++i) {
        // Now and then the reader dawdles, so that the socket's buffers fill.
        if (i % 512 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        UINT n = transfer.Read(buf, sizeof buf);
        body.append(buf, n);
        nMostHeld = std::max(nMostHeld, transfer.SpillHeldForTesting());
        if (n < sizeof buf)
            break;
    }
    EXPECT_TRUE(body == Pattern(nBody));
    EXPECT_LE(nMostHeld, HttpTransfer::SPILL_LIMIT);
    EXPECT_GT(nMostHeld, 0u);
}

// A connection that finds no descriptor free frees the kept multi handles (each
// holds the two descriptors of its wake-up channel): when those are the only
// descriptors to be had, the request gets its connection from them.
TEST_F(HttpClient, DescriptorWaitFreesTheKeptMultiHandles)
{
    server.SetResponse("/page", TestHttpResponse::Page("from kept descriptors"));
    ASSERT_TRUE(Fetch(server.Port(), "/page").bOk);
    for (int i = 0; i < 3; ++i)
        GiveBackMulti(curl_multi_init(), true);
    ASSERT_GE(IdleMultiCountForTesting(), 3u);

    rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
    int nLowestFree = dup(0);
    ASSERT_GE(nLowestFree, 0);
    close(nLowestFree);
    rlimit limit = old;
    // High enough that the handle the request gives back is kept too (an
    // eighth of the limit may be kept).
    limit.rlim_cur = static_cast<rlim_t>(nLowestFree + 64);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
    ASSERT_LT(IdleMultiCountForTesting(), limit.rlim_cur / 8);
    // Every descriptor is taken once, and nothing takes them back later.
    std::vector<int> blockers;
    for (int fd; (fd = dup(0)) >= 0;)
        blockers.push_back(fd);
    FetchOptions opt;
    opt.dwReceiveTimeout = 3000;
    Fetched f = Fetch(server.Port(), "/page", opt);
    for (int fd : blockers)
        close(fd);
    setrlimit(RLIMIT_NOFILE, &old);

    EXPECT_TRUE(f.bOk) << f.dwError;
    EXPECT_EQ(f.body, "from kept descriptors");
}

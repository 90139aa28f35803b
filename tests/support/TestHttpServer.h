// A scriptable HTTP/1.0 server for tests, on 127.0.0.1 with a port of the
// system's choosing. One request per connection, many connections at once.
//
// Each request is answered by the response set for its exact target (as it
// stands in the request line, so a proxied request is looked up by its absolute
// address), else by the handler, else with an empty 404. A response can come in
// pieces with pauses between them, hang until released, stop or close half-way
// through its body, or not come at all. Every request is recorded.
//
//   TestHttpServer server;                       // listening from here on
//   server.SetResponse("/a", TestHttpResponse::Page("<html>...</html>"));
//   ... fetch server.Url("/a") ...
//   EXPECT_EQ(server.RequestCount("/a"), 1);
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A pause that lasts until TestHttpServer::Release or Stop.
const int HANG_UNTIL_RELEASED = -1;

struct TestHttpRequest
{
    std::string method;
    std::string target;
    std::string version;
    std::vector<std::pair<std::string, std::string>> headers; // in arrival order, values trimmed

    // The first value of the header (name without regard to case), or "".
    std::string Header(const std::string& name) const;
    bool HasHeader(const std::string& name) const;
};

struct TestHttpPiece
{
    size_t size;
    int delayMs; // pause before the piece, or HANG_UNTIL_RELEASED
};

struct TestHttpResponse
{
    int status = 200;
    std::string reason = "OK";
    std::vector<std::string> headers; // extra lines, "Name: value"
    bool contentLength = true;        // add "Content-Length: <body size>"
    std::string body;
    // When not empty, sent instead of the status line and headers, verbatim
    // (so it must end with its own blank line if it wants one).
    std::string rawHead;

    bool closeWithoutResponse = false; // read the request, then close
    int delayMs = 0;                   // pause before anything is sent, or HANG_UNTIL_RELEASED
    // The body goes out in these pieces; whatever they leave over follows at once.
    std::vector<TestHttpPiece> pieces;
    // Close the connection after this many body bytes (the rest never comes).
    size_t closeAfter = static_cast<size_t>(-1);

    // After the body (and its pieces), `endless` goes out again and again, each
    // time after a pause of endlessDelayMs, until the client closes or the
    // server stops: a body that never ends. No Content-Length then.
    std::string endless;
    int endlessDelayMs = 0;
    size_t endlessTimes = 0; // when not 0: `endless` goes out this many times, then the body ends

    static TestHttpResponse Page(std::string body, int status = 200);
    static TestHttpResponse Hang(); // no answer until released, then an empty 200
    static TestHttpResponse Close();
    // Hostile answers: a body that streams at full speed for ever, and one that
    // trickles `piece` bytes every delayMs for ever.
    static TestHttpResponse Endless(size_t piece = 64 * 1024);
    static TestHttpResponse Trickle(size_t piece, int delayMs);
    // A body of about nBytes of text lines that ends (with the connection),
    // held as one 64 KB piece sent again and again, however large it is.
    static TestHttpResponse Large(size_t nBytes);
    // Splits the body into pieces of `size` bytes, each after a pause of delayMs.
    TestHttpResponse& InPieces(size_t size, int delayMs);
};

class TestHttpServer
{
public:
    // Listens at once; throws std::runtime_error when it cannot.
    TestHttpServer();
    ~TestHttpServer();

    // Ends every pause, closes every connection and joins every thread. Later
    // calls do nothing.
    void Stop();

    uint16_t Port() const { return m_nPort; }
    // "http://127.0.0.1:<port>" followed by the target.
    std::string Url(const std::string& target = "") const;

    void SetResponse(const std::string& target, TestHttpResponse response);
    // For targets without a response of their own. Runs on many threads at once.
    void SetHandler(std::function<TestHttpResponse(const TestHttpRequest&)> handler);

    // Ends the pauses in progress (timed ones and hangs); the responses go on.
    void Release();

    // Whether Requests() keeps each request (on by default). Counts are kept
    // either way; a generated site of many pages may turn this off.
    void SetRecording(bool bRecord);
    std::vector<TestHttpRequest> Requests() const;
    int RequestCount(const std::string& target) const;
    size_t TotalRequests() const;
    // Waits until at least n requests have arrived; false after timeoutMs.
    bool WaitForRequests(size_t n, int timeoutMs) const;
    // Connections accepted and not yet closed.
    int OpenConnections() const;
    // The most bytes of `endless` sent on one connection that has ended.
    size_t MostEndlessBytesSent() const;

    // A port on 127.0.0.1 whose accept queue is kept full, so that a new
    // connection gets no answer and its connect times out.
    uint16_t UnansweredPort();

private:
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    void AcceptLoop();
    void PoolLoop();
    void Serve(int fd);
    bool ReadRequest(int fd, TestHttpRequest* pRequest);
    TestHttpResponse ResponseFor(const TestHttpRequest& request);
    void SendResponse(int fd, const TestHttpResponse& response);
    // Pauses; false when the server stops meanwhile.
    bool Pause(int ms);

    int m_listenFd = -1;
    uint16_t m_nPort = 0;
    std::thread m_acceptThread;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;           // pool threads: work or stop
    std::condition_variable m_pauseEnd;       // pauses: release or stop
    mutable std::condition_variable m_arrived; // WaitForRequests
    bool m_bStopping = false;
    std::vector<std::thread> m_pool;
    size_t m_nIdle = 0;                       // pool threads not serving a connection
    std::vector<int> m_queue;                 // accepted, waiting for a pool thread
    std::vector<int> m_open;                  // accepted and not yet closed
    unsigned m_nReleases = 0;

    std::map<std::string, TestHttpResponse> m_responses;
    std::function<TestHttpResponse(const TestHttpRequest&)> m_handler;
    bool m_bRecord = true;
    std::vector<TestHttpRequest> m_requests;
    std::map<std::string, int> m_counts;
    size_t m_nTotal = 0;
    size_t m_nMostEndlessBytes = 0;

    int m_unansweredFd = -1;
    uint16_t m_nUnansweredPort = 0;
    std::vector<int> m_fillers; // connections that fill the unanswered port's queue
};

#include "support/TestHttpServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <system_error>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Checked before each append, so a head can grow to one 4096-byte read past this before the
// request is dropped.
const size_t MAX_REQUEST_HEAD = 64 * 1024;

// A listening socket on 127.0.0.1 with a port of the system's choosing.
int Listen(int nBacklog, uint16_t* pPort)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // Binding port 0 lets the kernel choose a port, which getsockname then reads back.
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, nBacklog) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        close(fd);
        return -1;
    }
    *pPort = ntohs(addr.sin_port);
    return fd;
}

bool SendAll(int fd, const char* p, size_t n)
{
    while (n > 0) {
        // MSG_NOSIGNAL makes a closed peer return an error instead of raising SIGPIPE in the test
        // process.
        ssize_t k = send(fd, p, n, MSG_NOSIGNAL);
        if (k < 0 && errno == EINTR)
            continue;
        // Interrupted sends are retried; any other error, or 0 bytes sent, gives false.
        if (k <= 0)
            return false;
        p += k;
        n -= static_cast<size_t>(k);
    }
    return true;
}

std::string Trim(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return "";
    // Trailing CR is trimmed as well, so a CRLF header value loses it; an all-blank string gives
    // "".
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

} // namespace

std::string TestHttpRequest::Header(const std::string& name) const
{
    for (const auto& h : headers) {
        // Names match case-insensitively and the first match wins; an absent header gives "", the
        // same as an empty value, which is what HasHeader tells apart.
        if (strcasecmp(h.first.c_str(), name.c_str()) == 0)
            return h.second;
    }
    return "";
}

bool TestHttpRequest::HasHeader(const std::string& name) const
{
    for (const auto& h : headers) {
        if (strcasecmp(h.first.c_str(), name.c_str()) == 0)
            return true;
    }
    return false;
}

TestHttpResponse TestHttpResponse::Page(std::string body, int status)
{
    TestHttpResponse r;
    r.status = status;
    r.reason = status == 200 ? "OK" : status == 404 ? "Not Found" : "Status";
    r.body = std::move(body);
    return r;
}

TestHttpResponse TestHttpResponse::Hang()
{
    TestHttpResponse r;
    // A negative delay makes Pause wait until Release or Stop.
    r.delayMs = HANG_UNTIL_RELEASED;
    return r;
}

TestHttpResponse TestHttpResponse::Close()
{
    TestHttpResponse r;
    // The connection is closed without a byte being sent.
    r.closeWithoutResponse = true;
    return r;
}

TestHttpResponse TestHttpResponse::Endless(size_t piece)
{
    TestHttpResponse r;
    // No Content-Length, because endlessTimes stays 0 and the filler is repeated until sending
    // fails.
    r.contentLength = false;
    r.endless.assign(piece, 'x');
    return r;
}

TestHttpResponse TestHttpResponse::Trickle(size_t piece, int delayMs)
{
    TestHttpResponse r = Endless(piece);
    r.endlessDelayMs = delayMs;
    return r;
}

TestHttpResponse TestHttpResponse::Large(size_t nBytes)
{
    const size_t nPiece = 64 * 1024;
    TestHttpResponse r;
    r.contentLength = false;
    // 1024 lines of 63 x and a line feed make 65536 bytes.
    for (size_t i = 0; i < nPiece / 64; ++i)
        r.endless += std::string(63, 'x') + "\n";
    // Whole pieces only, at least one: 200000 bytes gives 3 pieces, 196608 bytes.
    r.endlessTimes = std::max<size_t>(1, nBytes / nPiece);
    return r;
}

TestHttpResponse& TestHttpResponse::InPieces(size_t size, int delay)
{
    pieces.clear();
    // A size of 0 gives no pieces; a 10-byte body in pieces of 4 gives 4, 4 and 2, each sent after
    // the delay.
    for (size_t at = 0; size > 0 && at < body.size(); at += size)
        pieces.push_back({std::min(size, body.size() - at), delay});
    return *this;
}

TestHttpServer::TestHttpServer()
{
    m_listenFd = Listen(SOMAXCONN, &m_nPort);
    if (m_listenFd < 0)
        throw std::runtime_error("test server: cannot listen on 127.0.0.1");
    // The accept thread starts at once, so requests can arrive before any response is set; unset
    // targets get the handler or 404.
    m_acceptThread = std::thread(&TestHttpServer::AcceptLoop, this);
}

TestHttpServer::~TestHttpServer()
{
    Stop();
}

void TestHttpServer::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A second call returns at once, so the destructor's Stop does nothing after an explicit
        // one.
        if (m_bStopping)
            return;
        m_bStopping = true;
        // Wakes every read and write on an open connection; the pool threads
        // then close them.
        for (int fd : m_open)
            shutdown(fd, SHUT_RDWR);
    }
    m_wake.notify_all();
    m_pauseEnd.notify_all();
    // Makes the blocked accept fail; with m_bStopping set, AcceptLoop then returns.
    shutdown(m_listenFd, SHUT_RDWR); // ends the blocked accept
    // Joined before the close, so the descriptor is not reused while accept may still use it.
    m_acceptThread.join();
    close(m_listenFd);
    // No thread is added once m_bStopping is set, so the pool is fixed now.
    for (std::thread& t : m_pool)
        t.join();
    std::lock_guard<std::mutex> lock(m_mutex);
    // Connections no pool thread took are closed here, since all pool threads have ended.
    for (int fd : m_queue) {
        m_open.erase(std::find(m_open.begin(), m_open.end(), fd));
        close(fd);
    }
    m_queue.clear();
    for (int fd : m_fillers)
        close(fd);
    m_fillers.clear();
    if (m_unansweredFd >= 0)
        close(m_unansweredFd);
}

std::string TestHttpServer::Url(const std::string& target) const
{
    return "http://127.0.0.1:" + std::to_string(m_nPort) + target;
}

void TestHttpServer::SetResponse(const std::string& target, TestHttpResponse response)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Replaces any earlier response for the target and takes precedence over the handler.
    m_responses[target] = std::move(response);
}

void TestHttpServer::SetHandler(std::function<TestHttpResponse(const TestHttpRequest&)> handler)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_handler = std::move(handler);
}

void TestHttpServer::Release()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Ends every pause that began before this call, since Pause compares the count it saw at
        // its start.
        m_nReleases++;
    }
    m_pauseEnd.notify_all();
}

void TestHttpServer::SetRecording(bool bRecord)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bRecord = bRecord;
}

std::vector<TestHttpRequest> TestHttpServer::Requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

int TestHttpServer::RequestCount(const std::string& target) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_counts.find(target);
    return it == m_counts.end() ? 0 : it->second;
}

size_t TestHttpServer::TotalRequests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nTotal;
}

bool TestHttpServer::WaitForRequests(size_t n, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // False when fewer than n requests have arrived by the timeout.
    return m_arrived.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_nTotal >= n; });
}

int TestHttpServer::OpenConnections() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_open.size());
}

uint16_t TestHttpServer::UnansweredPort()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Built once; later calls, and calls during Stop, return the stored port.
    if (m_unansweredFd >= 0 || m_bStopping)
        return m_nUnansweredPort;
    // A backlog of 0 queues one connection. Connect until one gets stuck: from
    // then on the kernel drops every new connection's first packet.
    m_unansweredFd = Listen(0, &m_nUnansweredPort);
    if (m_unansweredFd < 0)
        throw std::runtime_error("test server: cannot listen on 127.0.0.1");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(m_nUnansweredPort);
    // At most 16 filler connections; the first whose connect does not complete within 200 ms shows
    // the queue is full.
    for (int i = 0; i < 16; i++) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0)
            break;
        m_fillers.push_back(fd);
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0)
            continue;
        if (errno != EINPROGRESS)
            break;
        pollfd p{fd, POLLOUT, 0};
        if (poll(&p, 1, 200) == 0)
            break; // this one hangs: the queue is full
    }
    return m_nUnansweredPort;
}

void TestHttpServer::AcceptLoop()
{
    for (;;) {
        int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            // Interruptions and aborted connections are retried, and descriptor exhaustion waits
            // 10 ms first; other errors, or stopping, end the loop.
            if (errno == EINTR || errno == ECONNABORTED || errno == EMFILE || errno == ENFILE) {
                if (errno == EMFILE || errno == ENFILE)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                std::lock_guard<std::mutex> lock(m_mutex);
                if (!m_bStopping)
                    continue;
            }
            return; // the listening socket was shut down
        }
        int one = 1;
        // Small pieces then go out at once, so their timing matches their delays.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::lock_guard<std::mutex> lock(m_mutex);
        // Checked under the lock, so no connection is added after Stop has shut down the open
        // ones.
        if (m_bStopping) {
            close(fd);
            return;
        }
        m_open.push_back(fd);
        m_queue.push_back(fd);
        // A new thread counts as idle at once; if none can be created, the connection waits in the
        // queue.
        if (m_queue.size() > m_nIdle) {
            try {
                m_pool.emplace_back(&TestHttpServer::PoolLoop, this);
                m_nIdle++;
            } catch (const std::system_error&) {
                // No thread to be had: a pool thread serves it when it is free.
            }
        }
        m_wake.notify_one();
    }
}

void TestHttpServer::PoolLoop()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [&] { return m_bStopping || !m_queue.empty(); });
        if (m_bStopping)
            return;
        int fd = m_queue.front();
        // Connections are served in the order they were accepted.
        m_queue.erase(m_queue.begin());
        m_nIdle--;
        // The lock is released while serving, so other threads and Stop can proceed.
        lock.unlock();
        Serve(fd);
        lock.lock();
        // Removed from m_open and closed under the lock, so Stop never shuts down a descriptor
        // number that has been reused.
        m_open.erase(std::find(m_open.begin(), m_open.end(), fd));
        close(fd);
        m_nIdle++;
    }
}

void TestHttpServer::Serve(int fd)
{
    TestHttpRequest request;
    // A failed read closes the connection without an answer and is not counted.
    if (!ReadRequest(fd, &request))
        return;
    TestHttpResponse response = ResponseFor(request);
    SendResponse(fd, response);
}

bool TestHttpServer::ReadRequest(int fd, TestHttpRequest* pRequest)
{
    std::string head;
    char buf[4096];
    size_t nEnd = std::string::npos;
    while (nEnd == std::string::npos) {
        ssize_t k = recv(fd, buf, sizeof buf, 0);
        if (k < 0 && errno == EINTR)
            continue;
        // A peer that closes before the blank line, or an oversized head, gives up the request.
        if (k <= 0 || head.size() > MAX_REQUEST_HEAD)
            return false;
        head.append(buf, static_cast<size_t>(k));
        nEnd = head.find("\r\n\r\n");
        if (nEnd == std::string::npos)
            nEnd = head.find("\n\n");
    }
    // Anything after the blank line, such as a body, is dropped.
    head.resize(nEnd);

    size_t nLineEnd = head.find('\n');
    std::string line = head.substr(0, nLineEnd);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    size_t s1 = line.find(' ');
    // Method up to the first space, version after the last: "GET /a b HTTP/1.1" gives the target
    // "/a b"; fewer than two spaces fails.
    size_t s2 = line.rfind(' ');
    if (s1 == std::string::npos || s2 == s1)
        return false;
    pRequest->method = line.substr(0, s1);
    pRequest->target = line.substr(s1 + 1, s2 - s1 - 1);
    pRequest->version = line.substr(s2 + 1);
    while (nLineEnd != std::string::npos) {
        size_t nStart = nLineEnd + 1;
        nLineEnd = head.find('\n', nStart);
        std::string h = head.substr(nStart, nLineEnd == std::string::npos ? std::string::npos : nLineEnd - nStart);
        size_t colon = h.find(':');
        // Lines without a colon are skipped; values are trimmed, names are not.
        if (colon != std::string::npos)
            pRequest->headers.emplace_back(h.substr(0, colon), Trim(h.substr(colon + 1)));
    }

    std::lock_guard<std::mutex> lock(m_mutex);
    m_nTotal++;
    // Counts are kept by target even when recording is off.
    m_counts[pRequest->target]++;
    if (m_bRecord)
        m_requests.push_back(*pRequest);
    m_arrived.notify_all();
    return true;
}

TestHttpResponse TestHttpServer::ResponseFor(const TestHttpRequest& request)
{
    std::function<TestHttpResponse(const TestHttpRequest&)> handler;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_responses.find(request.target);
        if (it != m_responses.end())
            return it->second;
        // The handler is copied so that it runs without the lock and may call the server's locking
        // methods.
        handler = m_handler;
    }
    if (handler)
        return handler(request);
    return TestHttpResponse::Page("", 404);
}

void TestHttpServer::SendResponse(int fd, const TestHttpResponse& r)
{
    if (r.closeWithoutResponse)
        return;
    // A pause ended by Stop abandons the response.
    if (r.delayMs != 0 && !Pause(r.delayMs))
        return;
    // A raw head replaces the generated one entirely, Content-Length included.
    std::string head = r.rawHead;
    if (head.empty()) {
        // HTTP/1.0, so without Content-Length the client reads until the connection closes.
        head = "HTTP/1.0 " + std::to_string(r.status) + " " + r.reason + "\r\n";
        for (const std::string& h : r.headers)
            head += h + "\r\n";
        if (r.contentLength)
            head += "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
        head += "\r\n";
    }
    if (!SendAll(fd, head.data(), head.size()))
        return;

    // A 100-byte body with closeAfter 30 sends 30 bytes and then skips the endless part.
    size_t nLimit = std::min(r.body.size(), r.closeAfter);
    size_t nSent = 0;
    for (const TestHttpPiece& piece : r.pieces) {
        if (nSent >= nLimit)
            break;
        if (piece.delayMs != 0 && !Pause(piece.delayMs))
            return;
        size_t n = std::min(piece.size, nLimit - nSent);
        if (!SendAll(fd, r.body.data() + nSent, n))
            return;
        nSent += n;
    }
    // Whatever the pieces did not cover is sent at once.
    if (nSent < nLimit && !SendAll(fd, r.body.data() + nSent, nLimit - nSent))
        return;
    if (r.endless.empty() || nLimit < r.body.size())
        return;
    size_t nEndless = 0;
    // endlessTimes 0 repeats until a send fails.
    for (size_t nTimes = 0; r.endlessTimes == 0 || nTimes < r.endlessTimes; ++nTimes) {
        if (r.endlessDelayMs != 0 && !Pause(r.endlessDelayMs))
            break;
        if (!SendAll(fd, r.endless.data(), r.endless.size()))
            break; // the client has gone, or Stop has shut the connection
        nEndless += r.endless.size();
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // Keeps the largest endless total of all responses.
    m_nMostEndlessBytes = std::max(m_nMostEndlessBytes, nEndless);
}

size_t TestHttpServer::MostEndlessBytesSent() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nMostEndlessBytes;
}

bool TestHttpServer::Pause(int ms)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The release count at the start; a later Release changes it and ends the wait.
    unsigned nReleases = m_nReleases;
    auto bEnded = [&] { return m_bStopping || m_nReleases != nReleases; };
    if (ms < 0)
        m_pauseEnd.wait(lock, bEnded);
    else
        m_pauseEnd.wait_for(lock, std::chrono::milliseconds(ms), bEnded);
    // False only when stopping, which tells the caller to abandon the response.
    return !m_bStopping;
}

// The floor of the crawl's own rules: what fetching and storing every page of a
// site costs when a program does only what the engine's rules force per page,
// and nothing else.
//
//   qv_floor_bench [--spawn-rule] [--read-size 1024|16384] SITE_DIR
//
// SITE_DIR is what qv_gen_site wrote; the addresses come from its urls.txt, so
// there is no parsing and no URL table. Each page gets a new thread with a
// 256 KB stack, which opens a new TCP connection, sends an HTTP/1.0 GET, reads
// the response in pieces of 1,024 bytes (or of 16,384, as an HTTP client's
// receive buffer takes it) and writes the body to the next numbered file "htm/NNNNN.htm" under one lock. 200 pages are in flight at
// once: a thread that ends starts the thread of the next page. The run goes
// into a temporary folder under TMPDIR (removed unless QV_BENCH_KEEP is set)
// and prints one line in the form of qv_crawl_bench:
//
//   tool=floor pages=20000 wall_s=1.234 pages_per_s=16207 mb_per_s=50.1 cpu_s=4.10 peak_rss_mb=31.2
//
// (mb_per_s: the bodies' bytes stored, in millions, per second.)
// With --spawn-rule (tool=floor-rule) the threads follow the engine's rule for
// starting workers instead: a thread that ends takes one lock, and only when it
// finds at most 180 threads counted (itself included) does it start new ones,
// under that lock, while at most 200 are counted; then it counts itself out.
// So the threads are started in bursts by a few threads, as the engine's are.
//
// The exit status is 0 only when every page was stored.
//
//   qv_floor_bench --thread-cost
//
// measures what starting a thread costs on this machine: a new thread with a
// 256 KB stack, created and joined one after another, against handing work to
// a thread that waits for it (a wake-up through a condition variable) and
// waiting for its answer, each a round trip, and prints
//
//   tool=thread-cost create_us=25.1 create_cpu_us=30.2 wake_us=6.3 wake_cpu_us=5.0
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <netinet/in.h>
#include <pthread.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

const int IN_FLIGHT = 200;
const int SPAWN_LIMIT = 180; // the engine's rule: start more only at or below this count

bool g_bSpawnRule = false;
std::mutex g_threadsLock; // with --spawn-rule: the count and the starts
int g_nCounted = 0;       // under g_threadsLock
const size_t STACK_SIZE = 256 * 1024;
// The read sizes: an HTTP/1.0 client reading in 1 KB pieces, or one reading
// into a 16 KB receive buffer as HTTP clients do.
const size_t SMALL_READ_SIZE = 1024;
const size_t LARGE_READ_SIZE = 16 * 1024;
size_t g_nReadSize = SMALL_READ_SIZE;

struct Page
{
    std::string strPath;    // the part of the address after host:port
    std::string strRequest; // the whole GET request
};

std::vector<Page> g_pages;
sockaddr_in g_server{};

std::atomic<size_t> g_nNext{0};    // the next page to start
std::atomic<size_t> g_nStored{0};  // pages written
std::atomic<size_t> g_nBytes{0};   // their bytes
std::atomic<size_t> g_nFinished{0};
std::mutex g_pageLock; // numbers the pages and writes their files
int g_nPageNumber = 0; // under g_pageLock

std::mutex g_doneMutex;
std::condition_variable g_done;

void StartPage(size_t nPage);

// Reads the response in pieces of N bytes into strResponse; false on any
// failure. The piece's buffer is on the thread's stack and no larger than a
// piece: a larger frame on each new thread's stack costs its page faults on
// every page.
template <size_t N>
bool ReadResponse(int fd, std::string& strResponse)
{
    char buffer[N];
    for (;;) {
        ssize_t n = recv(fd, buffer, N, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n == 0;
        strResponse.append(buffer, static_cast<size_t>(n));
    }
}

// Fetches the whole response into strResponse; false on any failure.
bool Fetch(const Page& page, std::string& strResponse)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    bool bOk = false;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&g_server), sizeof g_server) == 0 &&
        send(fd, page.strRequest.data(), page.strRequest.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(page.strRequest.size()))
        bOk = g_nReadSize == LARGE_READ_SIZE ? ReadResponse<LARGE_READ_SIZE>(fd, strResponse)
                                             : ReadResponse<SMALL_READ_SIZE>(fd, strResponse);
    close(fd);
    return bOk;
}

void* PageThread(void* pArg)
{
    size_t nPage = reinterpret_cast<size_t>(pArg);
    std::string strResponse;
    size_t nBody = Fetch(g_pages[nPage], strResponse) ? strResponse.find("\r\n\r\n") : std::string::npos;
    if (nBody != std::string::npos) {
        nBody += 4;
        std::lock_guard<std::mutex> lock(g_pageLock);
        char szName[20];
        std::snprintf(szName, sizeof szName, "htm/%05d.htm", ++g_nPageNumber % 100000);
        int fd = open(szName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0) {
            size_t nSize = strResponse.size() - nBody;
            if (write(fd, strResponse.data() + nBody, nSize) == static_cast<ssize_t>(nSize)) {
                ++g_nStored;
                g_nBytes += nSize;
            }
            close(fd);
        }
    }
    if (g_bSpawnRule) {
        std::lock_guard<std::mutex> lock(g_threadsLock);
        if (g_nCounted <= SPAWN_LIMIT) {
            while (g_nCounted <= IN_FLIGHT) {
                size_t nNext = g_nNext++;
                if (nNext >= g_pages.size())
                    break;
                ++g_nCounted;
                StartPage(nNext);
            }
        }
        --g_nCounted;
    } else {
        size_t nNext = g_nNext++;
        if (nNext < g_pages.size())
            StartPage(nNext);
    }
    if (++g_nFinished == g_pages.size()) {
        std::lock_guard<std::mutex> lock(g_doneMutex);
        g_done.notify_one();
    }
    return nullptr;
}

void StartPage(size_t nPage)
{
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attr, STACK_SIZE);
    pthread_t id;
    while (pthread_create(&id, &attr, PageThread, reinterpret_cast<void*>(nPage)) != 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    pthread_attr_destroy(&attr);
}

double Seconds(const timeval& tv) { return static_cast<double>(tv.tv_sec) + tv.tv_usec / 1e6; }

double ProcessCpuSeconds()
{
    rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return Seconds(ru.ru_utime) + Seconds(ru.ru_stime);
}

// Creates and ends threads one after another, then hands work to one waiting
// thread as often; prints the time and the processor time each took.
int MeasureThreadCost()
{
    const int COUNT = 20000;
    using Clock = std::chrono::steady_clock;
    std::atomic<bool> bRan{false};
    auto Proc = [](void* p) -> void* {
        static_cast<std::atomic<bool>*>(p)->store(true);
        return nullptr;
    };
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, STACK_SIZE);
    double dCpu0 = ProcessCpuSeconds();
    auto t0 = Clock::now();
    for (int i = 0; i < COUNT; ++i) {
        pthread_t id;
        if (pthread_create(&id, &attr, Proc, &bRan) != 0)
            return 1;
        pthread_join(id, nullptr);
    }
    double dCreate = std::chrono::duration<double>(Clock::now() - t0).count();
    double dCreateCpu = ProcessCpuSeconds() - dCpu0;
    pthread_attr_destroy(&attr);

    std::mutex mutex;
    std::condition_variable wake, done;
    int nGiven = 0, nDone = 0;
    std::thread waiter([&] {
        std::unique_lock<std::mutex> lock(mutex);
        for (int i = 1; i <= COUNT; ++i) {
            wake.wait(lock, [&] { return nGiven >= i; });
            nDone = i;
            done.notify_one();
        }
    });
    dCpu0 = ProcessCpuSeconds();
    t0 = Clock::now();
    for (int i = 1; i <= COUNT; ++i) {
        std::unique_lock<std::mutex> lock(mutex);
        nGiven = i;
        wake.notify_one();
        done.wait(lock, [&] { return nDone >= i; });
    }
    double dWake = std::chrono::duration<double>(Clock::now() - t0).count();
    double dWakeCpu = ProcessCpuSeconds() - dCpu0;
    waiter.join();
    std::printf("tool=thread-cost create_us=%.1f create_cpu_us=%.1f wake_us=%.1f wake_cpu_us=%.1f\n",
                1e6 * dCreate / COUNT, 1e6 * dCreateCpu / COUNT, 1e6 * dWake / COUNT, 1e6 * dWakeCpu / COUNT);
    return bRan.load() ? 0 : 1;
}

// Reads urls.txt: every address is http://A.B.C.D:PORT/path on one server.
bool ReadSite(const fs::path& site)
{
    std::ifstream in(site / "urls.txt");
    std::string strUrl;
    while (std::getline(in, strUrl)) {
        unsigned a, b, c, d, nPort;
        int nPathAt = 0;
        if (std::sscanf(strUrl.c_str(), "http://%u.%u.%u.%u:%u%n", &a, &b, &c, &d, &nPort, &nPathAt) != 5 ||
            strUrl[nPathAt] != '/')
            return false;
        g_server.sin_family = AF_INET;
        g_server.sin_port = htons(static_cast<uint16_t>(nPort));
        g_server.sin_addr.s_addr = htonl((a << 24) | (b << 16) | (c << 8) | d);
        std::string strHost = strUrl.substr(7, nPathAt - 7);
        Page page;
        page.strPath = strUrl.substr(nPathAt);
        page.strRequest =
            "GET " + page.strPath + " HTTP/1.0\r\nHost: " + strHost + "\r\nUser-Agent: Quorvex v1.2\r\n\r\n";
        g_pages.push_back(std::move(page));
    }
    return !g_pages.empty();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--thread-cost") == 0)
        return MeasureThreadCost();
    int nArg = 1;
    for (; nArg < argc - 1; ++nArg) {
        if (std::strcmp(argv[nArg], "--spawn-rule") == 0)
            g_bSpawnRule = true;
        else if (std::strcmp(argv[nArg], "--read-size") == 0 && nArg + 1 < argc - 1)
            g_nReadSize = static_cast<size_t>(std::atoi(argv[++nArg]));
        else
            break;
    }
    if (nArg != argc - 1 || (g_nReadSize != SMALL_READ_SIZE && g_nReadSize != LARGE_READ_SIZE)) {
        std::fprintf(stderr, "usage: %s [--spawn-rule] [--read-size 1024|16384] SITE_DIR | --thread-cost\n",
                     argv[0]);
        return 2;
    }
    const char* pszSite = argv[argc - 1];
    if (!ReadSite(pszSite)) {
        std::fprintf(stderr, "%s/urls.txt lists no http://A.B.C.D:PORT/ addresses\n", pszSite);
        return 2;
    }
    const char* pszTmp = std::getenv("TMPDIR");
    std::string strWork = std::string(pszTmp && *pszTmp ? pszTmp : "/tmp") + "/qv-floor-XXXXXX";
    if (!mkdtemp(strWork.data()) || chdir(strWork.c_str()) != 0 || mkdir("htm", 0755) != 0) {
        std::perror(strWork.c_str());
        return 1;
    }

    rusage before, after;
    getrusage(RUSAGE_SELF, &before);
    auto t0 = std::chrono::steady_clock::now();
    size_t nFirst = std::min<size_t>(IN_FLIGHT, g_pages.size());
    g_nNext = nFirst;
    {
        std::lock_guard<std::mutex> lock(g_threadsLock);
        g_nCounted = static_cast<int>(nFirst);
        for (size_t i = 0; i < nFirst; ++i)
            StartPage(i);
    }
    {
        std::unique_lock<std::mutex> lock(g_doneMutex);
        g_done.wait(lock, [] { return g_nFinished.load() == g_pages.size(); });
    }
    auto t1 = std::chrono::steady_clock::now();
    getrusage(RUSAGE_SELF, &after);

    double dWall = std::chrono::duration<double>(t1 - t0).count();
    double dCpu = Seconds(after.ru_utime) + Seconds(after.ru_stime) - Seconds(before.ru_utime) -
                  Seconds(before.ru_stime);
    size_t nStored = g_nStored.load();
    std::printf("tool=%s pages=%zu wall_s=%.3f pages_per_s=%.0f mb_per_s=%.1f cpu_s=%.2f peak_rss_mb=%.1f\n",
                g_bSpawnRule ? "floor-rule" : "floor", nStored, dWall, dWall > 0 ? nStored / dWall : 0.0,
                dWall > 0 ? g_nBytes / 1e6 / dWall : 0.0, dCpu, after.ru_maxrss / 1024.0);
    std::fflush(stdout);

    const char* pszKeep = std::getenv("QV_BENCH_KEEP");
    if (chdir("/") == 0 && (!pszKeep || !*pszKeep))
        fs::remove_all(strWork);
    if (nStored != g_pages.size()) {
        std::fprintf(stderr, "floor stored %zu of the site's %zu pages\n", nStored, g_pages.size());
        return 1;
    }
    return 0;
}

// Starts 200 page workers on a server that accepts the connections but never
// answers, with nearly 200,000 more addresses queued, then ends the program
// while the workers wait. The program must end promptly (the HTTP client waits
// 60 s for a silent peer on its own), cleanly, with no use of destroyed state,
// and without starting workers for the queue: it prints "ended cleanly" from
// a destructor that runs after every other, which the quick way out (_exit)
// would skip.
//
// With the argument "ended", the 200 workers find no server, end, and their
// threads wait for further work when the program ends: that must end it just
// as promptly and cleanly.
#include "engine/CrawlState.h"
#include "platform/clock/Clock.h"
#include "engine/PageWorker.h"
#include "platform/threads/ParkedThreads.h"
#include "platform/threads/WinThread.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

long g_nMainEnd = -1; // when main returned

// Built before the crawl state and the program-end guard, so destroyed after them.
struct LateWitness
{
    ~LateWitness()
    {
        if (g_nMainEnd < 0)
            return; // main failed
        long nTook = rt::clock() - g_nMainEnd;
        // Well past "at once" means the end waited out its fall-back time.
        std::printf("ended %s in %ld ms\n", nTook <= 3000 ? "cleanly" : "slowly", nTook);
        std::fflush(stdout);
    }
};
__attribute__((init_priority(1000))) LateWitness g_witness;

} // namespace

int main(int argc, char** argv)
{
    const bool bEnded = argc > 1 && std::strcmp(argv[1], "ended") == 0;
    const char* vars[] = {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"};
    for (const char* v : vars)
        unsetenv(v);

    // Listening without accepting: the kernel completes the connection, and
    // nobody ever answers the request.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, SOMAXCONN) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        std::perror("listen");
        return 2;
    }
    std::string url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/";
    if (bEnded)
        close(fd); // the connections are refused

    g_bRunning = true;
    g_csUrls.Lock();
    g_urlTable.RemoveAll();
    for (int i = 0; i < (bEnded ? THREAD_POOL_LIMIT : 199000); ++i)
        g_urlTable.AddUrl((url + std::to_string(i)).c_str());
    g_nLiveCrawl = g_urlTable.GetCrawl();
    g_csUrls.Unlock();
    g_csThreads.Lock();
    for (int i = 0; i < THREAD_POOL_LIMIT; ++i) {
        g_csUrls.Lock();
        const char* pszUrl = g_urlTable.GetNextUrl();
        g_csUrls.Unlock();
        ++g_nThreads;
        if (!StartPageWorker(pszUrl))
            return 3;
    }
    g_csThreads.Unlock();
    if (bEnded) {
        if (!WaitForWorkerThreads(20000) || ParkedThreadCount() == 0)
            return 5;
        std::printf("ending with %d thread(s) waiting for work\n", ParkedThreadCount());
        g_nMainEnd = rt::clock();
        return 0;
    }
    Sleep(1000); // the workers are now waiting for answers
    std::printf("ending with %d worker thread(s) running\n", static_cast<int>(g_nWorkerThreadsAlive));
    if (g_nWorkerThreadsAlive != THREAD_POOL_LIMIT)
        return 4;
    g_nMainEnd = rt::clock();
    return 0;
}

// Starts a page worker on a server that accepts the connection but never
// answers, then ends the program while the worker waits. The program must end
// promptly (the HTTP client waits 60 s for a silent peer on its own) and
// cleanly, with no use of destroyed state.
#include "engine/CrawlState.h"
#include "engine/PageWorker.h"
#include "platform/threads/WinThread.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

int main()
{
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
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 16) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        std::perror("listen");
        return 2;
    }
    std::string url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/";

    g_bRunning = true;
    g_csUrls.Lock();
    g_urlTable.RemoveAll();
    g_urlTable.AddUrl(url.c_str());
    g_nLiveCrawl = g_urlTable.GetCrawl();
    const char* pszUrl = g_urlTable.GetNextUrl();
    g_csUrls.Unlock();
    g_nThreads = 1;
    if (!StartPageWorker(pszUrl))
        return 3;
    Sleep(500); // the worker is now waiting for an answer
    std::printf("ending with %d worker thread(s) running\n", static_cast<int>(g_nWorkerThreadsAlive));
    return g_nWorkerThreadsAlive == 1 ? 0 : 4;
}

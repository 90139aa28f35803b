// Runs one crawl from the address in argv[1] into the working folder, as the
// start button's controller thread would, and prints the pages drawn. The
// memory test runs it as a child process under a limit on its address space.
#include "engine/CrawlController.h"
#include "engine/CrawlState.h"
#include "engine/PageWorker.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc != 2 || std::strlen(argv[1]) >= URL_BUFFER_SIZE)
        return 2;
    for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                          "no_proxy", "NO_PROXY"})
        unsetenv(v);
    static char szUrl[URL_BUFFER_SIZE];
    std::strcpy(szUrl, argv[1]);
    CrawlControllerProc(szUrl);
    WaitForWorkerThreads(10000);
    std::printf("pages %d\n", g_nPages.load());
    return 0;
}

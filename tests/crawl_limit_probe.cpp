// Runs one crawl in the working folder under a hard limit on open files, as a
// shell with `ulimit -Hn` would: crawl_limit_probe <start address> [<limit>].
// Without a limit it runs the crawl as the program would. Prints the page
// count. A test starts it in a process of its own, so that its test server is
// not bound by the limit, or to run two crawls side by side.
#include "engine/CrawlController.h"
#include "engine/CrawlState.h"
#include "engine/PageWorker.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3 || std::strlen(argv[1]) >= URL_BUFFER_SIZE)
        return 2;
    if (argc == 3) {
        rlim_t nLimit = std::strtoul(argv[2], nullptr, 10);
        rlimit limit = {nLimit, nLimit};
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
            return 3;
    }
    static char szUrl[URL_BUFFER_SIZE];
    std::strcpy(szUrl, argv[1]);
    CrawlControllerProc(szUrl);
    std::printf("pages %d\n", g_nPages.load());
    return WaitForWorkerThreads(30000) ? 0 : 4;
}

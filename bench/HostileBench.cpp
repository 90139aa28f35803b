// What hostile servers cost a crawl: memory and time, against the scriptable
// test server on 127.0.0.1 in this same process.
//
//   qv_hostile_bench endless N   a start page with N links to bodies that stream
//                                at full speed for ever: pages stored, wall time,
//                                peak memory of the process
//   qv_hostile_bench large N [BYTES]  N links to valid pages of 16,000,000
//                                bytes, or BYTES (stored): the same figures
//   qv_hostile_bench zero N BYTES  N links to pages of BYTES whose text ends
//                                early, at a zero byte after "head": the same
//                                figures
//   qv_hostile_bench stop N      N links to answers that trickle a byte every
//                                0.5 s: time from the stop to the crawl's end
//
// Run it in a scratch folder: it writes htm/ and index.txt there.
#include "engine/CrawlController.h"
#include "engine/CrawlState.h"
#include "platform/clock/Clock.h"
#include "platform/threads/WinThread.h"
#include "support/TestHttpServer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <thread>

namespace {

double PeakRssMb()
{
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

void Serve(TestHttpServer& server, int nLinks, const TestHttpResponse& answer)
{
    server.SetRecording(false);
    std::string links;
    for (int i = 0; i < nLinks; ++i)
        links += "<a href=\"/h/" + std::to_string(i) + "\">h</a>\n";
    server.SetResponse("/", TestHttpResponse::Page(links));
    server.SetHandler([answer](const TestHttpRequest&) { return answer; });
}

char g_szUrl[URL_BUFFER_SIZE];

} // namespace

int main(int argc, char** argv)
{
    const std::string mode =
        (argc == 3 && std::string(argv[1]) != "zero") || (argc == 4 && (std::string(argv[1]) == "large" ||
                                                                        std::string(argv[1]) == "zero"))
            ? argv[1]
            : "";
    if (mode != "endless" && mode != "large" && mode != "stop" && mode != "zero") {
        std::fprintf(stderr, "usage: qv_hostile_bench endless|large|stop N, or large|zero N BYTES\n");
        return 2;
    }
    for (const char* v : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
        unsetenv(v);
    int n = std::atoi(argv[2]);

    TestHttpServer server;
    TestHttpResponse answer = TestHttpResponse::Trickle(1, 500);
    if (mode == "endless")
        answer = TestHttpResponse::Endless();
    if (mode == "large" || mode == "zero")
        answer = TestHttpResponse::Large(argc == 4 ? std::strtoull(argv[3], nullptr, 10) : 16000000);
    if (mode == "zero")
        answer.body = std::string("head\0", 5);
    Serve(server, n, answer);
    std::snprintf(g_szUrl, sizeof g_szUrl, "%s", server.Url("/").c_str());

    long t0 = rt::clock();
    if (mode != "stop") {
        CrawlControllerProc(g_szUrl);
        std::printf("%s=%d pages=%d wall_s=%.2f peak_rss_mb=%.0f\n", mode.c_str(), n, static_cast<int>(g_nPages),
                    (rt::clock() - t0) / 1000.0, PeakRssMb());
        return 0;
    }
    std::thread crawl([] { CrawlControllerProc(g_szUrl); });
    server.WaitForRequests(static_cast<size_t>(n) + 1, 60000);
    Sleep(1000); // every worker is in its read
    long nStop = rt::clock();
    g_bRunning = false;
    crawl.join();
    std::printf("trickling=%d stop_to_end_s=%.2f pages=%d\n", n, (rt::clock() - nStop) / 1000.0,
                static_cast<int>(g_nPages));
    return 0;
}

// The whole-crawl benchmark driver.
//
//   qv_crawl_bench crawl SITE_DIR START_URL   one crawl through the engine
//   qv_crawl_bench wget  SITE_DIR START_URL   the same site with wget -r
//   qv_crawl_bench wget2 SITE_DIR START_URL   the same site with wget2 -r
//   qv_crawl_bench httrack SITE_DIR START_URL the same site with HTTrack
//   qv_crawl_bench free-port                  prints a free TCP port on 127.0.0.1
//
// SITE_DIR is what qv_gen_site wrote (www/ and urls.txt). Each run goes into a
// temporary working folder of its own (under TMPDIR), removed afterwards unless
// QV_BENCH_KEEP is set, and prints one line:
//
//   tool=quorvex pages=20000 wall_s=1.234 pages_per_s=16207 mb_per_s=50.1 cpu_s=4.10 peak_rss_mb=31.2
//
// (mb_per_s: the site's bytes of the pages stored, in millions, per second)
// then checks that every page of the site was stored exactly once (for the
// engine: "index.txt" lists each address once and every page file exists with
// the page's text-mode size). The exit status is 0 only when the check passes.
//
// QV_BENCH_KEEP: on a file system that skips the inodes of files deleted in the
// last minutes when it makes new ones (ext4 without a journal does), removing
// 100,000 files between two crawls makes every file the next crawl creates
// cost far more. bench/run.sh therefore keeps the folders and removes them all
// at its end.
#include "engine/CrawlController.h"
#include "engine/CrawlState.h"
#include "engine/PageWorker.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Measure
{
    double dWall = 0;
    double dCpu = 0;
    double dPeakRssMb = 0;
    uintmax_t nBytes = 0; // the site's bytes of the pages stored
};

double Seconds(const timeval& tv) { return static_cast<double>(tv.tv_sec) + tv.tv_usec / 1e6; }

void ClearProxyEnvironment()
{
    for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                             "no_proxy", "NO_PROXY"})
        unsetenv(name);
}

std::vector<std::string> ReadLines(const fs::path& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The part of an absolute address after "http://host:port".
std::string PathOf(const std::string& strUrl)
{
    size_t nSlash = strUrl.find('/', strUrl.find("//") + 2);
    return nSlash == std::string::npos ? "/" : strUrl.substr(nSlash);
}

// The size a page file has once every line feed has become CR LF.
uintmax_t TextModeSize(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    uintmax_t n = s.size();
    for (char c : s)
        n += c == '\n';
    return n;
}

fs::path MakeTempFolder()
{
    const char* pszTmp = std::getenv("TMPDIR");
    std::string strTemplate = std::string(pszTmp && *pszTmp ? pszTmp : "/tmp") + "/qv-bench-XXXXXX";
    if (!mkdtemp(strTemplate.data())) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    return strTemplate;
}

void RemoveRunFolder(const fs::path& work)
{
    const char* pszKeep = std::getenv("QV_BENCH_KEEP");
    if (!pszKeep || !*pszKeep)
        fs::remove_all(work);
}

void Report(const char* pszTool, size_t nPages, const Measure& m)
{
    std::printf("tool=%s pages=%zu wall_s=%.3f pages_per_s=%.0f mb_per_s=%.1f cpu_s=%.2f peak_rss_mb=%.1f\n",
                pszTool, nPages, m.dWall, m.dWall > 0 ? nPages / m.dWall : 0.0,
                m.dWall > 0 ? m.nBytes / 1e6 / m.dWall : 0.0, m.dCpu, m.dPeakRssMb);
    std::fflush(stdout);
}

// Checks the working folder of an engine crawl against the site. Gives the
// number of pages stored, or -1 after printing what is wrong.
long CheckEngineCrawl(const fs::path& site, const std::vector<std::string>& urls, uintmax_t& nBytes)
{
    std::vector<std::string> lines = ReadLines("index.txt");
    std::unordered_map<std::string, int> seen;
    for (const std::string& u : urls)
        seen.emplace(u, 0);
    for (size_t k = 0; k < lines.size(); ++k) {
        auto it = seen.find(lines[k]);
        if (it == seen.end()) {
            std::fprintf(stderr, "index line %zu is not a page of the site: %s\n", k + 1, lines[k].c_str());
            return -1;
        }
        if (++it->second > 1) {
            std::fprintf(stderr, "index line %zu repeats %s\n", k + 1, lines[k].c_str());
            return -1;
        }
        char szName[20];
        std::snprintf(szName, sizeof szName, "htm/%05zu.htm", (k + 1) % 100000);
        std::error_code ec;
        uintmax_t nSize = fs::file_size(szName, ec);
        fs::path page = site / "www" / PathOf(lines[k]).substr(1);
        if (ec || nSize != TextModeSize(page)) {
            std::fprintf(stderr, "page file %s is missing or has the wrong size\n", szName);
            return -1;
        }
        nBytes += fs::file_size(page);
    }
    if (lines.size() != urls.size()) {
        std::fprintf(stderr, "stored %zu of the site's %zu pages\n", lines.size(), urls.size());
        return -1;
    }
    return static_cast<long>(lines.size());
}

int RunEngine(const fs::path& site, const std::string& strUrl)
{
    fs::path work = MakeTempFolder();
    fs::path home = fs::current_path();
    fs::current_path(work);

    char szStart[URL_BUFFER_SIZE] = {};
    if (strUrl.size() >= sizeof szStart) {
        std::fprintf(stderr, "start address too long\n");
        return 2;
    }
    std::memcpy(szStart, strUrl.data(), strUrl.size());

    rusage before, after;
    getrusage(RUSAGE_SELF, &before);
    auto t0 = std::chrono::steady_clock::now();
    CrawlControllerProc(szStart);
    auto t1 = std::chrono::steady_clock::now();
    getrusage(RUSAGE_SELF, &after);

    Measure m;
    m.dWall = std::chrono::duration<double>(t1 - t0).count();
    m.dCpu = Seconds(after.ru_utime) + Seconds(after.ru_stime) - Seconds(before.ru_utime) - Seconds(before.ru_stime);
    m.dPeakRssMb = after.ru_maxrss / 1024.0;
    WaitForWorkerThreads(5000);

    // Read only now, so that the list does not count towards the crawl's peak.
    std::vector<std::string> urls = ReadLines(site / "urls.txt");
    long nStored = CheckEngineCrawl(site, urls, m.nBytes);
    Report("quorvex", nStored < 0 ? 0 : static_cast<size_t>(nStored), m);
    fs::current_path(home);
    RemoveRunFolder(work);
    return nStored < 0 ? 1 : 0;
}

// Runs a crawling tool to its end; its processor time and peak memory are
// those of the tool's process. Gives its exit status, or -1.
int RunChild(const std::vector<std::string>& args, Measure& m)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid < 0) {
        std::perror("fork");
        return -1;
    }
    if (pid == 0) {
        int fdNull = open("/dev/null", O_WRONLY);
        if (fdNull >= 0)
            dup2(fdNull, STDOUT_FILENO);
        execvp(argv[0], argv.data());
        std::perror(argv[0]);
        _exit(127);
    }
    int nStatus = 0;
    rusage usage;
    while (wait4(pid, &nStatus, 0, &usage) < 0 && errno == EINTR) {
    }
    auto t1 = std::chrono::steady_clock::now();
    m.dWall = std::chrono::duration<double>(t1 - t0).count();
    m.dCpu = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    m.dPeakRssMb = usage.ru_maxrss / 1024.0;
    return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
}

// "host:port" of an absolute address.
std::string HostOf(const std::string& strUrl)
{
    std::string strHost = strUrl.substr(strUrl.find("//") + 2);
    return strHost.substr(0, strHost.find('/'));
}

// wget -r, or with bWget2 wget2 -r with its defaults (5 threads, connections
// kept alive, HTTP/1.1).
int RunWget(const fs::path& site, const std::string& strUrl, bool bWget2)
{
    const char* pszTool = bWget2 ? "wget2" : "wget";
    std::vector<std::string> urls = ReadLines(site / "urls.txt");
    fs::path work = MakeTempFolder();
    Measure m;
    int nExit = RunChild({pszTool, "-r", "-l", "inf", "-np", "-q", "-P", work.string(), strUrl}, m);

    // Both end with 8 when some response was an error (the site's rejected
    // links lead nowhere); that is expected. wget names the site's folder
    // host:port, wget2 host alone.
    std::string strFolder = HostOf(strUrl);
    if (bWget2)
        strFolder = strFolder.substr(0, strFolder.find(':'));
    size_t nFound = 0;
    for (const std::string& u : urls) {
        fs::path page = work / strFolder / PathOf(u).substr(1);
        if (fs::exists(page)) {
            ++nFound;
            m.nBytes += fs::file_size(site / "www" / PathOf(u).substr(1));
        }
    }
    Report(pszTool, nFound, m);
    RemoveRunFolder(work);
    if (nExit != 0 && nExit != 8) {
        std::fprintf(stderr, "%s ended with status %d\n", pszTool, nExit);
        return 1;
    }
    if (nFound != urls.size()) {
        std::fprintf(stderr, "%s stored %zu of the site's %zu pages\n", pszTool, nFound, urls.size());
        return 1;
    }
    return 0;
}

// HTTrack with its rate limits lifted: 8 connections, no limit on connections
// per second or on the transfer rate, no robots.txt, no external links.
int RunHttrack(const fs::path& site, const std::string& strUrl)
{
    std::vector<std::string> urls = ReadLines(site / "urls.txt");
    fs::path work = MakeTempFolder();
    Measure m;
    int nExit = RunChild({"httrack", strUrl, "-O", work.string(), "-c8", "-%!", "-%c0", "-A0", "-s0", "-%e0", "-q"}, m);

    // HTTrack names the site's folder host_port and gives .htm pages the
    // extension .html.
    std::string strFolder = HostOf(strUrl);
    std::replace(strFolder.begin(), strFolder.end(), ':', '_');
    size_t nFound = 0;
    for (const std::string& u : urls) {
        fs::path page = work / strFolder / PathOf(u).substr(1);
        if (fs::exists(page) || fs::exists(fs::path(page) += "l")) {
            ++nFound;
            m.nBytes += fs::file_size(site / "www" / PathOf(u).substr(1));
        }
    }
    Report("httrack", nFound, m);
    RemoveRunFolder(work);
    if (nExit != 0) {
        std::fprintf(stderr, "httrack ended with status %d\n", nExit);
        return 1;
    }
    if (nFound != urls.size()) {
        std::fprintf(stderr, "httrack stored %zu of the site's %zu pages\n", nFound, urls.size());
        return 1;
    }
    return 0;
}

int PrintFreePort()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t nLen = sizeof addr;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &nLen) != 0) {
        std::perror("socket");
        return 1;
    }
    std::printf("%u\n", static_cast<unsigned>(ntohs(addr.sin_port)));
    close(fd);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    ClearProxyEnvironment();
    std::string strMode = argc > 1 ? argv[1] : "";
    if (strMode == "free-port" && argc == 2)
        return PrintFreePort();
    if ((strMode == "crawl" || strMode == "wget" || strMode == "wget2" || strMode == "httrack") && argc == 4) {
        fs::path site = fs::absolute(argv[2]);
        if (strMode == "crawl")
            return RunEngine(site, argv[3]);
        if (strMode == "httrack")
            return RunHttrack(site, argv[3]);
        return RunWget(site, argv[3], strMode == "wget2");
    }
    std::fprintf(stderr, "usage: %s crawl|wget|wget2|httrack SITE_DIR START_URL | free-port\n", argv[0]);
    return 2;
}

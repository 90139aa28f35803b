// Micro-benchmarks of the engine's inner steps: the URL table's add and take,
// and the link scan with the link filter, in bytes of page text per second.
#include "engine/CrawlState.h"
#include "engine/LinkScan.h"
#include "engine/UrlTable.h"
#include "platform/text/CString.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<std::string> MakeAddresses(int nCount)
{
    std::vector<std::string> v;
    v.reserve(nCount);
    for (int i = 0; i < nCount; ++i)
        v.push_back("http://127.0.0.1:8080/sec" + std::to_string(i % 8) + "/p" + std::to_string(i) + ".htm");
    return v;
}

// The table is big (several MB): one on the heap, emptied between rounds.
CUrlTable& Table()
{
    static CUrlTable* pTable = new CUrlTable;
    return *pTable;
}

// Adds nCount new addresses, then takes them all.
void BM_UrlTableAddNewAndTake(benchmark::State& state)
{
    std::vector<std::string> urls = MakeAddresses(static_cast<int>(state.range(0)));
    CUrlTable& table = Table();
    for (auto _ : state) {
        state.PauseTiming();
        table.RemoveAll();
        table.ReleaseRetiredTexts();
        state.ResumeTiming();
        for (const std::string& u : urls)
            table.AddUrl(u.c_str());
        while (table.GetNextUrl()) {
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(urls.size()));
}
BENCHMARK(BM_UrlTableAddNewAndTake)->Arg(20000)->Arg(100000);

// Adds addresses that are already known: the common case in a crawl, where
// most links lead to pages seen before.
void BM_UrlTableAddRepeat(benchmark::State& state)
{
    std::vector<std::string> urls = MakeAddresses(100000);
    CUrlTable& table = Table();
    table.RemoveAll();
    table.ReleaseRetiredTexts();
    for (const std::string& u : urls)
        table.AddUrl(u.c_str());
    size_t i = 0;
    for (auto _ : state) {
        table.AddUrl(urls[i].c_str());
        i = (i + 7919) % urls.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UrlTableAddRepeat);

// A page like those of the benchmark site: about 4 KB of text with 12 links in
// the three forms and two that the filter rejects.
std::string MakePage()
{
    const char* const links[] = {"p17.htm",
                                 "../sec2/p18.htm",
                                 "/sec3/p19.htm",
                                 "http://127.0.0.1:8080/sec4/p20.htm",
                                 "p1201.htm",
                                 "/sec6/p733.htm",
                                 "../sec7/p9071.htm",
                                 "http://127.0.0.1:8080/sec0/p4400.htm",
                                 "/index.htm",
                                 "p3.htm",
                                 "mailto:webmaster@example.com",
                                 "/img/logo.png"};
    std::string s = "<html>\n<head><title>Page 1</title></head>\n<body>\n";
    for (const char* link : links) {
        s += "<p>";
        for (int w = 0; w < 50; ++w)
            s += w % 9 == 8 ? "crawl\n" : "text ";
        s += "</p>\n<a href=\"";
        s += link;
        s += "\">link</a>\n";
    }
    s += "</body>\n</html>\n";
    return s;
}

// The link scan with the filter, adding to the table under its lock as a
// worker does. The table is emptied now and then so it never fills.
void BM_LinkScanAndFilter(benchmark::State& state)
{
    CString strPage(MakePage().c_str());
    const char* pszPageUrl = "http://127.0.0.1:8080/sec1/p1.htm";
    g_csUrls.Lock();
    g_urlTable.RemoveAll();
    g_urlTable.AddUrl(pszPageUrl);
    const uint32_t nCrawl = g_urlTable.GetCrawl();
    g_nLiveCrawl = nCrawl;
    g_csUrls.Unlock();
    for (auto _ : state)
        ExtractLinks(pszPageUrl, strPage, nCrawl);
    state.SetBytesProcessed(state.iterations() * strPage.GetLength());
    g_nLiveCrawl = 0;
}
BENCHMARK(BM_LinkScanAndFilter);

} // namespace

BENCHMARK_MAIN();

// Writes a deterministic static test site for the crawl benchmark:
//
//   qv_gen_site [--long-tail] OUT_DIR PAGES PORT
//
// OUT_DIR/www holds /index.htm and PAGES - 1 further pages /secF/pN.htm in
// eight folders, 2-6 KB each. With --long-tail the page sizes follow a long
// tail as real HTML pages do: log-normal with a median of 40 KB (sigma 0.7,
// at least 2 KB), and one page in 300 drawn evenly on a log scale between
// 256 KB and 2 MB; 10,000 pages come to about 530 MB. Every page has 8-12 links that the crawler
// follows, in relative, absolute-path and absolute (http://127.0.0.1:PORT/...)
// form, plus one or two links that the link filter must reject (mailto,
// javascript, an image, a script). Page n links to pages 4n+1 .. 4n+4, so every
// page is reachable from /index.htm; the other links go to pages drawn from a
// fixed-seed generator. OUT_DIR/urls.txt lists the absolute address of every
// page, one a line, as the crawler stores it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

const int FOLDER_COUNT = 8;

// splitmix64: small, fast, and the same on every machine.
struct Random
{
    uint64_t state;
    uint64_t Next()
    {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int Below(int n) { return static_cast<int>(Next() % static_cast<uint64_t>(n)); }
    // Evenly in (0, 1].
    double Unit() { return (static_cast<double>(Next() >> 11) + 1.0) / 9007199254740992.0; }
};

bool g_bLongTail = false;

// The size a page's text aims at.
size_t PageSize(Random& rng)
{
    if (!g_bLongTail)
        return 2048 + static_cast<size_t>(rng.Below(4097));
    if (rng.Below(300) == 0)
        return static_cast<size_t>(256 * 1024 * std::pow(8.0, rng.Unit()));
    // Box-Muller, from the generator's own numbers so that every machine
    // writes the same site.
    double dNormal = std::sqrt(-2.0 * std::log(rng.Unit())) * std::cos(2.0 * M_PI * rng.Unit());
    double dSize = 40 * 1024 * std::exp(0.7 * dNormal);
    return static_cast<size_t>(std::min(2.0 * 1024 * 1024, std::max(2048.0, dSize)));
}

std::string PagePath(int n)
{
    if (n == 0)
        return "/index.htm";
    return "/sec" + std::to_string(n % FOLDER_COUNT) + "/p" + std::to_string(n) + ".htm";
}

// The link from page nFrom to page nTo in one of the three forms.
std::string LinkText(int nFrom, int nTo, int nForm, const std::string& strOrigin)
{
    std::string strTo = PagePath(nTo);
    if (nForm == 0)
        return strOrigin + strTo;
    if (nForm == 1 || nTo == 0)
        return strTo;
    if (nFrom == 0)
        return strTo.substr(1); // relative to the root folder
    if (nFrom % FOLDER_COUNT == nTo % FOLDER_COUNT)
        return "p" + std::to_string(nTo) + ".htm";
    return ".." + strTo;
}

const char* const WORDS[] = {"crawl", "page",  "index", "server", "link",  "folder", "thread",
                             "table", "queue", "store", "text",   "quick", "brown",  "lazy",
                             "river", "stone", "cloud", "north",  "light", "paper"};

const char* const REJECTED[] = {"mailto:webmaster@example.com", "javascript:void(0)", "/img/logo.png",
                                "/cgi/search.php?q=site"};

std::string MakePage(int n, int nPages, Random& rng, const std::string& strOrigin)
{
    size_t nTarget = PageSize(rng);
    std::string links[16];
    int nLinks = 0;
    for (int j = 1; j <= 4; ++j) {
        long long child = 4ll * n + j;
        if (child < nPages)
            links[nLinks++] = LinkText(n, static_cast<int>(child), rng.Below(3), strOrigin);
    }
    int nTotal = 8 + rng.Below(5);
    while (nLinks < nTotal)
        links[nLinks++] = LinkText(n, rng.Below(nPages), rng.Below(3), strOrigin);
    int nRejected = 1 + rng.Below(2);
    for (int j = 0; j < nRejected; ++j)
        links[nLinks++] = REJECTED[rng.Below(4)];

    std::string s = "<html>\n<head><title>Page " + std::to_string(n) + "</title></head>\n<body>\n<h1>Page " +
                    std::to_string(n) + "</h1>\n";
    // Spread the links over the text: a paragraph of words, then a link.
    size_t nPerLink = (nTarget - s.size()) / static_cast<size_t>(nLinks + 1);
    for (int j = 0; j <= nLinks; ++j) {
        std::string strPara = "<p>";
        while (strPara.size() + 40 < nPerLink) {
            strPara += WORDS[rng.Below(20)];
            strPara += rng.Below(12) == 0 ? "\n" : " ";
        }
        s += strPara + "</p>\n";
        if (j < nLinks)
            s += "<a href=\"" + links[j] + "\">link " + std::to_string(j) + "</a>\n";
    }
    s += "</body>\n</html>\n";
    return s;
}

bool WriteFile(const std::filesystem::path& path, const std::string& s)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool bOk = std::fwrite(s.data(), 1, s.size(), f) == s.size();
    return std::fclose(f) == 0 && bOk;
}

} // namespace

int main(int argc, char** argv)
{
    g_bLongTail = argc == 5 && std::string(argv[1]) == "--long-tail";
    argc -= g_bLongTail;
    argv += g_bLongTail;
    if (argc != 4) {
        std::fprintf(stderr, "usage: qv_gen_site [--long-tail] OUT_DIR PAGES PORT\n");
        return 2;
    }
    std::filesystem::path out = argv[1];
    int nPages = std::atoi(argv[2]);
    int nPort = std::atoi(argv[3]);
    if (nPages < 1 || nPort < 1 || nPort > 65535) {
        std::fprintf(stderr, "PAGES and PORT must be positive\n");
        return 2;
    }
    std::string strOrigin = "http://127.0.0.1:" + std::to_string(nPort);
    std::filesystem::path www = out / "www";
    for (int f = 0; f < FOLDER_COUNT; ++f)
        std::filesystem::create_directories(www / ("sec" + std::to_string(f)));

    FILE* urls = std::fopen((out / "urls.txt").c_str(), "wb");
    if (!urls) {
        std::perror("urls.txt");
        return 1;
    }
    Random rng{20261214};
    for (int n = 0; n < nPages; ++n) {
        std::string strPath = PagePath(n);
        if (!WriteFile(www / strPath.substr(1), MakePage(n, nPages, rng, strOrigin))) {
            std::perror(strPath.c_str());
            return 1;
        }
        std::fprintf(urls, "%s%s\n", strOrigin.c_str(), strPath.c_str());
    }
    return std::fclose(urls) == 0 ? 0 : 1;
}

#include "engine/CrawlState.h"
#include "engine/LinkFilter.h"
#include "platform/text/AnsiCodePage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char kPage[] = "http://www.example.org/dir/page.htm";

struct FilterCase
{
    std::string link;
    bool accepted;
    std::string buffer; // what the link buffer holds after the call
};

// Runs the filter on a heap buffer of URL_BUFFER_SIZE bytes (more only for a
// longer link), so that a write past it is caught under AddressSanitizer.
bool Filter(const char* page, const std::string& link, std::string* after)
{
    std::vector<char> buf(std::max<size_t>(URL_BUFFER_SIZE, link.size() + 1), '\0');
    std::memcpy(buf.data(), link.c_str(), link.size() + 1);
    bool accepted = IsCrawlableLink(page, buf.data());
    *after = buf.data();
    return accepted;
}

std::string Abs(const std::string& path) { return std::string("http://www.example.org") + path; }

} // namespace

TEST(IsCrawlableLink, WorkedExamplesAndEdgeCases)
{
    // "http://www.example.org/dir/" is 27 bytes: with this stem and four more
    // bytes the absolute form has 99.
    const std::string stem(68, 'x');
    const FilterCase cases[] = {
        {"sub/", true, Abs("/dir/sub/")},
        {"notes", true, Abs("/dir/notes")},
        {"a.htm", true, Abs("/dir/a.htm")},
        {"A.HTML", true, Abs("/dir/A.HTML")}, // judged in lower case, stored as found
        {"a.Html", true, Abs("/dir/a.Html")},
        {"a.shtml", true, Abs("/dir/a.shtml")},
        {"a.xhtml", true, Abs("/dir/a.xhtml")},
        {"a.cgi?t=html", true, Abs("/dir/a.cgi?t=html")},
        {"a.php?x=htm", true, Abs("/dir/a.php?x=htm")},
        {"a.php", false, Abs("/dir/a.php")},
        {"a.htm.bak", false, Abs("/dir/a.htm.bak")},
        {"a.asp?x=1.htm", true, Abs("/dir/a.asp?x=1.htm")},
        {"/a.php?u=/b", true, Abs("/a.php?u=/b")},
        {"/dir/?v=1.2", false, Abs("/dir/?v=1.2")},
        {"/lib-1.2/notes", true, Abs("/lib-1.2/notes")},
        {"#top", true, Abs("/dir/page.htm#top")},
        {"#s.2", false, Abs("/dir/page.htm#s.2")},
        {"http://other.example.com/intro", true, "http://other.example.com/intro"},
        {"http://other.example.com", true, "http://other.example.com/"},
        {"http://other.example.com:8080/a.php", false, "http://other.example.com:8080/a.php"},
        {"https://www.example.org/a.htm", false, "https://www.example.org/a.htm"},
        {"ftp://www.example.org/a.htm", false, "ftp://www.example.org/a.htm"},
        {"mailto:someone@example.org", false, "mailto:someone@example.org"},
        {"javascript:void(0)", false, "javascript:void(0)"},
        {"news:a", false, "news:a"},
        {"'a.htm'", true, Abs("/dir/'a.htm'")}, // a single-quoted value as the scan keeps it
        {"a b.htm", true, Abs("/dir/a%20b.htm")},
        {"a.php\n?x=1", false, Abs("/dir/a.php?x=1")},
        {"http://a b/x.htm", false, "http://a b/x.htm"}, // the combination fails: buffer as found
        {stem + ".htm", true, Abs("/dir/" + stem + ".htm")},    // 99 bytes
        {stem + ".php", false, Abs("/dir/" + stem + ".php")},   // 99 bytes, rejected by its path
        {stem + "x.htm", false, stem + "x.htm"},                // 100 bytes: the buffer keeps the link
        {std::string(101, 'y'), false, std::string(101, 'y')}, // the longest value the scan hands over
    };
    for (const FilterCase& c : cases) {
        std::string after;
        EXPECT_EQ(Filter(kPage, c.link, &after), c.accepted) << c.link;
        EXPECT_EQ(after, c.buffer) << c.link;
    }
}

// The searches of the object take a double-byte character as one unit: in code
// page 936 the "/" of "\xB0/" in the query is a trail byte and no slash.
TEST(IsCrawlableLink, DoubleByteQueryCharacter)
{
    const std::string link = "a.php?q=\xB0/";
    std::string after;
    EXPECT_TRUE(Filter(kPage, link, &after)); // single-byte rules: the query's "/" hides the dot
    EXPECT_EQ(after, Abs("/dir/a.php?q=\xB0/"));

    SetAnsiCodePage(CP_GBK, "GBK");
    bool accepted = Filter(kPage, link, &after);
    SetAnsiCodePage(CP_UTF8, "UTF-8");
    EXPECT_FALSE(accepted);
    EXPECT_EQ(after, Abs("/dir/a.php?q=\xB0/"));
}

#include "engine/CrawlState.h"
#include "engine/LinkScan.h"
#include "platform/text/AnsiCodePage.h"
#include "platform/text/CString.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const char kPage[] = "http://www.example.org/dir/page.htm";

std::string Abs(const std::string& path) { return std::string("http://www.example.org/dir/") + path; }

// Each test scans into an empty URL table of a live crawl and reads back what
// was queued.
class LinkScan : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_urlTable.RemoveAll();
        g_urlTable.ReleaseRetiredTexts();
        g_nLiveCrawl = g_urlTable.GetCrawl();
    }
    void TearDown() override { g_nLiveCrawl = 0; }

    static std::vector<std::string> Scan(const std::string& text)
    {
        g_urlTable.RemoveAll();
        g_nLiveCrawl = g_urlTable.GetCrawl();
        ExtractLinks(kPage, CString(text.data(), static_cast<int>(text.size())), g_nLiveCrawl);
        std::vector<std::string> links;
        while (const char* url = g_urlTable.GetNextUrl())
            links.push_back(url);
        return links;
    }
};

struct ScanCase
{
    std::string fragment;
    std::vector<std::string> queued;
};

void CheckScans(const std::vector<ScanCase>& cases, std::vector<std::string> (*scan)(const std::string&))
{
    for (const ScanCase& c : cases)
        EXPECT_EQ(scan(c.fragment), c.queued) << c.fragment;
}

} // namespace

TEST_F(LinkScan, WorkedExamples)
{
    // Values whose absolute form stays short however long they are: "x/../"
    // resolves to nothing.
    std::string skip19, skip20;
    for (int i = 0; i < 19; ++i)
        skip19 += "x/../";
    skip20 = skip19 + "x/../";
    const std::string quoted100 = skip19 + "b.htm";   // 95 + 5 bytes
    const std::string quoted101 = skip19 + "bb.htm";  // 95 + 6 bytes
    const std::string unquoted150 = skip20 + "b" + std::string(49, 'c'); // cut after "b", its 101st byte
    ASSERT_EQ(quoted100.size(), 100u);
    ASSERT_EQ(quoted101.size(), 101u);
    ASSERT_EQ(unquoted150.size(), 150u);

    const std::vector<ScanCase> cases = {
        {"<a href=\"a.htm\">", {Abs("a.htm")}},
        {"<a href=a.htm>", {Abs("a.htm")}},
        {"<a href = \"a.htm\" >", {Abs("a.htm")}},
        {"<a href=\n\"a.htm\">", {Abs("a.htm")}},
        {"<a\nhref=\"a.htm\">", {Abs("a.htm")}},
        {"<a\t\v\f\rhref\t=\v\"a.htm\">", {Abs("a.htm")}},
        {"<a class=\"x\" href=\"a.htm\">", {Abs("a.htm")}},
        {"<a href=\"a b.htm\">", {Abs("a%20b.htm")}},
        {"<a href=a b.htm>", {Abs("a")}},
        {"<a href='a.htm'>", {Abs("'a.htm'")}},
        {"<a href=a.htm/>", {Abs("a.htm/")}},
        {"<a href=\"a.htm\" href=\"b.htm\">", {Abs("a.htm")}},
        {"<a href=\"a.htm\"><a href=\"b.htm\">", {Abs("a.htm"), Abs("b.htm")}},
        {"<a name=\"x\">text</a> <a href=\"b.htm\">", {Abs("b.htm")}},
        {"<A HREF=\"a.htm\">", {}},
        {"<a HREF=\"a.htm\">", {}},
        {"<area href=\"a.htm\">", {}},
        {"<a>", {}},
        {"<a\xA0href=\"a.htm\">", {}},
        {"<a href>", {}},
        {"<a href=\"\">", {}},
        {"<a href=\"a.htm>", {}},
        {"<a title=\"x>y\" href=\"a.htm\">", {}},
        {"<a hreflang=\"en\" href=\"a.htm\">", {}},
        {"<a data-href=\"x\" href=\"a.htm\">", {}},
        {"<a href=\"a.htm\"", {}},
        {"<a href=\"" + quoted100 + "\">", {Abs("b.htm")}},
        {"<a href=\"" + quoted101 + "\">", {}},
        {"<a href=" + unquoted150 + ">", {Abs("b")}},
    };
    CheckScans(cases, Scan);
}

TEST_F(LinkScan, TextAndMarkupCases)
{
    using namespace std::string_literals;
    const std::vector<ScanCase> cases = {
        // The text ends at its first zero byte: the second tag is never closed.
        {"<a href=\"a.htm\"><a href=\"b\0.htm\"> <a href=\"c.htm\">"s, {Abs("a.htm")}},
        {"<a href=\"a.htm\">\0<a href=\"c.htm\">"s, {Abs("a.htm")}},
        // An unclosed tag ends the scan, even with a complete tag after its "<a".
        {"<a href=\"a.htm\" <a href=\"b.htm\"", {}},
        // Comments and scripts are not understood: their anchors count.
        {"<!-- <a href=\"c.htm\"> --><script>s='<a href=\"s.htm\">'</script>", {Abs("c.htm"), Abs("s.htm")}},
        // Values are handed over undecoded; the combination drops the outer white space.
        {"<a href=\"a.htm?x=1&amp;y=2\">", {Abs("a.htm?x=1&amp;y=2")}},
        {"<a href=\" a.htm \">", {Abs("a.htm")}},
        // Rejected links are dropped, the scan goes on; accepted ones are absolute.
        {"<a href=a.php><a href=\"mailto:x@y\"><a href=\"/top.htm\"><a href=\"http://b.example.com\">",
         {"http://www.example.org/top.htm", "http://b.example.com/"}},
        // A tag with no "href" before its ">", many times over, then a link.
        {"<a x><a y><a\tz><a href=c.htm>", {Abs("c.htm")}},
    };
    CheckScans(cases, Scan);
}

TEST_F(LinkScan, SameLinkQueuedOnce)
{
    EXPECT_EQ(Scan("<a href=a.htm><a href=\"a.htm\"> <a href=\"/dir/a.htm\">"), std::vector<std::string>{Abs("a.htm")});
    EXPECT_EQ(g_urlTable.GetHitCount(Abs("a.htm").c_str()), 3); // it reached the table each time
}

// In code page 936 a lead byte takes the next byte with it: a "<" or ">" that
// is a trail byte neither starts nor ends a tag.
TEST_F(LinkScan, DoubleByteCodePage)
{
    const std::string trailLt = "\x81<a href=\"x.htm\">";
    const std::string trailGt = "<a href=\"\xB0>y.htm\">";
    EXPECT_EQ(Scan(trailLt), std::vector<std::string>{Abs("x.htm")});
    EXPECT_EQ(Scan(trailGt), std::vector<std::string>{}); // single-byte rules: the tag ends inside the value

    SetAnsiCodePage(CP_GBK, "GBK");
    std::vector<std::string> lt = Scan(trailLt);
    std::vector<std::string> gt = Scan(trailGt);
    SetAnsiCodePage(CP_UTF8, "UTF-8");
    EXPECT_EQ(lt, std::vector<std::string>{});
    EXPECT_EQ(gt, std::vector<std::string>{Abs("%B0%3Ey.htm")});
}

// A worker of an ended crawl adds nothing to the table.
TEST_F(LinkScan, StaleCrawlAddsNothing)
{
    uint32_t nCrawl = g_urlTable.GetCrawl();
    g_nLiveCrawl = 0;
    ExtractLinks(kPage, CString("<a href=a.htm>"), nCrawl);
    g_urlTable.RemoveAll();
    g_nLiveCrawl = g_urlTable.GetCrawl();
    ExtractLinks(kPage, CString("<a href=a.htm>"), nCrawl);
    EXPECT_EQ(g_urlTable.GetNextUrl(), nullptr);
}

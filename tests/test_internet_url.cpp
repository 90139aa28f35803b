/*
 * Tests three URL routines: InternetCombineUrlA, which resolves a reference against a base;
 * InternetCanonicalizeUrlA, which normalizes a typed address; and AfxParseURL, which splits a URL
 * into service type, server, object and port. Combine and Canonicalize fill a 4096-byte buffer
 * with '#' and pass a length word of 100 by default. On success each checks that the returned
 * length equals the string length; on failure each checks that the buffer's first byte is
 * untouched. CheckCases runs a table of references against one base through Combine. With the
 * default of 100, a 99-byte result plus its terminator fits and a 100-byte result fails, which the
 * length tests depend on.
 */
#include "platform/internet/InternetUrl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Expected result of a call, or nullptr for failure.
struct UrlCase
{
    // The reference passed to the combine call, or the typed address passed to the canonicalize
    // call.
    const char* input;
    const char* expected;
};

// Returns the combined URL, or "" with *ok false; size is the length word handed in and must not
// exceed 4096, the bytes buf really has.
std::string Combine(const char* base, const char* rel, bool* ok, DWORD size = 100)
{
    char buf[4096];
    // The '#' fill lets the failure checks tell whether anything was written, including a lone
    // terminator, which a zero fill would hide.
    std::memset(buf, '#', sizeof buf);
    DWORD len = size;
    *ok = InternetCombineUrlA(base, rel, buf, &len, ICU_BROWSER_MODE) != FALSE;
    if (!*ok) {
        // On failure the length word must come back as passed in, so 100 stays 100.
        EXPECT_EQ(len, size) << "the length word changed on failure";
        EXPECT_EQ(buf[0], '#') << "the buffer was written on failure";
        return "";
    }
    EXPECT_EQ(len, std::strlen(buf));
    return buf;
}

// Same protocol as Combine, except that on failure only the untouched buffer is checked, not the
// length word.
std::string Canonicalize(const char* url, bool* ok, DWORD size = 100)
{
    char buf[4096];
    std::memset(buf, '#', sizeof buf);
    DWORD len = size;
    *ok = InternetCanonicalizeUrlA(url, buf, &len, ICU_BROWSER_MODE) != FALSE;
    if (!*ok) {
        EXPECT_EQ(buf[0], '#') << "the buffer was written on failure";
        return "";
    }
    EXPECT_EQ(len, std::strlen(buf));
    return buf;
}

// n is the element count; an entry whose expected result is nullptr must fail, and on a wrong
// success the produced URL is printed after "gave".
void CheckCases(const char* base, const UrlCase* cases, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        bool ok;
        std::string got = Combine(base, cases[i].input, &ok);
        if (cases[i].expected) {
            EXPECT_TRUE(ok) << "reference [" << cases[i].input << "]";
            EXPECT_EQ(got, cases[i].expected) << "reference [" << cases[i].input << "]";
        } else {
            EXPECT_FALSE(ok) << "reference [" << cases[i].input << "] gave " << got;
        }
    }
}

} // namespace

// RFC 3986, section 5.4: the normal and abnormal examples.
TEST(InternetCombineUrl, Rfc3986Examples)
{
    // The base has a ";p" parameter and a "?q" query, so the cases show when each is kept: "?y"
    // keeps the path, while "#s" and "" keep both path and query.
    const UrlCase cases[] = {
        // 5.4.1 normal examples
        {"g:h", "g:h"},
        {"g", "http://a/b/c/g"},
        {"./g", "http://a/b/c/g"},
        {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"},
        {"//g", "http://g/"}, // the RFC's "http://g": an empty path after a server is written "/"
        {"?y", "http://a/b/c/d;p?y"},
        {"g?y", "http://a/b/c/g?y"},
        {"#s", "http://a/b/c/d;p?q#s"},
        {"g#s", "http://a/b/c/g#s"},
        {"g?y#s", "http://a/b/c/g?y#s"},
        {";x", "http://a/b/c/;x"},
        {"g;x", "http://a/b/c/g;x"},
        {"g;x?y#s", "http://a/b/c/g;x?y#s"},
        {"", "http://a/b/c/d;p?q"},
        {".", "http://a/b/c/"},
        {"./", "http://a/b/c/"},
        {"..", "http://a/b/"},
        {"../", "http://a/b/"},
        {"../g", "http://a/b/g"},
        {"../..", "http://a/"},
        {"../../", "http://a/"},
        {"../../g", "http://a/g"},
        // 5.4.2 abnormal examples
        {"../../../g", "http://a/g"},
        {"../../../../g", "http://a/g"},
        {"/./g", "http://a/g"},
        {"/../g", "http://a/g"},
        {"g.", "http://a/b/c/g."},
        {".g", "http://a/b/c/.g"},
        {"g..", "http://a/b/c/g.."},
        {"..g", "http://a/b/c/..g"},
        {"./../g", "http://a/b/g"},
        {"./g/.", "http://a/b/c/g/"},
        {"g/./h", "http://a/b/c/g/h"},
        {"g/../h", "http://a/b/c/h"},
        {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
        {"g;x=1/../y", "http://a/b/c/y"},
        {"g?y/./x", "http://a/b/c/g?y/./x"},
        {"g?y/../x", "http://a/b/c/g?y/../x"},
        {"g#s/./x", "http://a/b/c/g#s/./x"},
        {"g#s/../x", "http://a/b/c/g#s/../x"},
        {"http:g", "http://a/b/c/g"}, // the base's own scheme: relative, as browsers take it
    };
    // sizeof cases / sizeof cases[0] counts the entries, so adding a row needs no other change.
    CheckCases("http://a/b/c/d;p?q", cases, sizeof cases / sizeof cases[0]);
}

TEST(InternetCombineUrl, BrowserMode)
{
    // The base's last segment "page.htm" is replaced by relative names. Leading and trailing
    // spaces and controls are trimmed, and tab, CR and LF are removed anywhere. Unsafe bytes are
    // escaped in the path only.
    const UrlCase cases[] = {
        {"  a.htm  ", "http://www.example.org/dir/a.htm"},
        {"\x01\x1F a.htm\x0B\x0C", "http://www.example.org/dir/a.htm"},
        {"\t\r\na.htm\r\n", "http://www.example.org/dir/a.htm"},
        {"a\tb\r\nc.htm", "http://www.example.org/dir/abc.htm"}, // removed anywhere
        {"?q=1\n2#f\r3", "http://www.example.org/dir/page.htm?q=12#f3"},
        {"a b.htm", "http://www.example.org/dir/a%20b.htm"},
        {"'a.htm'", "http://www.example.org/dir/'a.htm'"}, // single quotes are kept
        {"a\"b<c>d`e{f}g^h.htm", "http://www.example.org/dir/a%22b%3Cc%3Ed%60e%7Bf%7Dg%5Eh.htm"},
        {"x\xB0\x3E\x7Fy.htm", "http://www.example.org/dir/x%B0%3E%7Fy.htm"},
        {"a%20b%zz.htm", "http://www.example.org/dir/a%20b%zz.htm"}, // escapes are not touched
        {"a.htm?q=a b\"<>#f g", "http://www.example.org/dir/a.htm?q=a b\"<>#f g"}, // query and fragment kept
        {"HTTP://Www.Example.org/A.HTM", "http://Www.Example.org/A.HTM"}, // only the scheme is lower-cased
        {"http://other.example.com", "http://other.example.com/"},
        {"//other.example.com:8080/x/../y", "http://other.example.com:8080/y"},
        {"https://a/x", "https://a/x"},
        {"mailto:someone@example.org", "mailto:someone@example.org"},
        {"javascript:void(0)", "javascript:void(0)"},
        {"x:/.//y", "x:/.//y"}, // a path that starts with "//" is kept from reading as a server
        {"http://a b/", nullptr},
        {"http://a\x01/", nullptr},
        {"http://", nullptr},
        {"https:", nullptr},
        {"http://a:65536/", nullptr},
        {"http://a:8x/", nullptr},
        {"http://[::1/", nullptr},
    };
    CheckCases("http://www.example.org/dir/page.htm", cases, sizeof cases / sizeof cases[0]);
}

TEST(InternetCombineUrl, BaseIsCleanedAndMustBeAbsolute)
{
    bool ok;
    EXPECT_EQ(Combine(" http://a/b/../c\r\n/d#f ", "e", &ok), "http://a/c/e");
    EXPECT_EQ(Combine("http://a/b/../c", "#x", &ok), "http://a/c#x");
    // Without a scheme the base is not absolute, so the call fails even though the reference alone
    // would be acceptable.
    Combine("www.example.org/dir/", "a.htm", &ok);
    EXPECT_FALSE(ok);
    // An empty base fails even when the reference is already absolute.
    Combine("", "http://a/", &ok);
    EXPECT_FALSE(ok);
    char buf[100];
    DWORD len = sizeof buf;
    // Each null argument must fail on its own; len stays 100 across these calls.
    EXPECT_FALSE(InternetCombineUrlA(nullptr, "a", buf, &len, ICU_BROWSER_MODE));
    EXPECT_FALSE(InternetCombineUrlA("http://a/", nullptr, buf, &len, ICU_BROWSER_MODE));
    EXPECT_FALSE(InternetCombineUrlA("http://a/", "a", nullptr, &len, ICU_BROWSER_MODE));
    EXPECT_FALSE(InternetCombineUrlA("http://a/", "a", buf, nullptr, ICU_BROWSER_MODE));
}

// The result and its zero must fit the caller's length; otherwise nothing is written.
TEST(InternetCombineUrl, LengthBoundary)
{
    const std::string base = "http://h/";
    bool ok;
    std::string link99(90, 'x'); // 9 + 90 = 99 bytes
    EXPECT_EQ(Combine(base.c_str(), link99.c_str(), &ok), base + link99);
    EXPECT_TRUE(ok);
    // 91 bytes of link make a 100-byte result, which with its terminator needs 101 and so fails.
    std::string link100(91, 'x');
    Combine(base.c_str(), link100.c_str(), &ok);
    EXPECT_FALSE(ok);
    // Escapes count with their three bytes.
    const std::string x44(44, 'x'), x43(43, 'x');
    Combine(base.c_str(), (x44 + " " + x44).c_str(), &ok); // 9 + 88 + 3 = 100
    EXPECT_FALSE(ok);
    // One byte less: 9 + 43 + 3 + 44 = 99, so the escaped result fits.
    EXPECT_EQ(Combine(base.c_str(), (x43 + " " + x44).c_str(), &ok), base + x43 + "%20" + x44);
    // A reference far longer than any buffer fails without harm.
    std::string huge(100000, 'y');
    // Here the length word matches the whole 4096-byte buffer, and the 100009-byte result still
    // cannot fit.
    Combine(base.c_str(), huge.c_str(), &ok, 4096);
    EXPECT_FALSE(ok);
}

// The canonical form of a typed address is its own canonical form.
TEST(InternetCanonicalizeUrl, CanonicalFormsAreFixedPoints)
{
    // Some of these are read as a server with a port and others stay a scheme; either way,
    // canonicalizing the result again must change nothing.
    for (const char* psz : {"h:../3", "h:./3/x", "localhost:8080?q", "localhost:8080#top", "tel:5551234",
                            "localhost:99999/a", "a:0/b", "x:65535", "x:65536", "news:comp.lang",
                            "localhost:8080/a/../b", "mailto:a@b"}) {
        SCOPED_TRACE(psz);
        char szOnce[100], szTwice[100];
        DWORD dwOnce = sizeof szOnce, dwTwice = sizeof szTwice;
        // An ASSERT failure returns from the whole test, so the remaining addresses are then not
        // checked.
        ASSERT_TRUE(InternetCanonicalizeUrlA(psz, szOnce, &dwOnce, ICU_BROWSER_MODE));
        ASSERT_TRUE(InternetCanonicalizeUrlA(szOnce, szTwice, &dwTwice, ICU_BROWSER_MODE));
        EXPECT_STREQ(szTwice, szOnce);
    }
}

TEST(InternetCanonicalizeUrl, TypedAddresses)
{
    const UrlCase cases[] = {
        {"http://www.example.org", "http://www.example.org/"},
        {"HTTP://Www.Example.org/A/./b/../C.htm", "http://Www.Example.org/A/C.htm"},
        {"example.org/a", "http://example.org/a"},
        {"  example.org \r\n", "http://example.org/"},
        {"//example.org/a", "http://example.org/a"},
        // A name and a port number are a server, as a browser takes them.
        {"localhost:8080", "http://localhost:8080/"},
        {"localhost:8080/a", "http://localhost:8080/a"},
        {"www.example.org:80/a?b", "http://www.example.org:80/a?b"},
        {"Host-1.example:65535/", "http://host-1.example:65535/"}, // read as a scheme first: lower case
        {"localhost:8080?q", "http://localhost:8080/?q"},
        {"localhost:8080#top", "http://localhost:8080/#top"},
        {"h:../3", "http://h:3/"}, // read on the canonical form "h:3"
        // Anything else before a ":" stays a scheme; so does a number that is no port.
        {"localhost:99999/a", "localhost:99999/a"},
        {"tel:5551234", "tel:5551234"},
        {"localhost:", "localhost:"},
        {"localhost:80a/x", "localhost:80a/x"},
        {"news:comp.lang", "news:comp.lang"},
        {"a/b:80", "http://a/b:80"},
        {"127.0.0.1:8080/x?y", "http://127.0.0.1:8080/x?y"},
        {"http://[::1]:8080/", "http://[::1]:8080/"},
        {"http://a/a b?c d", "http://a/a%20b?c d"},
        {"http://a/x\r\ny", "http://a/xy"},
        {"http://user:pw@a:81/", "http://user:pw@a:81/"},
        {"http://a:/", "http://a:/"}, // an empty port is no port
        {"https://a", "https://a/"},
        {"mailto:someone@example.org", "mailto:someone@example.org"},
        {"file:///c:/x", "file:///c:/x"},
        {"", nullptr},
        {"   ", nullptr},
        {"\t\r\n\x01", nullptr},
        {"http://", nullptr},
        {"http:x", nullptr},
        {"https:///x", nullptr},
        {"/x/y", nullptr}, // "http:///x/y" names no server
        {"http://a:b/", nullptr},
        {"http://a:70000/", nullptr},
        {"http://a b/", nullptr},
        {"http://[::1:80/", nullptr},
    };
    for (const UrlCase& c : cases) {
        bool ok;
        std::string got = Canonicalize(c.input, &ok);
        if (c.expected) {
            EXPECT_TRUE(ok) << "[" << c.input << "]";
            EXPECT_EQ(got, c.expected) << "[" << c.input << "]";
            // The canonical form is its own canonical form.
            bool again;
            // Feeding each expected form back in must return it unchanged.
            EXPECT_EQ(Canonicalize(got.c_str(), &again), got);
        } else {
            EXPECT_FALSE(ok) << "[" << c.input << "] gave " << got;
        }
    }
    bool ok;
    // A null address fails like an empty one.
    Canonicalize(nullptr, &ok);
    EXPECT_FALSE(ok);
}

TEST(InternetCanonicalizeUrl, LengthBoundary)
{
    bool ok;
    // 9 + 90 = 99 bytes, which fits the default 100 with its terminator.
    std::string url99 = "http://h/" + std::string(90, 'x');
    EXPECT_EQ(Canonicalize(url99.c_str(), &ok), url99);
    std::string url100 = url99 + "x";
    Canonicalize(url100.c_str(), &ok);
    EXPECT_FALSE(ok);
    // 95 typed bytes become 102 with "http://" and "/".
    Canonicalize(std::string(95, 'h').c_str(), &ok);
    EXPECT_FALSE(ok);
    // 7 + 91 + 1 = 99 bytes, the longest typed host that still fits.
    EXPECT_EQ(Canonicalize(std::string(91, 'h').c_str(), &ok), "http://" + std::string(91, 'h') + "/");
}

TEST(AfxParseUrl, ServiceTypesServersPortsObjects)
{
    // One row per URL: the expected service type, server, object and port.
    struct
    {
        const char* url;
        DWORD type;
        const char* server;
        const char* object;
        INTERNET_PORT port;
    } cases[] = {
        {"http://www.example.org/dir/a.htm?x=1#f", AFX_INET_SERVICE_HTTP, "www.example.org", "/dir/a.htm?x=1#f", 80},
        {"http://h:8080", AFX_INET_SERVICE_HTTP, "h", "/", 8080},
        {"HTTP://H/A b", AFX_INET_SERVICE_HTTP, "H", "/A%20b", 80},
        {"http://user:pw@h:81/x", AFX_INET_SERVICE_HTTP, "h", "/x", 81},
        {"http://[::1]:8080/x", AFX_INET_SERVICE_HTTP, "::1", "/x", 8080},
        {"http://h:/x", AFX_INET_SERVICE_HTTP, "h", "/x", 80},
        {"http://h/?q", AFX_INET_SERVICE_HTTP, "h", "/?q", 80},
        {"https://h/a.htm", AFX_INET_SERVICE_HTTPS, "h", "/a.htm", 443},
        {"ftp://h/a", AFX_INET_SERVICE_FTP, "h", "/a", 21},
        {"gopher://h/", AFX_INET_SERVICE_GOPHER, "h", "/", 70},
        {"file:///c:/x", AFX_INET_SERVICE_FILE, "", "/c:/x", 0},
        {"news:comp.lang", AFX_INET_SERVICE_NEWS, "", "comp.lang", 0},
        {"mailto:a@b", AFX_INET_SERVICE_MAILTO, "", "a@b", 0},
        {"javascript:void(0)", AFX_INET_SERVICE_UNK, "", "void(0)", 0},
    };
    for (const auto& c : cases) {
        // Type and port start at values no row expects, so a call that leaves them unset fails the
        // checks.
        DWORD type = 12345;
        CString server, object;
        INTERNET_PORT port = 1;
        // The first URL that fails to parse ends the test before its fields are compared.
        ASSERT_TRUE(AfxParseURL(c.url, type, server, object, port)) << c.url;
        EXPECT_EQ(type, c.type) << c.url;
        EXPECT_STREQ(server, c.server) << c.url;
        EXPECT_STREQ(object, c.object) << c.url;
        EXPECT_EQ(port, c.port) << c.url;
    }
}

TEST(AfxParseUrl, FailureSetsUnknownTypeOnly)
{
    // The null entry comes last, and the message below prints it as "(null)".
    const char* bad[] = {"", "  ", "example.org/a", "http://", "http:x", "ftp://h:x/", "http://a b/", nullptr};
    for (const char* url : bad) {
        // The outputs start as non-default values; a failed parse must set the type to unknown and
        // leave "s", "o" and 7 as they were.
        DWORD type = AFX_INET_SERVICE_HTTP;
        CString server = "s", object = "o";
        INTERNET_PORT port = 7;
        EXPECT_FALSE(AfxParseURL(url, type, server, object, port)) << (url ? url : "(null)");
        EXPECT_EQ(type, AFX_INET_SERVICE_UNK);
        EXPECT_STREQ(server, "s");
        EXPECT_STREQ(object, "o");
        EXPECT_EQ(port, 7);
    }
}

#include "platform/text/AnsiCodePage.h"
#include "platform/text/CString.h"
#include "platform/text/CharRules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>

namespace {

struct CodePageGuard
{
    CodePageGuard(unsigned cp, const char* cs) { SetAnsiCodePage(cp, cs); }
    ~CodePageGuard() { SetAnsiCodePage(CP_UTF8, "UTF-8"); }
};

enum Op { FIND_TEXT, FIND_CHAR, REVERSE_FIND };

struct SearchCase
{
    unsigned codePage;
    std::string text;
    Op op;
    const char* what; // the text, or the character as its first byte
    int start;
    int expected;
};

// One table for both rule sets: single-byte (UTF-8 and the like) and the
// double-byte code page 936, where "\xB0\x3E" is one character whose trail
// byte happens to be '>'.
const SearchCase kSearchCases[] = {
    {CP_UTF8, "<a href>", FIND_TEXT, "href", 0, 3},
    {CP_UTF8, "<a href>", FIND_TEXT, "href", 4, -1},
    {CP_UTF8, "abc", FIND_TEXT, "c", 3, -1},       // start at the end: no match
    {CP_UTF8, "abc", FIND_TEXT, "", 3, 3},         // empty text at the end
    {CP_UTF8, "abc", FIND_TEXT, "a", 4, -1},       // start beyond the end
    {CP_UTF8, "abc", FIND_CHAR, "c", 2, 2},
    {CP_UTF8, "abc", FIND_CHAR, "c", 3, -1},       // character form: at the end gives -1
    {CP_UTF8, std::string("ab\0c>", 5), FIND_CHAR, ">", 0, -1}, // the zero ends the text
    {CP_UTF8, std::string("ab\0cd", 5), FIND_TEXT, "cd", 0, -1},
    {CP_UTF8, "\xB0\x3E", FIND_CHAR, ">", 0, 1},   // single-byte rules: every byte counts
    {CP_UTF8, "a/b/c.d", REVERSE_FIND, "/", 0, 3},
    {CP_UTF8, "abc", REVERSE_FIND, "/", 0, -1},
    {CP_GBK, "\xB0\x3E>", FIND_CHAR, ">", 0, 2},   // a trail byte never matches
    {CP_GBK, "\xB0\x3E", FIND_CHAR, ">", 0, -1},
    {CP_GBK, "\xB0\x3E", FIND_CHAR, ">", 1, 1},    // a start inside a character is a boundary
    {CP_GBK, "\x81<a <a", FIND_TEXT, "<a", 0, 4},  // "\x81<" is one character
    {CP_GBK, "x\xD6\xD0<a", FIND_TEXT, "<a", 0, 3},
    {CP_GBK, "\xB0\x2F/", REVERSE_FIND, "/", 0, 2},
    {CP_GBK, "a/\xB0\x2F", REVERSE_FIND, "/", 0, 1},
    {CP_GBK, "\xB0", FIND_CHAR, "\xB0", 0, 0},     // a lead byte before the zero stands alone
    {CP_GBK, "ab.htm", FIND_TEXT, "htm", 2, 3},
};

} // namespace

TEST(CStringSearch, BothCodePageRules)
{
    for (const SearchCase& c : kSearchCases) {
        CodePageGuard guard(c.codePage, c.codePage == CP_GBK ? "GBK" : "UTF-8");
        CString s(c.text.data(), static_cast<int>(c.text.size()));
        int got = -2;
        switch (c.op) {
        case FIND_TEXT: got = s.Find(c.what, c.start); break;
        case FIND_CHAR: got = s.Find(c.what[0], c.start); break;
        case REVERSE_FIND: got = s.ReverseFind(c.what[0]); break;
        }
        EXPECT_EQ(got, c.expected) << "code page " << c.codePage << ", text \"" << c.text
                                   << "\", op " << c.op << ", \"" << c.what << "\" from " << c.start;
    }
}

TEST(CStringMakeLower, KeepsDoubleByteCharactersWhole)
{
    {
        CodePageGuard guard(CP_GBK, "GBK");
        CString s("/DIR/\xB0" "A.HTM\xC4");
        s.MakeLower();
        // The trail byte 'A' of "\xB0A" stays a capital; the lone lead byte at the end stays.
        EXPECT_STREQ(s, "/dir/\xB0" "A.htm\xC4");
    }
    CString s("/DIR/\xB0" "A.HTM\xC9");
    s.MakeLower();
    EXPECT_STREQ(s, "/dir/\xB0" "a.htm\xC9"); // only A-Z change under single-byte rules
}

TEST(CStringBasics, AppendKeepsZerosAndFormatGivesDecimal)
{
    CString s;
    EXPECT_TRUE(s.IsEmpty());
    s.Append("a\0b", 3);
    EXPECT_EQ(s.GetLength(), 3);
    EXPECT_EQ(s[2], 'b');
    s.Format("%d", -2147483647 - 1);
    EXPECT_STREQ(s, "-2147483648");
    s.Format("%d", 100001);
    EXPECT_STREQ(s, "100001");
}

TEST(CStringBasics, LoadStringWithoutResourcesLeavesItEmpty)
{
    CString s("x");
    EXPECT_FALSE(s.LoadString(101));
    EXPECT_TRUE(s.IsEmpty());
}

// The text's own block: bytes written in place are the text once released,
// growth keeps every byte (zeros too), and a copy, a move or an append of the
// text's own bytes leaves both sides whole.
TEST(CStringBasics, BufferGrowthCopiesAndOwnBytes)
{
    CString s;
    EXPECT_STREQ(s.GetString(), "");
    char* p = s.GetBuffer(5);
    std::memcpy(p, "ab\0cd", 5);
    s.ReleaseBuffer(5);
    EXPECT_EQ(s.GetLength(), 5);
    EXPECT_EQ(s.Bytes(), std::string("ab\0cd", 5));

    std::string expected = s.Bytes();
    for (int i = 0; i < 20000; ++i) { // through many moves of the block
        s.Append("xyz", 3);
        expected += "xyz";
    }
    EXPECT_EQ(s.Bytes(), expected);
    EXPECT_GE(s.GetAllocLength(), s.GetLength());

    s.Append(s.GetString(), 5); // its own bytes, with the block moving meanwhile
    expected += expected.substr(0, 5);
    EXPECT_EQ(s.Bytes(), expected);

    CString copy(s);
    CString moved(std::move(copy));
    EXPECT_TRUE(moved == s);
    copy = moved;
    EXPECT_TRUE(copy == s);
    copy = "short";
    EXPECT_TRUE(copy == "short");
    EXPECT_EQ(copy.GetLength(), 5);

    // A piece written into the room and then not kept is not the text's.
    p = copy.GetBuffer(copy.GetLength() + 3);
    std::memcpy(p + copy.GetLength(), "zzz", 3);
    copy.ReleaseBuffer(copy.GetLength());
    EXPECT_STREQ(copy.GetString(), "short");
    copy.Empty();
    EXPECT_TRUE(copy.IsEmpty());
    EXPECT_STREQ(copy, "");
}

TEST(CharRules, WhiteSpaceIsExactlySixBytes)
{
    for (int b = 0; b < 256; ++b) {
        bool expected = b == ' ' || b == '\t' || b == '\n' || b == '\v' || b == '\f' || b == '\r';
        EXPECT_EQ(rt::isspace(static_cast<unsigned char>(b)), expected) << b;
    }
}

TEST(CharRules, CaseInsensitiveOnlyForAsciiLetters)
{
    EXPECT_EQ(rt::stricmp("Linkpage", "linkpaGe"), 0);
    EXPECT_EQ(rt::stricmp("ABC", "abc"), 0);
    EXPECT_NE(rt::stricmp("\xC9", "\xE9"), 0); // É and é are different bytes in the C locale
    EXPECT_NE(rt::stricmp("[", "{"), 0);
    EXPECT_LT(rt::stricmp("abc", "abcd"), 0);
    EXPECT_GT(rt::stricmp("b", "A"), 0);
}

TEST(AnsiCodePage, ConvertsBetweenGbkAndUtf8)
{
    CodePageGuard guard(CP_GBK, "GBK");
    EXPECT_EQ(AnsiToUtf8("\xD6\xD0"), "\xE4\xB8\xAD"); // 中
    EXPECT_EQ(Utf8ToAnsi("\xE4\xB8\xAD"), "\xD6\xD0");
    EXPECT_EQ(Utf8ToAnsi("a\xF0\x9F\x98\x80" "b"), "a?b"); // no GBK form: one '?'
    EXPECT_EQ(AnsiToUtf8("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
    EXPECT_TRUE(IsDBCSLeadByte(0x81));
    EXPECT_TRUE(IsDBCSLeadByte(0xFE));
    EXPECT_FALSE(IsDBCSLeadByte(0x80));
    EXPECT_FALSE(IsDBCSLeadByte(0xFF));
}

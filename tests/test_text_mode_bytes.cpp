// Text translated before it is written (rt::TextModeBytes) and written as it
// stands (write_text_mode_bytes) reaches the file exactly as the text-mode
// write of the same text does.
#include "platform/files/TextFile.h"
#include "support/TempWorkDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

// Reads in binary mode so the bytes come back exactly as they sit in the file, with every carriage
// return kept for comparison.
std::string ReadFile(const char* pszName)
{
    std::ifstream in(pszName, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

// Only a line feed gains a carriage return before it, even one that already follows a carriage
// return: "a\r\nb" becomes "a\r\r\nb". A lone carriage return, the byte 0x1A and a zero byte pass
// unchanged; the zero case works because the size is given, not found by a terminator.
TEST(TextModeBytes, TranslatesLineFeedsOnly)
{
    const struct
    {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"a\nb", "a\r\nb"},
        {"\n\n", "\r\n\r\n"},
        {"a\r\nb", "a\r\r\nb"},
        {"lone\rcr\x1a end", "lone\rcr\x1a end"},
        {std::string("zero\0\nkept", 10), std::string("zero\0\r\nkept", 11)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rt::TextModeBytes(c.in.data(), c.in.size()), c.out) << c.in;
}

TEST(TextModeBytes, WrittenAsTheyStandAfterWhatIsBuffered)
{
    TempWorkDir dir;
    std::string page = "<p>one\ntwo</p>\n" + std::string(5000, 'x') + "\n";
    {
        rt::ofstream direct("direct.txt");
        direct << "head\n";
        direct.write(page.data(), page.size());
        rt::ofstream translated("translated.txt");
        translated << "head\n";
        // The "head\n" still buffered in the stream must reach the file before these bytes, or the
        // two files would differ.
        translated.write_text_mode_bytes(rt::TextModeBytes(page.data(), page.size()));
        EXPECT_TRUE(translated.good());
    }
    EXPECT_EQ(ReadFile("translated.txt"), ReadFile("direct.txt"));
    // "head\n" becomes six bytes, and the page's three line feeds add three more: 6 + 5016 + 3 =
    // 5025.
    EXPECT_EQ(ReadFile("translated.txt").size(), 6 + page.size() + 3);

    // A default-constructed stream has no file open, so the write must leave it in a failed state.
    rt::ofstream closed;
    closed.write_text_mode_bytes("x");
    EXPECT_FALSE(closed.good());
}

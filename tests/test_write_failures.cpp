// Writes that the file system refuses or cuts short (a full disk, a file-size
// limit) leave no part of themselves in the file, and the stream stays failed
// until it is opened again.
#include "platform/files/TextFile.h"
#include "support/SoftLimit.h"
#include "support/TempWorkDir.h"
#include "support/TestDisk.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class WriteFailureTest : public ::testing::Test
{
protected:
    void SetUp() override { rt::SetWriteLimitForTesting(TestDiskBytesThatFit); }
    void TearDown() override
    {
        rt::SetWriteLimitForTesting(nullptr);
        g_nTestDiskSpace = TEST_DISK_ROOM;
    }
    TempWorkDir m_dir;
};

const long KEEP_SPACE = -2;

// Lines written and flushed one by one, as "index.txt" is written.
std::string WriteLines(long nSpace, int nLines, long nSpaceLater)
{
    rt::ofstream f("lines.txt");
    g_nTestDiskSpace = nSpace;
    for (int i = 0; i < nLines; ++i) {
        if (i == nLines / 2 && nSpaceLater != KEEP_SPACE)
            g_nTestDiskSpace = nSpaceLater; // room comes back half-way through
        f << ("line " + std::to_string(i)).c_str() << rt::endl;
    }
    f.close();
    return ReadFileBytes("lines.txt");
}

} // namespace

TEST_F(WriteFailureTest, FlushedLinesStayWholeAndNothingFollowsAFailure)
{
    const struct
    {
        long nSpace, nSpaceLater;
        std::string expected;
    } cases[] = {
        {-1, KEEP_SPACE, "line 0\r\nline 1\r\nline 2\r\nline 3\r\n"},
        {16, KEEP_SPACE, "line 0\r\nline 1\r\n"},   // exactly two lines fit
        {20, KEEP_SPACE, "line 0\r\nline 1\r\n"},   // the third is cut short: taken back
        {3, KEEP_SPACE, ""},                        // the first is cut short
        {0, KEEP_SPACE, ""},                        // nothing fits
        {8, 1000, "line 0\r\n"},            // room coming back writes nothing more
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("space " + std::to_string(c.nSpace));
        EXPECT_EQ(WriteLines(c.nSpace, 4, c.nSpaceLater), c.expected);
    }
}

TEST_F(WriteFailureTest, StreamStaysFailedUntilOpenedAgain)
{
    rt::ofstream f("a.txt");
    g_nTestDiskSpace = 0;
    f << "lost" << rt::endl;
    EXPECT_FALSE(f.good());
    g_nTestDiskSpace = TEST_DISK_ROOM;
    f.write_text_mode_bytes("also lost\r\n");
    f << "and this" << rt::endl;
    EXPECT_FALSE(f.good());
    EXPECT_EQ(ReadFileBytes("a.txt"), "");

    f.open("a.txt");
    EXPECT_TRUE(f.good());
    f << "fresh" << rt::endl;
    EXPECT_EQ(ReadFileBytes("a.txt"), "fresh\r\n");
}

// A file written whole and closed, as a page file is: whole, or empty.
TEST_F(WriteFailureTest, WholeFileIsWholeOrEmpty)
{
    std::string page;
    for (int i = 0; i < 20000; ++i)
        page += "<p>" + std::to_string(i) + "</p>\n";
    const size_t nFileSize = page.size() + 20000; // a CR before every LF
    for (long nSpace : {-1L, 0L, 100L, 70000L, static_cast<long>(nFileSize) - 1, static_cast<long>(nFileSize)}) {
        SCOPED_TRACE("space " + std::to_string(nSpace));
        g_nTestDiskSpace = nSpace;
        {
            rt::ofstream f("page.htm");
            f.write(page.data(), page.size());
        }
        std::string written = ReadFileBytes("page.htm");
        if (nSpace < 0 || nSpace >= static_cast<long>(nFileSize))
            EXPECT_EQ(written, rt::TextModeBytes(page.data(), page.size()));
        else
            EXPECT_EQ(written, "");
    }
}

// A real file-size limit: the writes past it fail, and the process goes on.
TEST_F(WriteFailureTest, FileSizeLimitFailsTheWriteInsteadOfEndingTheProcess)
{
    rt::SetWriteLimitForTesting(nullptr);
    SoftLimit limit(RLIMIT_FSIZE, 4096);
    ASSERT_TRUE(limit.IsSet());

    std::string big(10000, 'x');
    {
        rt::ofstream f("big.htm");
        f.write(big.data(), big.size());
    }
    std::string lines;
    {
        rt::ofstream f("index.txt");
        for (int i = 0; i < 1000; ++i)
            f << "http://127.0.0.1/some/page" << rt::endl;
        EXPECT_FALSE(f.good());
    }
    std::string index = ReadFileBytes("index.txt");

    EXPECT_EQ(ReadFileBytes("big.htm"), "");
    const std::string line = "http://127.0.0.1/some/page\r\n";
    EXPECT_EQ(index.size(), 4096 / line.size() * line.size());
    EXPECT_EQ(index.substr(index.size() - line.size()), line);
}

/*
 * Exercises the platform layer: a text output stream that writes each line feed as carriage return
 * plus line feed, creating folders, a wall clock, and threads that share a critical section. Each
 * file test runs in its own TempWorkDir and reads back the raw bytes with ReadFileBytes.
 */
#include "platform/clock/Clock.h"
#include "platform/files/Directory.h"
#include "platform/files/TextFile.h"
#include "platform/threads/CriticalSection.h"
#include "platform/threads/WinThread.h"
#include "support/TempWorkDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sys/stat.h>
#include <thread>

TEST(TextFile, LineFeedsBecomeCrLfAndNothingElseChanges)
{
    TempWorkDir dir;
    {
        rt::ofstream f("t.txt", rt::ofstream::out);
        f << "a\nb\r\nc\rd\x1A" << rt::endl;
        f.write("x\0y", 3);
    }
    // Only "\n" is expanded, so the "\r\n" after b becomes "\r\r\n", a lone "\r" and "\x1A" stay,
    // and write() keeps its zero byte: 16 bytes in all.
    EXPECT_EQ(ReadFileBytes("t.txt"), std::string("a\r\nb\r\r\nc\rd\x1A\r\nx\0y", 16));
}

TEST(TextFile, OpenTruncatesAndEndlFlushesAtOnce)
{
    TempWorkDir dir;
    {
        rt::ofstream f("t.txt");
        // Closing this stream leaves the longer contents on disk, so the empty read after open
        // proves the truncation.
        f << "old contents that are longer";
    }
    rt::ofstream f;
    EXPECT_FALSE(f.is_open());
    f.open("t.txt", rt::ofstream::out);
    EXPECT_TRUE(f.is_open());
    EXPECT_EQ(ReadFileBytes("t.txt"), "");
    f << "line";
    f << rt::endl;
    EXPECT_EQ(ReadFileBytes("t.txt"), "line\r\n"); // visible while the stream is still open
    f.close();
    f << "lost" << rt::endl; // writing to a closed stream writes nothing
    EXPECT_FALSE(f.good());
    EXPECT_EQ(ReadFileBytes("t.txt"), "line\r\n");
}

TEST(TextFile, OrdinaryPermissionsSubjectToUmask)
{
    TempWorkDir dir;
    mode_t old = umask(022);
    { rt::ofstream f("p.txt"); }
    // The old mask is restored at once so later tests keep the process's own umask.
    umask(old);
    struct stat st;
    ASSERT_EQ(stat("p.txt", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(TextFile, OpenFailureLeavesStreamClosed)
{
    TempWorkDir dir;
    rt::ofstream f("no-such-folder/x.htm");
    EXPECT_FALSE(f.is_open());
    // Writing to and closing a stream that never opened must simply do nothing.
    f << "text";
    f.close();
}

TEST(Directory, CreatesOnceAndReportsExisting)
{
    TempWorkDir dir;
    EXPECT_EQ(rt::_mkdir("htm"), 0);
    // The second call fails because the folder is already there.
    EXPECT_EQ(rt::_mkdir("htm"), -1);
    struct stat st;
    ASSERT_EQ(stat("htm", &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST(Clock, CountsWallTimeNotProcessorTime)
{
    long start = rt::clock();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    long elapsed = rt::clock() - start;
    // A sleeping thread uses almost no processor time; the wall clock still moves.
    EXPECT_GE(elapsed, 295);
}

namespace {

std::atomic<int> g_sum{0};
CCriticalSection g_cs;
int g_guarded = 0;

// Fifty threads add 1 to 50 to g_sum, giving 1275, and 1000 locked increments each, giving 50000.
UINT AddProc(LPVOID p)
{
    g_sum += *static_cast<int*>(p);
    for (int i = 0; i < 1000; ++i) {
        g_cs.Lock();
        ++g_guarded;
        g_cs.Unlock();
    }
    return 0;
}

UINT WaitProc(LPVOID p)
{
    while (!static_cast<std::atomic<bool>*>(p)->load())
        Sleep(1);
    return 0;
}

template <class Pred> bool WaitFor(Pred pred)
{
    // Polls up to 5000 times, 1 ms apart, then asks pred once more so the result reflects the last
    // state.
    for (int i = 0; i < 5000 && !pred(); ++i)
        Sleep(1);
    return pred();
}

} // namespace

TEST(WinThread, RunsProcedureAndTellsWhenItHasEnded)
{
    std::atomic<bool> release{false};
    std::shared_ptr<CWinThread> t = AfxBeginThread(WaitProc, &release);
    ASSERT_TRUE(t);
    // The thread cannot end before release is set, so HasEnded must still be false here.
    Sleep(20);
    EXPECT_FALSE(t->HasEnded());
    release = true;
    EXPECT_TRUE(WaitFor([&] { return t->HasEnded(); }));
}

TEST(WinThread, ManyThreadsShareALock)
{
    static int values[50];
    g_sum = 0;
    g_guarded = 0;
    std::vector<std::shared_ptr<CWinThread>> threads;
    for (int i = 0; i < 50; ++i) {
        values[i] = i + 1;
        threads.push_back(AfxBeginThread(AddProc, &values[i]));
    }
    EXPECT_TRUE(WaitFor([&] {
        for (auto& t : threads)
            if (!t->HasEnded())
                return false;
        return true;
    }));
    EXPECT_EQ(g_sum.load(), 50 * 51 / 2);
    g_cs.Lock();
    EXPECT_EQ(g_guarded, 50000);
    g_cs.Unlock();
}


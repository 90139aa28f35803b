// Thread starts are queued for starter threads that create the threads: each
// procedure must still run on a new thread of its own, which ends with it.
#include "platform/threads/WinThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct Record
{
    std::atomic<pid_t> tid{0};
};

UINT RecordThreadProc(LPVOID p)
{
    static_cast<Record*>(p)->tid = gettid();
    return 0;
}

bool WaitUntilEnded(const std::shared_ptr<CWinThread>& t)
{
    for (int i = 0; i < 5000 && !t->HasEnded(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return t->HasEnded();
}

} // namespace

// One after another, so a thread that went back for a second procedure would
// show up with the same id (the system does not hand out ids again this soon).
TEST(ThreadStart, EveryProcedureRunsOnAThreadOfItsOwn)
{
    const int COUNT = 100;
    std::vector<Record> records(COUNT);
    std::set<pid_t> tids;
    for (Record& r : records) {
        std::shared_ptr<CWinThread> t = AfxBeginThread(RecordThreadProc, &r);
        ASSERT_NE(t, nullptr);
        ASSERT_TRUE(WaitUntilEnded(t));
        ASSERT_NE(r.tid.load(), 0);
        EXPECT_NE(r.tid.load(), gettid());
        tids.insert(r.tid.load());
    }
    EXPECT_EQ(tids.size(), static_cast<size_t>(COUNT));
}

// A burst of starts: every procedure runs, all of them at the same time.
TEST(ThreadStart, BurstOfStartsAllRunConcurrently)
{
    const int COUNT = 150;
    std::atomic<int> nArrived{0};
    std::atomic<bool> bRelease{false};
    struct Arg
    {
        std::atomic<int>* pArrived;
        std::atomic<bool>* pRelease;
    } arg{&nArrived, &bRelease};
    auto proc = [](LPVOID p) -> UINT {
        Arg* a = static_cast<Arg*>(p);
        ++*a->pArrived;
        for (int i = 0; i < 10000 && !*a->pRelease; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return 0;
    };
    std::vector<std::shared_ptr<CWinThread>> threads;
    for (int i = 0; i < COUNT; ++i) {
        threads.push_back(AfxBeginThread(proc, &arg));
        ASSERT_NE(threads.back(), nullptr);
    }
    // All are waiting at the same time: none waits for another to end first.
    for (int i = 0; i < 10000 && nArrived < COUNT; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(nArrived.load(), COUNT);
    bRelease = true;
    for (const auto& t : threads)
        EXPECT_TRUE(WaitUntilEnded(t));
}

// When the system has no thread to give, the start is not lost: after about a
// second of tries the procedure runs all the same, and the object says so.
TEST(ThreadStart, ProcedureStillRunsWhenNoThreadCanBeCreated)
{
    Record warmUp; // the starter threads exist before the system runs out
    ASSERT_TRUE(WaitUntilEnded(AfxBeginThread(RecordThreadProc, &warmUp)));
    SetThreadCreationFailureForTesting(true);
    Record r;
    std::shared_ptr<CWinThread> t = AfxBeginThread(RecordThreadProc, &r);
    ASSERT_NE(t, nullptr);
    bool bEnded = WaitUntilEnded(t);
    SetThreadCreationFailureForTesting(false);
    EXPECT_TRUE(bEnded);
    EXPECT_NE(r.tid.load(), 0);
    EXPECT_NE(r.tid.load(), gettid());
}

// A start made at once either has its thread when it returns or fails there
// and then: its procedure never runs later, and the next start works.
TEST(ThreadStart, StartMadeAtOnceFailsWhileNoThreadCanBeCreated)
{
    SetThreadCreationFailureForTesting(true);
    Record failed;
    std::shared_ptr<CWinThread> t = BeginThreadNow(RecordThreadProc, &failed);
    SetThreadCreationFailureForTesting(false);
    EXPECT_EQ(t, nullptr);

    Record r;
    t = BeginThreadNow(RecordThreadProc, &r);
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(WaitUntilEnded(t));
    EXPECT_NE(r.tid.load(), 0);
    EXPECT_NE(r.tid.load(), gettid());
    EXPECT_EQ(failed.tid.load(), 0);
}

// A shortage at the very first start of a program: neither the starter nor the
// thread can be had, and the start fails. Once threads are free again, the
// next start makes the starter too, so that queued starts keep their retry.
// In a fresh process, where no starter runs yet.
TEST(ThreadStart, StarterThatCouldNotBeCreatedIsCreatedAtTheNextStart)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            SetThreadCreationFailureForTesting(true);
            Record failed;
            bool bFailed = BeginThreadNow(RecordThreadProc, &failed) == nullptr;
            SetThreadCreationFailureForTesting(false);

            Record r;
            std::shared_ptr<CWinThread> t = BeginThreadNow(RecordThreadProc, &r);
            bool bStarted = t && WaitUntilEnded(t) && r.tid.load() != 0;

            // The system runs short again: a queued start still runs, by the
            // starter's retry.
            SetThreadCreationFailureForTesting(true);
            Record queued;
            std::shared_ptr<CWinThread> q = AfxBeginThread(RecordThreadProc, &queued);
            bool bQueuedRan = q && WaitUntilEnded(q) && queued.tid.load() != 0;
            SetThreadCreationFailureForTesting(false);
            _exit(bFailed && failed.tid.load() == 0 && bStarted && bQueuedRan ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

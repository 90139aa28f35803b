// Thread starts are handed to threads that wait for work, or queued for a
// starter thread that creates the threads: each procedure must still run on a
// thread other than its caller's, with a thread object of its own.
#include "platform/threads/ParkedThreads.h"
#include "platform/threads/WinThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <memory>
#include <set>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct Record
{
    std::atomic<pid_t> tid{0};
    std::atomic<int> nErrnoAtStart{-1};
};

UINT RecordThreadProc(LPVOID p)
{
    Record* r = static_cast<Record*>(p);
    r->nErrnoAtStart = errno;
    r->tid = gettid();
    errno = EIO; // left behind for whatever runs on this thread next
    return 0;
}

// Bounded waits for a condition, 1 ms at a time.
template <typename Pred>
bool WaitUntil(Pred pred, int nMs = 5000)
{
    for (int i = 0; i < nMs && !pred(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return pred();
}

bool WaitUntilEnded(const std::shared_ptr<CWinThread>& t)
{
    return WaitUntil([&] { return t->HasEnded(); });
}

// Whether the system thread with this id still exists in this process.
bool ThreadExists(pid_t tid) { return access(("/proc/self/task/" + std::to_string(tid)).c_str(), F_OK) == 0; }

int ThreadsInProcess()
{
    int n = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* e = readdir(dir))
            n += e->d_name[0] != '.';
        closedir(dir);
    }
    return n;
}

// Starts a procedure that ends at once and waits until its thread waits for
// the next one.
void LeaveAWaitingThread()
{
    Record r;
    std::shared_ptr<CWinThread> t = AfxBeginThread(RecordThreadProc, &r);
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(WaitUntilEnded(t));
    ASSERT_TRUE(WaitUntil([] { return ParkedThreadCount() > 0; }));
}

// A procedure that waits until its flag is set.
UINT WaitForReleaseProc(LPVOID p)
{
    auto* pRelease = static_cast<std::atomic<bool>*>(p);
    WaitUntil([&] { return pRelease->load(); }, 10000);
    return 0;
}

} // namespace

// One after another, every procedure is handed to the thread that ended the
// last one: no thread is created for them, and none runs on the caller's.
TEST(ThreadStart, ProceduresOneAfterAnotherTakeTheWaitingThread)
{
    LeaveAWaitingThread();
    const int nCreated = ThreadCreationsForTesting();
    const int COUNT = 100;
    std::vector<Record> records(COUNT);
    std::set<pid_t> tids;
    for (Record& r : records) {
        const int nParked = ParkedThreadCount();
        std::shared_ptr<CWinThread> t = AfxBeginThread(RecordThreadProc, &r);
        ASSERT_NE(t, nullptr);
        ASSERT_TRUE(WaitUntilEnded(t));
        ASSERT_TRUE(WaitUntil([&] { return ParkedThreadCount() >= nParked; }));
        ASSERT_NE(r.tid.load(), 0);
        EXPECT_NE(r.tid.load(), gettid());
        tids.insert(r.tid.load());
    }
    EXPECT_EQ(ThreadCreationsForTesting(), nCreated);
    EXPECT_EQ(tids.size(), 1u); // the thread that began to wait last
}

// A procedure on a thread that ran another before finds the thread as a new
// one would be: its own thread object, not yet ended while the earlier
// procedure's is, and errno at 0.
TEST(ThreadStart, WaitingThreadStartsTheNextProcedureAfresh)
{
    Record first;
    std::shared_ptr<CWinThread> t1 = AfxBeginThread(RecordThreadProc, &first);
    ASSERT_NE(t1, nullptr);
    ASSERT_TRUE(WaitUntilEnded(t1));
    EXPECT_EQ(first.nErrnoAtStart.load(), 0); // a new thread
    ASSERT_TRUE(WaitUntil([] { return ParkedThreadCount() > 0; }));

    const int nCreated = ThreadCreationsForTesting();
    std::atomic<bool> bRelease{false};
    struct Both
    {
        Record record;
        std::atomic<bool>* pRelease;
    } second{{}, &bRelease};
    std::shared_ptr<CWinThread> t2 = AfxBeginThread(
        [](LPVOID p) -> UINT {
            Both* b = static_cast<Both*>(p);
            RecordThreadProc(&b->record);
            return WaitForReleaseProc(b->pRelease);
        },
        &second);
    ASSERT_NE(t2, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return second.record.tid.load() != 0; }));
    EXPECT_EQ(ThreadCreationsForTesting(), nCreated);
    EXPECT_EQ(second.record.tid.load(), first.tid.load());
    EXPECT_EQ(second.record.nErrnoAtStart.load(), 0);
    EXPECT_TRUE(t1->HasEnded());
    EXPECT_FALSE(t2->HasEnded());
    bRelease = true;
    EXPECT_TRUE(WaitUntilEnded(t2));
}

// A thread that waits in vain ends after the idle time, and the next start
// creates a thread again.
TEST(ThreadStart, WaitingThreadEndsAfterTheIdleTime)
{
    SetParkedThreadIdleTimeForTesting(50);
    Record r;
    std::shared_ptr<CWinThread> t = AfxBeginThread(RecordThreadProc, &r);
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(WaitUntilEnded(t));
    EXPECT_TRUE(WaitUntil([&] { return !ThreadExists(r.tid.load()); }));
    SetParkedThreadIdleTimeForTesting(0);

    const int nCreated = ThreadCreationsForTesting();
    const int nParked = ParkedThreadCount(); // those of earlier tests, if any
    Record next;
    t = AfxBeginThread(RecordThreadProc, &next);
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(WaitUntilEnded(t));
    EXPECT_EQ(ThreadCreationsForTesting(), nCreated + (nParked == 0 ? 1 : 0));
}

// More threads end their procedures at once than may wait: the rest end, so
// the stacks held stay bounded.
TEST(ThreadStart, NoMoreThreadsWaitThanTheLimit)
{
    const int COUNT = PARKED_THREAD_LIMIT + 40;
    std::atomic<bool> bRelease{false};
    std::vector<std::shared_ptr<CWinThread>> threads;
    for (int i = 0; i < COUNT; ++i) {
        threads.push_back(AfxBeginThread(WaitForReleaseProc, &bRelease));
        ASSERT_NE(threads.back(), nullptr);
    }
    ASSERT_TRUE(WaitUntil([&] { return ThreadsInProcess() > COUNT; }, 10000));
    bRelease = true;
    for (const auto& t : threads)
        ASSERT_TRUE(WaitUntilEnded(t));
    EXPECT_TRUE(WaitUntil([] { return ParkedThreadCount() == PARKED_THREAD_LIMIT; }));
    // The main thread, the starter and the waiting ones: a few to spare for
    // the test framework's own.
    EXPECT_TRUE(WaitUntil([] { return ThreadsInProcess() <= PARKED_THREAD_LIMIT + 4; }, 10000))
        << ThreadsInProcess() << " threads";
    EXPECT_LE(ParkedThreadCount(), PARKED_THREAD_LIMIT);
}

// Threads that wait for work keep nobody from ending the process, and are no
// trouble for the destruction at its end.
TEST(ThreadStart, ProcessEndsWhileThreadsWait)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::vector<Record> records(20);
            std::vector<std::shared_ptr<CWinThread>> threads;
            for (Record& r : records)
                threads.push_back(AfxBeginThread(RecordThreadProc, &r));
            for (const auto& t : threads)
                if (!t || !WaitUntilEnded(t))
                    _exit(1);
            if (!WaitUntil([] { return ParkedThreadCount() > 0; }))
                _exit(2);
            std::exit(0); // the static objects are destroyed, the threads wait
        },
        ::testing::ExitedWithCode(0), "");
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
    LeaveAWaitingThread(); // the starter exists before the system runs out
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
// and then: its procedure never runs later, and the next start works. A thread
// waiting for work counts as none while the system gives none.
TEST(ThreadStart, StartMadeAtOnceFailsWhileNoThreadCanBeCreated)
{
    LeaveAWaitingThread();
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

// While starts fail, a waiting thread is given nothing either: the procedure
// never runs.
TEST(ThreadStart, FailingStartsGiveAWaitingThreadNothing)
{
    LeaveAWaitingThread();
    const int nParked = ParkedThreadCount();
    SetThreadStartFailureForTesting(true);
    Record r;
    std::shared_ptr<CWinThread> t = AfxBeginThread(RecordThreadProc, &r);
    std::shared_ptr<CWinThread> tNow = BeginThreadNow(RecordThreadProc, &r);
    SetThreadStartFailureForTesting(false);
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(tNow, nullptr);
    EXPECT_EQ(ParkedThreadCount(), nParked); // a handed start takes its thread at once
    EXPECT_EQ(r.tid.load(), 0);
}

/*
 * Checks the background thread that runs database jobs one after another, the counting of those
 * jobs for listeners, and the cancel wrappers around sliced jobs. Gates and a shared log replace
 * sleeping: a job signals that it has begun, waits until the test lets it go on, and records what
 * it did. Results meant for the UI thread arrive only when the test calls ProcessPending(), so the
 * counting tests loop on it until the expected number is reached.
 */
#include "tessaroui/database/CancelableJob.h"
#include "tessaroui/database/DatabaseJobs.h"
#include "tessaroui/database/SerialJobBGThread.h"

#include "platform/ThreadName.h"
#include "uia/InvokeInGuiThread.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using OV::UIA::InvokeInGuiThread;

// A gate a job waits at until the test opens it.
class Gate {
public:
    void open()
    {
        std::lock_guard lock(lock_);
        open_ = true;
        changed_.notify_all();
    }
    void wait()
    {
        std::unique_lock lock(lock_);
        // The condition covers a gate that was opened before the wait began as well as spurious
        // wake-ups. A gate never closes again, so later waits pass at once.
        changed_.wait(lock, [this] { return open_; });
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool open_ = false;
};

// Records what ran, in order, from any thread.
class Log {
public:
    void add(std::string entry)
    {
        std::lock_guard lock(lock_);
        entries_.push_back(std::move(entry));
        changed_.notify_all();
    }
    // Waits for at least this many entries and has no time limit: if a job never logs, the test
    // hangs instead of failing.
    void waitFor(size_t count)
    {
        std::unique_lock lock(lock_);
        changed_.wait(lock, [&] { return entries_.size() >= count; });
    }
    std::vector<std::string> entries()
    {
        std::lock_guard lock(lock_);
        // Returns a copy made under the lock, so the caller can compare it while jobs are still
        // adding entries.
        return entries_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::string> entries_;
};

TEST(SerialJobThread, RunsJobsInPostingOrderAlsoOnesPostedByAJob)
{
    // Declared before the thread, so it is destroyed after it and the jobs that refer to it don't
    // lose it on the way out.
    Log log;
    SerialJobBGThread thread;
    EXPECT_FALSE(thread.Start());
    thread.Post([&] {
        log.add("A");
        thread.Post([&] { log.add("C"); });
    });
    thread.Post([&] {
        // The name is read inside the job, which shows that it ran on the worker and not on the
        // test's thread.
        log.add("B:" + platform::getCurrentThreadName());
    });
    log.waitFor(3);
    EXPECT_EQ(log.entries(), (std::vector<std::string>{"A", std::string("B:") + SerialJobBGThread::kThreadName, "C"}));
}

TEST(SerialJobThread, AJobThatThrowsIsReportedAndTheThreadGoesOn)
{
    Log log;
    SerialJobBGThread thread;
    thread.SetFailureReporter([&](const std::string& text) { log.add("failed: " + text); });
    thread.Post([] { throw std::runtime_error("disk gone"); });
    thread.Post([] { throw 7; });
    thread.Post(SerialJobBGThread::Job()); // empty: bad function call
    thread.Post([&] { log.add("after"); });
    log.waitFor(4);
    const auto entries = log.entries();
    EXPECT_EQ(entries[0], "failed: disk gone");
    EXPECT_EQ(entries[1], "failed: unknown error");
    // The wording for an empty function comes from the standard library and differs between
    // implementations, so only the prefix is compared.
    EXPECT_EQ(entries[2].rfind("failed: ", 0), 0u);
    EXPECT_EQ(entries[3], "after");
    // Can be read without a further wait: the fourth log entry comes from a job behind the three
    // failing ones, so those have been handled.
    EXPECT_EQ(thread.FailedJobCount(), 3u);
}

TEST(SerialJobThread, DestructionFinishesTheBatchAndDropsTheQueue)
{
    Log log;
    Gate gate;
    Gate started;
    std::thread opener;
    {
        SerialJobBGThread thread;
        thread.Post([&] {
            started.open();
            gate.wait();
            log.add("running");
        });
        // Waits until the first job is running, so that "queued" can't join its batch and is still
        // in the queue when the thread object is destroyed.
        started.wait();
        thread.Post([&] { log.add("queued"); });
        // The destructor blocks this thread until the running job ends, so another thread has to
        // open the gate.
        opener = std::thread([&] {
            // Opens once the destructor has begun: the stop flag is set by then.
            while (!thread.IsStopping())
                std::this_thread::yield();
            gate.open();
        });
    }
    opener.join();
    EXPECT_EQ(log.entries(), std::vector<std::string>{"running"});
}

TEST(SerialJobThread, ExitWaitIsBoundedForAJobThatDoesNotEnd)
{
    // Shared ownership, because the job goes on after the thread object is gone and must still
    // find its gate and flag. "started" can be a plain reference, as the job uses it only at its
    // beginning.
    auto gate = std::make_shared<Gate>();
    auto finished = std::make_shared<std::atomic<bool>>(false);
    Gate started;
    // The count covers the whole process, so the test compares it with the value before instead of
    // with a fixed number.
    const uint64_t abandoned = SerialJobBGThread::AbandonedWorkerCount();
    {
        SerialJobBGThread thread(std::chrono::milliseconds(0));
        thread.Post([gate, finished, &started] {
            started.open();
            gate->wait();
            finished->store(true);
        });
        started.wait();
    }
    // The destructor returned while the job still waits at its gate.
    EXPECT_FALSE(finished->load());
    EXPECT_EQ(SerialJobBGThread::AbandonedWorkerCount(), abandoned + 1);
    // Lets the abandoned worker finish; otherwise it would wait at the gate until the process
    // ends.
    gate->open();
}

TEST(SerialJobThread, BatchSizesReachTheUiThread)
{
    InvokeInGuiThread::create();
    Gate gate;
    Gate started;
    uint64_t reported = 0;
    {
        SerialJobBGThread thread;
        // Needs no lock: the callback runs inside ProcessPending(), which this same thread calls.
        thread.SetBatchCallback([&](uint64_t count) { reported += count; });
        EXPECT_TRUE(thread.HasBatchCallback());
        thread.Post([&] {
            started.open();
            gate.wait();
        });
        started.wait();
        for (int i = 0; i < 3; ++i)
            thread.Post([] {});
        gate.open();
        thread.Post([] {});
        // However the jobs fell into batches, each is counted once.
        while (reported < 5)
            InvokeInGuiThread::ProcessPending();
    }
    // One more round after the thread is gone. The total must stay at 5, from the gated job, the
    // three in the loop and the last one, so no batch is reported twice.
    InvokeInGuiThread::ProcessPending();
    EXPECT_EQ(reported, 5u);
    InvokeInGuiThread::destroy();
}

// Plain counters are enough because both calls come on the test's thread: the start while a job is
// being posted, the finish from ProcessPending().
class CountingListener : public DbBGJobCallback {
public:
    void jobStarted() override { ++started; }
    void jobFinished() override { ++finished; }
    int started = 0;
    int finished = 0;
};

class DatabaseJobCounting : public ::testing::Test {
protected:
    void SetUp() override
    {
        InvokeInGuiThread::create();
        CreateDatabaseThread();
    }
    void TearDown() override
    {
        // The worker ends first, so it can post nothing more; then what it left for the UI thread
        // is delivered, and only then does the delivery mechanism go away.
        DestroyDatabaseThread();
        InvokeInGuiThread::ProcessPending();
        InvokeInGuiThread::destroy();
    }
};

TEST_F(DatabaseJobCounting, NothingIsCountedWithoutListeners)
{
    // Without listeners no jobs are tracked, so the answer is "busy" even though nothing has been
    // posted.
    EXPECT_TRUE(IsDatabaseBusy());
    Log log;
    PostDatabaseJob([&] { log.add("ran"); });
    log.waitFor(1);
    EXPECT_EQ(DatabaseJobsPosted(), 0);
}

TEST_F(DatabaseJobCounting, FirstListenerCountsFromAMarkerJob)
{
    CountingListener listener;
    RegisterDbBGJobCallback(&listener);
    // Registering the first listener posts a job of its own, which makes the count 1. Once it is
    // done, everything posted earlier has run as well, and from there the counts can be relied on.
    EXPECT_EQ(DatabaseJobsPosted(), 1);
    EXPECT_TRUE(IsDatabaseBusy());
    while (DatabaseJobsDone() < 1)
        InvokeInGuiThread::ProcessPending();
    // The marker job is not the listener's to hear about.
    EXPECT_FALSE(IsDatabaseBusy());
    EXPECT_EQ(listener.finished, 0);

    PostDatabaseJob([] {});
    EXPECT_EQ(listener.started, 1);
    EXPECT_TRUE(IsDatabaseBusy());
    while (DatabaseJobsDone() < DatabaseJobsPosted())
        InvokeInGuiThread::ProcessPending();
    EXPECT_EQ(listener.finished, 1);

    CountingListener later;
    // A late listener hears only of jobs posted after it joined: the third job gives it 1, while
    // the first listener reaches 2.
    RegisterDbBGJobCallback(&later); // registered while 2 jobs were counted
    PostDatabaseJob([] {});
    while (DatabaseJobsDone() < DatabaseJobsPosted())
        InvokeInGuiThread::ProcessPending();
    EXPECT_EQ(later.finished, 1);
    EXPECT_EQ(listener.finished, 2);
    UnregisterDbBGJobCallback(&listener);
    UnregisterDbBGJobCallback(&later);
    EXPECT_TRUE(IsDatabaseBusy());
}

// Each step adds to a counter outside the object and returns true, so a false result can only come
// from the cancel wrapper. The defaulted constructor parameters let wrappers with different
// numbers of arguments build it.
class FakeTimerJob {
public:
    FakeTimerJob(int* listener, bool flag = false, int last = 0) : slices_(listener), flag_(flag) { (void)last; }
    virtual ~FakeTimerJob() = default;
    virtual bool step()
    {
        ++*slices_;
        return true;
    }
    bool flag() const { return flag_; }

private:
    int* slices_;
    bool flag_;
};

TEST(CancelableJobs, CancelEndsAfterTheNextSlice)
{
    int slices = 0;
    CancelableJob0<FakeTimerJob> job(&slices);
    EXPECT_TRUE(job.step());
    EXPECT_TRUE(job.step());
    // Cancelling doesn't skip the next slice: the third step still runs and raises the count from
    // 2 to 3, but returns false. The second job is cancelled before its first step and likewise
    // runs one slice, which makes 4.
    job.Cancel();
    EXPECT_FALSE(job.step());
    EXPECT_EQ(slices, 3);

    CancelableJob1<FakeTimerJob> withFlag(&slices, true);
    EXPECT_TRUE(withFlag.flag());
    // Cancels through the common base, as code does that holds jobs of different types.
    static_cast<CancelableJobBase&>(withFlag).Cancel();
    EXPECT_FALSE(withFlag.step());
    EXPECT_EQ(slices, 4);
}

} // namespace

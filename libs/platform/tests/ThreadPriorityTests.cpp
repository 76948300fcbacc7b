// A worker's priority raised by two nice steps where the system permits it,
// left as it was where it does not, and no thread touched for id 0.

#include "platform/ThreadPriority.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace thread_priority_tests {

int NiceOf(int32_t kernelThreadId) { return ::getpriority(PRIO_PROCESS, static_cast<id_t>(kernelThreadId)); }

TEST(ThreadPriority, ARunningThreadIsRaisedByTwoStepsOrLeftAsItWas)
{
    std::mutex mutex;
    std::condition_variable changed;
    int32_t worker = 0;
    bool done = false;
    std::thread thread([&] {
        std::unique_lock lock(mutex);
        worker = platform::currentKernelThreadId();
        changed.notify_all();
        changed.wait(lock, [&] { return done; });
    });
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return worker != 0; });
    }
    const int before = NiceOf(worker);
    const bool raised = platform::raiseThreadPriority(worker);
    EXPECT_EQ(NiceOf(worker), raised ? before - 2 : before);
    // Only the worker: the test's own thread keeps its priority.
    EXPECT_EQ(NiceOf(platform::currentKernelThreadId()), before);
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    changed.notify_all();
    thread.join();
}

TEST(ThreadPriority, NoThreadIsNoChange)
{
    const int before = NiceOf(platform::currentKernelThreadId());
    EXPECT_FALSE(platform::raiseThreadPriority(0));
    EXPECT_EQ(NiceOf(platform::currentKernelThreadId()), before);
}

// Lowering needs no permission: the worker ends at nice 19, the caller stays.
TEST(ThreadPriority, AWorkerSetToTheLowestRunsAtNice19)
{
    const int before = NiceOf(platform::currentKernelThreadId());
    int after = 0;
    std::thread thread([&] {
        EXPECT_TRUE(platform::setLowestThreadPriority(platform::currentKernelThreadId()));
        after = NiceOf(platform::currentKernelThreadId());
    });
    thread.join();
    EXPECT_EQ(after, 19);
    EXPECT_EQ(NiceOf(platform::currentKernelThreadId()), before);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(platform::setLowestThreadPriority(0));
    EXPECT_EQ(::testing::internal::GetCapturedStderr().rfind("Could not set thread priority! error: ", 0), 0u);
}

} // namespace thread_priority_tests

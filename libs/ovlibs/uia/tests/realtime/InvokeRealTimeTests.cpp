#include "uia/InvokeInGuiThread.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

namespace {

using OV::UIA::InvokeInGuiThread;

// The audio thread hands small jobs to the UI thread: while nodes are free and
// a wake-up is already on its way, queuing allocates nothing.
TEST(InvokeInGuiThreadRealTime, QueuingFromAnotherThreadAllocatesNothing)
{
    constexpr int kJobs = 1500; // within the nodes made ahead
    int ran = 0;
    std::thread gui([&] {
        InvokeInGuiThread::create();
        std::vector<InvokeInGuiThread::Job> jobs;
        for (int i = 0; i < kJobs; ++i)
            jobs.emplace_back([&ran] { ++ran; }); // small enough to be held inline

        uint64_t allocations = 0;
        std::thread audio([&] {
            InvokeInGuiThread::Invoke(std::move(jobs[0]), false); // posts the wake-up
            testing_support::AllocationScope scope;
            for (int i = 1; i < kJobs; ++i)
                InvokeInGuiThread::Invoke(std::move(jobs[size_t(i)]), false);
            allocations = scope.count();
        });
        audio.join();
        EXPECT_EQ(allocations, 0u);
        EXPECT_EQ(InvokeInGuiThread::instance()->queue().input().totalNodes(), InvokeInGuiThread::kNodesPerStack);
        InvokeInGuiThread::ProcessPending();
        InvokeInGuiThread::destroy();
    });
    gui.join();
    EXPECT_EQ(ran, kJobs);
}

} // namespace

namespace invoke_realtime_refusal_test {

using OV::UIA::InvokeInGuiThread;

// Past the nodes made ahead, the audio thread's jobs are refused and counted
// rather than growing the queue; the ones queued all run.
TEST(InvokeInGuiThreadRealTime, RealTimeJobsBeyondTheFreeNodesAreRefusedWithoutAllocating)
{
    constexpr int kJobs = int(InvokeInGuiThread::kNodesPerStack) + 100;
    int ran = 0;
    std::thread gui([&] {
        InvokeInGuiThread::create();
        std::vector<InvokeInGuiThread::Job> jobs;
        for (int i = 0; i < kJobs; ++i)
            jobs.emplace_back([&ran] { ++ran; });

        uint64_t allocations = 0;
        int refused = 0;
        std::thread audio([&] {
            EXPECT_EQ(InvokeInGuiThread::InvokeRealTime(std::move(jobs[0])), 0); // posts the wake-up
            testing_support::AllocationScope scope;
            for (int i = 1; i < kJobs; ++i)
                refused += InvokeInGuiThread::InvokeRealTime(std::move(jobs[size_t(i)])) != 0 ? 1 : 0;
            allocations = scope.count();
        });
        audio.join();
        EXPECT_EQ(allocations, 0u);
        EXPECT_EQ(refused, 100);
        const auto& input = InvokeInGuiThread::instance()->queue().input();
        EXPECT_EQ(input.refusedPushes(), 100u);
        EXPECT_EQ(input.totalNodes(), InvokeInGuiThread::kNodesPerStack);
        InvokeInGuiThread::ProcessPending();
        InvokeInGuiThread::destroy();
    });
    gui.join();
    EXPECT_EQ(ran, kJobs - 100);
    // Without a queue nothing is taken.
    EXPECT_NE(InvokeInGuiThread::InvokeRealTime([] {}), 0);
}

} // namespace invoke_realtime_refusal_test

#include "uia/InvokeInGuiThread.h"
#include "uia/Application.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using OV::UIA::InvokeInGuiThread;

// Runs `body` on a fresh thread that is the UI thread while the queue exists.
void onNewGuiThread(const std::function<void()>& body)
{
    std::thread gui([&] {
        InvokeInGuiThread::create();
        body();
        InvokeInGuiThread::destroy();
    });
    gui.join();
}

void fromOtherThread(const std::function<void()>& body)
{
    std::thread other(body);
    other.join();
}

TEST(InvokeInGuiThread, JobsRunInQueueOrderAlsoWhenQueuedDuringADrain)
{
    std::vector<std::string> ran;
    onNewGuiThread([&] {
        fromOtherThread([&] {
            InvokeInGuiThread::Invoke([&] {
                ran.push_back("A");
                // B already sits on the output side; C arrives on the input side.
                fromOtherThread([&] { InvokeInGuiThread::Invoke([&] { ran.push_back("C"); }, false); });
            }, false);
            InvokeInGuiThread::Invoke([&] { ran.push_back("B"); }, false);
        });
        EXPECT_TRUE(ran.empty());
        InvokeInGuiThread::ProcessPending();
    });
    EXPECT_EQ(ran, (std::vector<std::string>{"A", "B", "C"}));
}

TEST(InvokeInGuiThread, RunNowRunsQueuedJobsFirstOnlyOnTheGuiThread)
{
    std::vector<std::string> ran;
    std::vector<bool> onGui;
    onNewGuiThread([&] {
        fromOtherThread([&] {
            EXPECT_FALSE(InvokeInGuiThread::isGuiThread());
            InvokeInGuiThread::Invoke([&] { ran.push_back("A"); }, false);
            // Asked from another thread, run-now only queues.
            InvokeInGuiThread::Invoke([&] {
                ran.push_back("B");
                onGui.push_back(InvokeInGuiThread::isGuiThread());
            }, true);
        });
        EXPECT_TRUE(ran.empty());
        InvokeInGuiThread::Invoke([&] { ran.push_back("C"); }, true);
        EXPECT_EQ(ran, (std::vector<std::string>{"A", "B", "C"}));
    });
    EXPECT_EQ(onGui, std::vector<bool>{true});
}

TEST(InvokeInGuiThread, StacksGrowBeyondTheNodesMadeAhead)
{
    constexpr int kJobs = 5000;
    std::vector<int> ran;
    onNewGuiThread([&] {
        const auto& queue = InvokeInGuiThread::instance()->queue();
        EXPECT_EQ(queue.input().totalNodes(), InvokeInGuiThread::kNodesPerStack);
        EXPECT_EQ(queue.output().totalNodes(), InvokeInGuiThread::kNodesPerStack);
        fromOtherThread([&] {
            for (int i = 0; i < kJobs; ++i)
                InvokeInGuiThread::Invoke([&ran, i] { ran.push_back(i); }, false);
        });
        EXPECT_EQ(queue.input().totalNodes(), 8192u); // 2048, doubled twice
        InvokeInGuiThread::ProcessPending();
        EXPECT_EQ(queue.output().totalNodes(), 8192u);
        EXPECT_TRUE(queue.empty());
    });
    ASSERT_EQ(ran.size(), size_t(kJobs));
    for (int i = 0; i < kJobs; ++i)
        ASSERT_EQ(ran[size_t(i)], i);
}

TEST(InvokeInGuiThread, PostedEventRunsTheJobsAndDestroyDropsWhatIsLeft)
{
    int ran = 0;
    auto captured = std::make_shared<int>(0);
    onNewGuiThread([&] {
        fromOtherThread([&] {
            for (int i = 0; i < 3; ++i)
                InvokeInGuiThread::Invoke([&] { ++ran; }, false);
        });
        // One wake-up for the burst; its delivery drains the queue.
        EXPECT_EQ(OV::UIA::deliverPostedUiMessages(), 1u);
        EXPECT_EQ(ran, 3);
        EXPECT_TRUE(InvokeInGuiThread::instance()->handleEvent(1234)); // every event counts as handled

        fromOtherThread([&] { InvokeInGuiThread::Invoke([&ran, captured] { ++ran; }, false); });
        EXPECT_EQ(captured.use_count(), 2);
    });
    // Destroyed without running the job; its captures are released and its
    // posted wake-up is gone with the queue.
    EXPECT_EQ(ran, 3);
    EXPECT_EQ(captured.use_count(), 1);
    EXPECT_EQ(OV::UIA::deliverPostedUiMessages(), 0u);
    // Without a queue a job is dropped, not run on the wrong thread.
    InvokeInGuiThread::Invoke([&] { ++ran; }, false);
    EXPECT_EQ(ran, 3);
}

TEST(InvokeInGuiThread, EmptyJobThrowsWhereItRuns)
{
    onNewGuiThread([] {
        fromOtherThread([] { InvokeInGuiThread::Invoke(InvokeInGuiThread::Job(), false); });
        EXPECT_THROW(InvokeInGuiThread::ProcessPending(), std::bad_function_call);
    });
}

} // namespace

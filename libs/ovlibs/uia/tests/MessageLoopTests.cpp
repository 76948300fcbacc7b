/*
 * Runs a message loop on a thread of its own and checks that events, jobs and timer ticks reach
 * that thread, with a dummy video driver and with no video. The test thread posts work, waits on
 * events that the loop's thread sets, stops the loop and only then reads what the recorder
 * collected.
 */
#include "GuiThreadForTests.h"

#include "uia/EventTarget.h"
#include "uia/InvokeInGuiThread.h"
#include "uia/MessageLoop.h"

#include "platform/ManualResetEvent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using OV::UIA::EventTarget;
using OV::UIA::InvokeInGuiThread;
using OV::UIA::MessageLoop;

// Generous: a wait that reaches it means a wake-up was lost.
constexpr auto kNeverReached = 30s;

// The vectors have no lock: the loop's thread appends to them in onEvent, and the test may read
// them once the loop has stopped. The two reset events are what the test can wait on before that.
class LoopRecorder : public EventTarget {
public:
    bool onEvent(int32_t event) override
    {
        threads.push_back(std::this_thread::get_id());
        events.push_back(event);
        // The tick is counted only for timer events, as the second operand is not evaluated
        // otherwise, and the event is set once, at the third tick.
        if (event == kTimerEvent && ++ticks == 3)
            threeTicks.set();
        if (event == 7)
            sawSeven.set();
        return true;
    }
    std::vector<std::thread::id> threads;
    std::vector<int32_t> events;
    int ticks = 0;
    platform::ManualResetEvent threeTicks;
    platform::ManualResetEvent sawSeven;
};

TEST(MessageLoop, DeliversPostedEventsJobsAndTimersOnItsThread)
{
    LoopRecorder target;
    GuiThreadForTests gui([] { InvokeInGuiThread::create(); }, [] { InvokeInGuiThread::destroy(); });
    ASSERT_TRUE(gui.opened());
    EXPECT_EQ(gui.videoDriver(), "dummy");

    // Jobs from several threads run on the loop's thread, each thread's in order.
    constexpr int kPerThread = 200;
    // One list for each producer, all filled on the loop's thread, so the jobs need no lock among
    // themselves.
    std::vector<std::vector<int>> ran(3);
    std::vector<std::thread::id> jobThreads;
    platform::ManualResetEvent allRan;
    std::atomic<int> left{3 * kPerThread};
    std::vector<std::thread> producers;
    for (size_t p = 0; p < ran.size(); ++p) {
        producers.emplace_back([&, p] {
            for (int i = 0; i < kPerThread; ++i) {
                // p and i are captured by value because the job may run after this iteration has
                // ended.
                InvokeInGuiThread::Invoke([&, p, i] {
                    ran[p].push_back(i);
                    jobThreads.push_back(std::this_thread::get_id());
                    // Counting down comes after both appends, so when the last of the 600 jobs
                    // reaches 0 the lists are complete for the waiting test.
                    if (--left == 0)
                        allRan.set();
                }, false);
            }
        });
    }
    for (std::thread& producer : producers)
        producer.join();
    ASSERT_TRUE(allRan.waitFor(kNeverReached));
    // Order is promised within one producer; how the producers interleave is left open.
    for (const std::vector<int>& oneThread : ran) {
        ASSERT_EQ(oneThread.size(), size_t(kPerThread));
        for (int i = 0; i < kPerThread; ++i)
            EXPECT_EQ(oneThread[size_t(i)], i);
    }

    // A timer started from a job ticks although nothing else is posted.
    InvokeInGuiThread::Invoke([&] { target.startTimer(5); }, false);
    ASSERT_TRUE(target.threeTicks.waitFor(kNeverReached));
    target.postEvent(7);
    ASSERT_TRUE(target.sawSeven.waitFor(kNeverReached));
    // The timer may still append to target.threads until the loop has stopped, so the thread
    // checks come after this.
    EXPECT_EQ(gui.stop(), 0);

    for (std::thread::id thread : jobThreads)
        EXPECT_EQ(thread, gui.id());
    for (std::thread::id thread : target.threads)
        EXPECT_EQ(thread, gui.id());
}

// The loop object is made here but opened, run and closed on the other thread. Only quit and
// quitRequested are called from this one.
TEST(MessageLoop, RunsWithoutVideoAndQuitsFromAnotherThread)
{
    MessageLoop loop;
    LoopRecorder target;
    std::thread gui([&] {
        ASSERT_TRUE(loop.open(MessageLoop::Video::kNone));
        EXPECT_EQ(loop.videoDriver(), "");
        target.postEvent(7); // posted before the loop runs: delivered by its first pass
        EXPECT_EQ(loop.run(), 0);
        loop.close();
    });
    ASSERT_TRUE(target.sawSeven.waitFor(kNeverReached));
    // Quitting waits until the event has been seen, so its delivery does not race with the end of
    // the loop.
    loop.quit();
    gui.join();
    EXPECT_TRUE(loop.quitRequested());
    // Exactly one event: neither starting nor quitting the loop shows up at the target.
    EXPECT_EQ(target.events, std::vector<int32_t>{7});
}

} // namespace

#include "uia/Application.h"

#include "GuiThreadForTests.h"
#include "SteppedTimers.h"

#include "uia/AsyncEventTarget.h"
#include "uia/NestedLoop.h"

#include "platform/ManualResetEvent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <chrono>
#include <thread>
#include <vector>

namespace application_test {

using namespace std::chrono_literals;
using OV::UIA::Application;
using testing_support::SteppedClock;

// Generous: a wait that reaches it means a wake-up was lost.
constexpr auto kNeverReached = 20s;
constexpr auto kNoWait = 0ms;

// An application on a clock the test steps, its passes run by the test
// without an event pump.
class SteppedApplication : public testing::Test {
protected:
    void SetUp() override
    {
        OV::UIA::deliverPostedUiMessages(); // what earlier tests left
        application_ = std::make_unique<Application>(clock_);
    }
    void TearDown() override { application_.reset(); }
    Application& app() { return *application_; }
    int64_t elapsedMs() const { return (clock_.now() - start_) / OV::UIA::MonotonicClock::kTicksPerMillisecond; }

    SteppedClock clock_;
    const int64_t start_ = clock_.now();
    std::unique_ptr<Application> application_;
};

TEST_F(SteppedApplication, AJobPostedDuringABatchRunsInTheNext)
{
    std::vector<char> ran;
    app().postJob([&] {
        ran.push_back('A');
        app().postJob([&] { ran.push_back('C'); });
        ran.push_back('a');
    });
    app().postJob([&] { ran.push_back('B'); });
    // C is not added to the batch running, nor lost: its own wake-up, the
    // second message, runs it.
    ASSERT_TRUE(app().runPass(kNoWait));
    EXPECT_EQ(ran, (std::vector<char>{'A', 'a', 'B', 'C'}));

    // A job's job posted in the last batch of a pass waits for the next pass.
    ASSERT_TRUE(app().runPass(kNoWait)); // C's wake-up, its job gone already
    ran.clear();
    app().postJob([&] {
        ran.push_back('D');
        app().postJob([&] { ran.push_back('E'); });
    });
    ASSERT_TRUE(app().runPass(kNoWait));
    EXPECT_EQ(ran, std::vector<char>{'D'});
    ASSERT_TRUE(app().runPass(kNoWait));
    EXPECT_EQ(ran, (std::vector<char>{'D', 'E'}));
}

TEST_F(SteppedApplication, DelayedCallsCountWholeMillisecondsAndRunOnce)
{
    std::vector<int> ran;
    app().callLater(999, [&] { ran.push_back(0); }); // 0 ms
    app().callLater(1000, [&] { ran.push_back(1); });
    const auto cancelled = app().callLater(0, [&] { ran.push_back(2); });
    app().cancelCallLater(cancelled);
    app().runPass(kNoWait);
    EXPECT_EQ(ran, std::vector<int>{0});
    clock_.advanceMs(1);
    app().runPass(kNoWait);
    app().runPass(kNoWait);
    EXPECT_EQ(ran, (std::vector<int>{0, 1}));

    // Cancelling a call that ran touches no other call.
    const auto done = app().callLater(0, [&] { ran.push_back(3); });
    app().callLater(2000, [&] { ran.push_back(4); });
    app().runPass(kNoWait);
    app().cancelCallLater(done);
    clock_.advanceMs(2);
    app().runPass(kNoWait);
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 3, 4}));
}

// Refuses the close query while `refuse` is set.
class RefusingApplication : public Application {
public:
    explicit RefusingApplication(const OV::UIA::MonotonicClock& clock) : Application(clock) {}
    bool onEvent(int32_t event, void* record, intptr_t extra) override
    {
        if (event == OV::UIA::kCloseQueryEvent) {
            ++queries;
            static_cast<OV::UIA::CloseQueryRecord*>(record)->mayClose = !refuse;
            return true;
        }
        return Application::onEvent(event, record, extra);
    }
    bool refuse = true;
    int queries = 0;
};

TEST(Application, TheQuitCommandAsksTheCloseQueryAndARefusalKeepsRunning)
{
    SteppedClock clock;
    RefusingApplication app(clock);
    int32_t quit = OV::UIA::kQuitCommand;
    int32_t other = OV::UIA::kQuitCommand + 1;
    EXPECT_FALSE(app.handleEvent(OV::UIA::kCommandEvent, &other));
    EXPECT_FALSE(app.handleEvent(OV::UIA::kCloseQueryEvent - 1, &quit));
    EXPECT_TRUE(app.handleEvent(OV::UIA::kCommandEvent, &quit));
    EXPECT_EQ(app.queries, 1);
    EXPECT_FALSE(app.quitRequested());
    EXPECT_TRUE(app.runPass(kNoWait));
    EXPECT_TRUE(app.runPass(kNoWait));

    app.refuse = false;
    EXPECT_TRUE(app.handleEvent(OV::UIA::kCommandEvent, &quit));
    EXPECT_TRUE(app.quitRequested());
    // The loop ends with the pass after the one that saw the request.
    EXPECT_TRUE(app.runPass(kNoWait));
    EXPECT_FALSE(app.runPass(kNoWait));
    EXPECT_EQ(app.run(), 0);
}

TEST(Application, WithAMainWindowQuitPostsTheQuitCommandWhichAsksTheCloseQuery)
{
    SteppedClock clock;
    OV::UIA::deliverPostedUiMessages(); // what earlier tests left
    RefusingApplication app(clock);
    // Only its address matters here: the application keeps it, never uses it.
    alignas(std::max_align_t) char windowStandIn[64];
    auto* window = reinterpret_cast<OV::UIA::WindowBase*>(windowStandIn);
    app.setMainWindow(window);
    EXPECT_TRUE(app.quit());
    EXPECT_TRUE(app.quitRequested());
    EXPECT_EQ(app.queries, 0);
    // The command comes through the queue; refused, the window stays.
    EXPECT_TRUE(app.runPass(kNoWait));
    EXPECT_EQ(app.queries, 1);
    EXPECT_EQ(app.getMainWindow(), window);
    // The loop ends all the same: quit was asked for.
    EXPECT_FALSE(app.runPass(kNoWait));

    RefusingApplication accepting(clock);
    accepting.refuse = false;
    accepting.setMainWindow(window);
    accepting.quit();
    accepting.runPass(kNoWait);
    EXPECT_EQ(accepting.queries, 1);
    EXPECT_EQ(accepting.getMainWindow(), nullptr);
}

TEST_F(SteppedApplication, UnderAFloodOfPostsTimersRunOnceTwoBasePeriodsWentBy)
{
    std::vector<int64_t> ticks;
    struct Target : OV::UIA::AsyncEventTarget {
        bool onEvent(int32_t event, void* /*record*/, intptr_t /*extra*/) override
        {
            if (event == kTimerEvent)
                onTick();
            else
                onPosted();
            return true;
        }
        std::function<void()> onTick;
        std::function<void()> onPosted;
    } target;
    target.onTick = [&] { ticks.push_back(elapsedMs()); };
    target.onPosted = [&] { clock_.advanceMs(10); };
    ASSERT_NE(target.startTimer(40), nullptr);

    // Twenty events of 10 ms each, all queued before the pass.
    for (int i = 0; i < 20; ++i)
        OV::UIA::postAsyncEvent(target.getAsyncId(), 100);
    app().runPass(kNoWait);
    // At once (no pass yet), then after 90 and 180 ms; then the loop's own
    // tick, late, after the flood.
    EXPECT_EQ(ticks, (std::vector<int64_t>{0, 90, 180, 200}));
}

TEST_F(SteppedApplication, TheLoopTicksExactlyWhileTimersExist)
{
    std::vector<int64_t> ticks;
    struct Ticked : OV::UIA::EventTarget {
        bool onEvent(int32_t event, void* /*record*/, intptr_t /*extra*/) override
        {
            return event == kTimerEvent && (onTick(), true);
        }
        std::function<void()> onTick;
    } target;
    target.onTick = [&] { ticks.push_back(elapsedMs()); };
    EXPECT_FALSE(app().timerTickRunning());
    OV::UIA::EventTimer* timer = target.startTimer(80);
    EXPECT_TRUE(app().timerTickRunning());
    for (int i = 0; i < 8; ++i) {
        clock_.advanceMs(20);
        app().runPass(kNoWait);
    }
    EXPECT_EQ(ticks, (std::vector<int64_t>{80, 160}));
    target.killTimer(timer);
    EXPECT_FALSE(app().timerTickRunning());
}

TEST(Application, JobsFromFourThreadsRunOnceEachInEachThreadsOrderOnTheUiThread)
{
    GuiThreadForTests gui;
    ASSERT_TRUE(gui.opened());
    EXPECT_EQ(Application::instance(), &gui.loop());
    constexpr int kPerThread = 500;
    std::vector<std::vector<int>> ran(4);
    std::vector<std::thread::id> threads;
    std::atomic<int> left{4 * kPerThread};
    platform::ManualResetEvent allRan;
    std::vector<std::thread> producers;
    for (size_t p = 0; p < ran.size(); ++p)
        producers.emplace_back([&, p] {
            for (int i = 0; i < kPerThread; ++i)
                gui.loop().postJob([&, p, i] {
                    ran[p].push_back(i);
                    threads.push_back(std::this_thread::get_id());
                    if (--left == 0)
                        allRan.set();
                });
        });
    for (std::thread& producer : producers)
        producer.join();
    ASSERT_TRUE(allRan.waitFor(kNeverReached));
    EXPECT_EQ(gui.stop(), 0);
    for (const std::vector<int>& one : ran) {
        ASSERT_EQ(one.size(), size_t(kPerThread));
        for (int i = 0; i < kPerThread; ++i)
            EXPECT_EQ(one[size_t(i)], i);
    }
    for (std::thread::id thread : threads)
        EXPECT_EQ(thread, gui.id());
}

TEST(Application, ANestedLoopServesJobsEventsAndDelayedCallsUntilItsConditionHolds)
{
    GuiThreadForTests gui;
    ASSERT_TRUE(gui.opened());
    struct Target : OV::UIA::AsyncEventTarget {
        bool onEvent(int32_t /*event*/, void* /*record*/, intptr_t /*extra*/) override
        {
            heard = true;
            return true;
        }
        std::atomic<bool> heard{false};
    } target;
    std::atomic<bool> jobRan{false}, callRan{false};
    platform::ManualResetEvent nestedStarted, nestedDone;
    gui.loop().postJob([&] {
        nestedStarted.set();
        OV::UIA::runLoopUntil([&] { return jobRan && callRan && target.heard; });
        nestedDone.set();
    });
    // After the nested loop began, so that these are not part of its batch.
    ASSERT_TRUE(nestedStarted.waitFor(kNeverReached));
    gui.loop().postJob([&] { jobRan = true; });
    gui.loop().callLater(1000, [&] { callRan = true; });
    OV::UIA::postAsyncEvent(target.getAsyncId(), 9);
    ASSERT_TRUE(nestedDone.waitFor(kNeverReached));
    EXPECT_EQ(gui.stop(), 0);
}

TEST(Application, RunsWithoutVideoAndQuitsFromAnotherThread)
{
    platform::ManualResetEvent delivered;
    struct Target : OV::UIA::AsyncEventTarget {
        bool onEvent(int32_t event, void* /*record*/, intptr_t /*extra*/) override
        {
            events.push_back(event);
            done->set();
            return true;
        }
        std::vector<int32_t> events;
        platform::ManualResetEvent* done = nullptr;
    } target;
    target.done = &delivered;
    std::atomic<Application*> running{nullptr};
    std::thread gui([&] {
        Application app;
        ASSERT_TRUE(app.open(Application::Video::kNone));
        EXPECT_EQ(app.videoDriver(), "");
        // Posted before the loop runs: delivered by its first pass.
        OV::UIA::postAsyncEvent(target.getAsyncId(), 7);
        running = &app;
        EXPECT_EQ(app.run(), 0);
        EXPECT_TRUE(app.quitRequested());
        running = nullptr;
        app.close();
    });
    ASSERT_TRUE(delivered.waitFor(kNeverReached));
    while (running.load() == nullptr)
        std::this_thread::yield();
    EXPECT_TRUE(running.load()->quit());
    gui.join();
    EXPECT_EQ(target.events, std::vector<int32_t>{7});
}

} // namespace application_test

// The task queue against a real render thread: a std::thread that loops over
// render blocks the way the engine's render call does (register, render, serve
// the queue), either freely or one block at a time on request.

#include "engine/sync/BAudioTaskQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

class RenderThread {
public:
    enum Mode { kFreeRunning, kStepping };

    RenderThread(BAudioTaskQueue& queue, Mode mode) : queue_(queue), mode_(mode)
    {
        thread_ = std::thread([this] { Loop(); });
        if (mode_ == kStepping)
            Step(); // registered from here on
        else
            while (blocks_.load() == 0)
                std::this_thread::yield();
    }
    ~RenderThread() { Stop(); }

    // Runs one block and returns when it is done.
    void Step()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        const uint64_t target = ++requested_;
        wake_.notify_all();
        done_.wait(lock, [&] { return completed_ >= target; });
    }

    // A clean stop tells the queue and serves the waiting tasks once more, as
    // the device thread does when it stops; otherwise the thread just vanishes.
    void Stop(bool clean = true)
    {
        if (!thread_.joinable())
            return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
            clean_ = clean;
        }
        wake_.notify_all();
        thread_.join();
    }

    // The next block hangs for this long before it renders; returns once it
    // hangs.
    void StallNextBlock(int ms)
    {
        stallMs_.store(ms);
        if (mode_ == kStepping) {
            std::lock_guard<std::mutex> lock(mutex_);
            ++requested_;
            wake_.notify_all();
        }
        while (!stalling_.load())
            std::this_thread::yield();
    }

    std::thread::id GetId() const { return id_.load(); }
    bool InBlock() const { return inBlock_.load(); }
    bool SawDirectTasks() const { return sawDirect_.load(); }

private:
    void Loop()
    {
        id_.store(std::this_thread::get_id());
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                if (mode_ == kStepping)
                    wake_.wait(lock, [&] { return stop_ || requested_ > completed_; });
                if (stop_)
                    break;
            }
            if (queue_.RegisterAudioThread()) {
                inBlock_.store(true);
                const int stallMs = stallMs_.exchange(0);
                if (stallMs > 0) {
                    stalling_.store(true);
                    std::this_thread::sleep_for(std::chrono::milliseconds(stallMs));
                    stalling_.store(false);
                }
                std::this_thread::yield(); // the block's rendering
                inBlock_.store(false);
                queue_.ProcessPending();
            } else {
                sawDirect_.store(true); // the engine leaves this block alone
            }
            blocks_.fetch_add(1);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                ++completed_;
            }
            done_.notify_all();
            if (mode_ == kFreeRunning)
                std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        if (clean_) {
            queue_.MarkStopped();
            queue_.ProcessPending();
        }
    }

    BAudioTaskQueue& queue_;
    Mode mode_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    uint64_t requested_ = 0;
    uint64_t completed_ = 0;
    bool stop_ = false;
    bool clean_ = true;
    std::atomic<uint64_t> blocks_{0};
    std::atomic<std::thread::id> id_{};
    std::atomic<bool> inBlock_{false};
    std::atomic<bool> sawDirect_{false};
    std::atomic<int> stallMs_{0};
    std::atomic<bool> stalling_{false};
};

// A device whose buffer gives the shortest wait (512 frames at 44.1 kHz: 300 ms).
class ShortBufferDevice : public BAudioTaskQueue::DeviceInfo {
public:
    uint32_t GetBufferFrames() const override { return 512; }
    double GetSampleRate() const override { return 44100.0; }
    bool IsProcessingInactive() const override { return inactive; }
    bool inactive = false;
};

void WaitUntil(const std::function<bool()>& condition)
{
    while (!condition())
        std::this_thread::yield();
}

// Callers that each run one task through the queue, noting how often it ran
// and whether in the caller's own thread.
class Callers {
public:
    static constexpr int kCount = 3;

    // With `eachQueued`, every caller waits in the queue before the next starts.
    Callers(BAudioTaskQueue& queue, bool eachQueued)
    {
        for (int i = 0; i < kCount; ++i) {
            threads_.emplace_back([this, &queue, i] {
                const std::thread::id me = std::this_thread::get_id();
                BAudioTaskQueue::Task task([this, i, me] {
                    runs[i].fetch_add(1);
                    if (std::this_thread::get_id() == me)
                        ranInCaller.fetch_add(1);
                });
                queue.RunSync(task);
            });
            if (eachQueued)
                WaitUntil([&] { return queue.CountPending() == static_cast<size_t>(i + 1); });
        }
    }
    void Join()
    {
        for (std::thread& thread : threads_)
            thread.join();
    }
    bool EachRanOnce() const
    {
        return std::all_of(std::begin(runs), std::end(runs), [](const std::atomic<int>& n) { return n.load() == 1; });
    }

    std::atomic<int> runs[kCount] = {};
    std::atomic<int> ranInCaller{0};

private:
    std::vector<std::thread> threads_;
};

TEST(BAudioTaskQueue, TimeoutFollowsTheDeviceBuffer)
{
    struct Case {
        uint32_t frames;
        double rate;
        uint32_t expected;
    };
    const Case cases[] = {
        {512, 44100.0, 300},    // 150 ms: the floor applies
        {8192, 22050.0, 4800},  // exactly 4800 ms
        {1024, 48000.0, 300},
        {65536, 44100.0, 8000}, // the ceiling
        {0, 48000.0, 8000},     // unknown buffer
        {512, 0.0, 8000},       // unknown rate
    };
    for (const Case& c : cases)
        EXPECT_EQ(BAudioTaskQueue::ComputeTimeoutMs(c.frames, c.rate), c.expected) << c.frames << " @ " << c.rate;
}

TEST(BAudioTaskQueue, RunsTasksBetweenBlocksOnTheRenderThread)
{
    BAudioTaskQueue queue;
    RenderThread render(queue, RenderThread::kFreeRunning);
    int ran = 0; // touched only by the task, so by one thread at a time
    bool alwaysBetweenBlocks = true;
    bool alwaysOnRenderThread = true;
    for (int i = 0; i < 50; ++i) {
        BAudioTaskQueue::Task task([&] {
            ++ran;
            alwaysBetweenBlocks = alwaysBetweenBlocks && !render.InBlock();
            alwaysOnRenderThread = alwaysOnRenderThread && std::this_thread::get_id() == render.GetId();
        });
        queue.RunSync(task);
        EXPECT_EQ(ran, i + 1); // done by the time RunSync returns
    }
    EXPECT_TRUE(alwaysBetweenBlocks);
    EXPECT_TRUE(alwaysOnRenderThread);
    EXPECT_EQ(queue.GetTimeoutCount(), 0u);
}

TEST(BAudioTaskQueue, CallersOnManyThreadsEachRunOnceOnTheRenderThread)
{
    BAudioTaskQueue queue;
    RenderThread render(queue, RenderThread::kFreeRunning);
    constexpr int kThreads = 8;
    constexpr int kTasksEach = 100;
    int total = 0; // unguarded: only the render thread may touch it
    std::atomic<int> elsewhere{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < kThreads; ++t) {
        callers.emplace_back([&] {
            for (int i = 0; i < kTasksEach; ++i) {
                BAudioTaskQueue::Task task([&] {
                    ++total;
                    if (std::this_thread::get_id() != render.GetId())
                        elsewhere.fetch_add(1);
                });
                queue.RunSync(task);
            }
        });
    }
    for (std::thread& caller : callers)
        caller.join();
    EXPECT_EQ(total, kThreads * kTasksEach);
    EXPECT_EQ(elsewhere.load(), 0);
    EXPECT_EQ(queue.CountPending(), 0u);
}

TEST(BAudioTaskQueue, StoppedAudioThreadLeavesTheTaskToTheCaller)
{
    BAudioTaskQueue queue;
    bool directDuringRun = false;
    std::thread::id ranOn;
    BAudioTaskQueue::Task task([&] {
        directDuringRun = queue.HasDirectTasks();
        ranOn = std::this_thread::get_id();
    });
    queue.RunSync(task);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_TRUE(directDuringRun);
    EXPECT_FALSE(queue.HasDirectTasks());
    EXPECT_FALSE(task.doneEvent.has_value()); // nothing was queued
}

TEST(BAudioTaskQueue, TaskPostedFromTheAudioThreadRunsAtOnce)
{
    BAudioTaskQueue queue;
    RenderThread render(queue, RenderThread::kFreeRunning);
    bool innerRan = false;
    bool innerOnAudioThread = false;
    bool innerQueued = true;
    BAudioTaskQueue::Task outer([&] {
        BAudioTaskQueue::Task inner([&] {
            innerRan = true;
            innerOnAudioThread = queue.IsAudioThread();
        });
        queue.RunSync(inner); // would never return if it waited for this very thread
        innerQueued = inner.doneEvent.has_value();
    });
    queue.RunSync(outer);
    EXPECT_TRUE(innerRan);
    EXPECT_TRUE(innerOnAudioThread);
    EXPECT_FALSE(innerQueued);
    EXPECT_FALSE(queue.IsAudioThread());
}

// A thread that rendered a block and then posts a task is no audio thread
// any more: while its task runs, a block another thread starts to render
// (the host moved its render there) leaves the engine alone, and the first
// thread is not taken for the audio thread.
TEST(BAudioTaskQueue, AThreadThatRenderedBeforeKeepsTheNextRenderThreadOutOfItsTask)
{
    BAudioTaskQueue queue;
    ASSERT_TRUE(queue.RegisterAudioThread());
    queue.ProcessPending();
    EXPECT_FALSE(queue.IsAudioThread());
    bool blockLeftAlone = false;
    bool onAudioThread = true;
    BAudioTaskQueue::Task task([&] {
        onAudioThread = queue.IsAudioThread();
        RenderThread render(queue, RenderThread::kStepping);
        blockLeftAlone = render.SawDirectTasks();
    });
    queue.RunSync(task);
    EXPECT_TRUE(blockLeftAlone);
    EXPECT_FALSE(onAudioThread);
    EXPECT_FALSE(queue.HasDirectTasks());
}

TEST(BAudioTaskQueue, DirectModeAndInactiveDeviceRunInTheCaller)
{
    for (const bool viaDevice : {false, true}) {
        ShortBufferDevice device;
        BAudioTaskQueue queue(&device);
        RenderThread render(queue, RenderThread::kFreeRunning);
        if (viaDevice)
            device.inactive = true;
        else
            queue.SetDirectMode(true);
        std::thread::id ranOn;
        BAudioTaskQueue::Task task([&] { ranOn = std::this_thread::get_id(); });
        queue.RunSync(task);
        EXPECT_EQ(ranOn, std::this_thread::get_id()) << (viaDevice ? "inactive device" : "direct mode");
        queue.SetDirectMode(false);
        device.inactive = false;
        queue.RunSync(task);
        EXPECT_EQ(ranOn, render.GetId()) << (viaDevice ? "inactive device" : "direct mode");
    }
}

TEST(BAudioTaskQueue, WaitingTasksRunInTheNextPassLastPushedFirst)
{
    BAudioTaskQueue queue;
    RenderThread render(queue, RenderThread::kStepping);
    std::vector<int> order; // written by the render thread only
    std::vector<std::thread> callers;
    for (int i = 0; i < 3; ++i) {
        callers.emplace_back([&queue, &order, i] {
            BAudioTaskQueue::Task task([&order, i] { order.push_back(i); });
            queue.RunSync(task);
        });
        WaitUntil([&] { return queue.CountPending() == static_cast<size_t>(i + 1); });
    }
    render.Step();
    for (std::thread& caller : callers)
        caller.join();
    EXPECT_EQ(order, (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(queue.CountPending(), 0u);
}

TEST(BAudioTaskQueue, StoppingAudioThreadServesTheTasksStillWaiting)
{
    ShortBufferDevice device;
    BAudioTaskQueue queue(&device);
    RenderThread render(queue, RenderThread::kStepping);
    std::thread::id ranOn;
    std::thread caller([&] {
        BAudioTaskQueue::Task task([&] { ranOn = std::this_thread::get_id(); });
        queue.RunSync(task);
    });
    WaitUntil([&] { return queue.CountPending() == 1; });
    const std::thread::id renderId = render.GetId();
    render.Stop(); // MarkStopped, then one more pass
    caller.join();
    EXPECT_EQ(ranOn, renderId);
    EXPECT_EQ(queue.GetTimeoutCount(), 0u);
    EXPECT_FALSE(queue.IsAudioRunning());
}

// The host stops or holds processing while callers wait for a render thread
// that is alive but gets no more blocks: each caller runs its own task at
// once, nothing counts as a timeout, and a block after the resume finds
// nothing left to run.
TEST(BAudioTaskQueue, ProcessingStoppedHandsTheWaitingTasksBackToTheirCallers)
{
    BAudioTaskQueue queue; // without a device: an 8 s wait
    RenderThread render(queue, RenderThread::kStepping);
    Callers callers(queue, true);
    EXPECT_TRUE(queue.ProcessingStopped());
    callers.Join();
    EXPECT_TRUE(callers.EachRanOnce());
    EXPECT_EQ(callers.ranInCaller.load(), Callers::kCount);
    EXPECT_EQ(queue.GetTimeoutCount(), 0u);
    EXPECT_EQ(queue.CountPending(), 0u);
    EXPECT_FALSE(queue.IsAudioRunning());

    // Until the next block tasks run in their callers; from it on, there.
    std::thread::id ranOn;
    BAudioTaskQueue::Task next([&] { ranOn = std::this_thread::get_id(); });
    queue.RunSync(next);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    render.Step();
    std::thread caller([&] { queue.RunSync(next); });
    WaitUntil([&] { return queue.CountPending() == 1; });
    render.Step();
    caller.join();
    EXPECT_EQ(ranOn, render.GetId());
    EXPECT_TRUE(callers.EachRanOnce());
}

// An audio thread that registered and then stopped answering: each caller runs
// its own task once after the wait, takes it back out of the queue, and the
// queue counts the audio thread as stopped.
TEST(BAudioTaskQueue, TimedOutTasksRunOnceInTheirCallersAndLeaveTheQueue)
{
    ShortBufferDevice device;
    BAudioTaskQueue queue(&device);
    RenderThread render(queue, RenderThread::kStepping);

    Callers callers(queue, false);
    callers.Join();
    EXPECT_TRUE(callers.EachRanOnce());
    EXPECT_EQ(callers.ranInCaller.load(), Callers::kCount);
    EXPECT_EQ(queue.CountPending(), 0u);
    EXPECT_GE(queue.GetTimeoutCount(), 1u);
    EXPECT_FALSE(queue.IsAudioRunning());

    // Until the audio thread registers again, tasks run at once in the caller.
    const uint32_t timeouts = queue.GetTimeoutCount();
    std::thread::id ranOn;
    BAudioTaskQueue::Task next([&] { ranOn = std::this_thread::get_id(); });
    queue.RunSync(next);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_EQ(queue.GetTimeoutCount(), timeouts);

    // The audio thread's next pass finds nothing left to run.
    render.Step();
    EXPECT_TRUE(callers.EachRanOnce());
    EXPECT_TRUE(queue.IsAudioRunning());
}

// The render thread takes the task just before the caller gives up: the task
// must run only there, and the caller must wait for it to finish.
TEST(BAudioTaskQueue, TaskTakenByTheAudioThreadAtTheTimeoutRunsOnlyThere)
{
    ShortBufferDevice device;
    BAudioTaskQueue queue(&device);
    RenderThread render(queue, RenderThread::kFreeRunning);
    std::atomic<int> runs{0};
    std::atomic<bool> finished{false};
    std::thread::id ranOn;
    BAudioTaskQueue::Task task([&] {
        runs.fetch_add(1);
        ranOn = std::this_thread::get_id();
        WaitUntil([&] { return queue.GetTimeoutCount() > 0; }); // outlast the caller's wait
        finished.store(true);
    });
    queue.RunSync(task);
    EXPECT_TRUE(finished.load());
    EXPECT_EQ(runs.load(), 1);
    EXPECT_EQ(ranOn, render.GetId());
    EXPECT_TRUE(queue.IsAudioRunning()); // it answered, late
}

// While a task runs in a caller's thread because the audio thread counted as
// stopped, a render that starts meanwhile is told so and serves no tasks.
TEST(BAudioTaskQueue, DirectTaskKeepsTheRenderOut)
{
    BAudioTaskQueue queue;
    std::atomic<bool> directRunning{false};
    std::atomic<bool> release{false};
    std::atomic<bool> directDone{false};
    std::atomic<bool> queuedRanBeforeDirectDone{false};

    std::thread first([&] {
        BAudioTaskQueue::Task task([&] {
            directRunning.store(true);
            WaitUntil([&] { return release.load(); });
            directDone.store(true);
        });
        queue.RunSync(task); // the audio thread is not running: direct
    });
    WaitUntil([&] { return directRunning.load(); });

    RenderThread render(queue, RenderThread::kStepping); // registers while the direct task runs
    EXPECT_TRUE(render.SawDirectTasks());
    std::thread second([&] {
        BAudioTaskQueue::Task task([&] { queuedRanBeforeDirectDone.store(!directDone.load()); });
        queue.RunSync(task);
    });
    WaitUntil([&] { return queue.CountPending() == 1; });
    render.Step(); // skipped: the direct task still runs
    EXPECT_EQ(queue.CountPending(), 1u);

    release.store(true);
    first.join();
    render.Step();
    second.join();
    EXPECT_FALSE(queuedRanBeforeDirectDone.load());
    EXPECT_EQ(queue.CountPending(), 0u);
}

TEST(BAudioTaskQueue, WorkThatThrowsOnTheAudioThreadIsReportedToItsCaller)
{
    BAudioTaskQueue queue;
    RenderThread render(queue, RenderThread::kFreeRunning);
    BAudioTaskQueue::Task failing([] { throw std::runtime_error("swap failed"); });
    EXPECT_THROW(queue.RunSync(failing), std::runtime_error);

    int ran = 0;
    BAudioTaskQueue::Task next([&] { ++ran; });
    queue.RunSync(next);
    EXPECT_EQ(ran, 1);
}

// A block that hangs past the caller's wait. Queued, the task waits for the
// pass at the end of the block; posted after the queue was told the audio
// thread stopped (the engine's heartbeat check), it runs in the caller once the
// block is over. Either way it never runs while the block is in progress.
TEST(BAudioTaskQueue, TaskNeverRunsBesideAStalledBlock)
{
    enum Post { kQueued, kAfterMarkStopped };
    for (const Post post : {kQueued, kAfterMarkStopped}) {
        ShortBufferDevice device; // 300 ms wait
        BAudioTaskQueue queue(&device);
        RenderThread render(queue, RenderThread::kFreeRunning);
        render.StallNextBlock(700);
        if (post == kAfterMarkStopped)
            queue.MarkStopped();
        std::atomic<int> runs{0};
        std::atomic<bool> besideBlock{false};
        std::thread::id ranOn;
        BAudioTaskQueue::Task task([&] {
            runs.fetch_add(1);
            besideBlock.store(render.InBlock());
            ranOn = std::this_thread::get_id();
        });
        queue.RunSync(task);
        EXPECT_EQ(runs.load(), 1) << post;
        EXPECT_FALSE(besideBlock.load()) << post;
        EXPECT_EQ(ranOn, post == kQueued ? render.GetId() : std::this_thread::get_id()) << post;
        EXPECT_EQ(queue.CountPending(), 0u);
    }
}

// A block that hangs for good: the caller gives up after the wait and four
// more, with an error, and its task never runs; the queue keeps nothing of it.
TEST(BAudioTaskQueue, CallerGivesUpOnAHungBlockWithoutRunningItsTask)
{
    ShortBufferDevice device;
    BAudioTaskQueue queue(&device);
    RenderThread render(queue, RenderThread::kStepping);
    render.StallNextBlock(2500); // past 300 ms x (1 + 4)
    std::atomic<int> runs{0};
    BAudioTaskQueue::Task task([&] { runs.fetch_add(1); });
    EXPECT_THROW(queue.RunSync(task), std::runtime_error);
    EXPECT_EQ(runs.load(), 0);
    EXPECT_EQ(queue.CountPending(), 0u);

    WaitUntil([&] { return !render.InBlock(); });
    render.Step();
    BAudioTaskQueue::Task next([&] { runs.fetch_add(1); });
    queue.RunSync(next);
    EXPECT_EQ(runs.load(), 1);
}

// Eight posting threads against a render thread whose blocks now and then hang
// past the wait: every task runs exactly once, before its poster returns, and
// never while a block is in progress.
TEST(BAudioTaskQueue, EightPostersAndAStallingRenderRunEachTaskOnceBetweenBlocks)
{
    ShortBufferDevice device;
    BAudioTaskQueue queue(&device);
    RenderThread render(queue, RenderThread::kFreeRunning);
    constexpr int kThreads = 8;
    constexpr int kTasksEach = 40;
    std::vector<std::atomic<int>> runs(kThreads * kTasksEach);
    std::atomic<int> besideBlock{0};
    std::atomic<int> notDoneOnReturn{0};
    std::atomic<int> posted{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < kThreads; ++t) {
        callers.emplace_back([&, t] {
            for (int i = 0; i < kTasksEach; ++i) {
                std::atomic<int>& count = runs[t * kTasksEach + i];
                BAudioTaskQueue::Task task([&] {
                    count.fetch_add(1);
                    if (render.InBlock())
                        besideBlock.fetch_add(1);
                });
                queue.RunSync(task);
                if (count.load() != 1)
                    notDoneOnReturn.fetch_add(1);
                posted.fetch_add(1);
            }
        });
    }
    for (const int stallAt : {40, 160}) {
        WaitUntil([&] { return posted.load() >= stallAt; });
        render.StallNextBlock(450);
    }
    for (std::thread& caller : callers)
        caller.join();
    for (size_t i = 0; i < runs.size(); ++i)
        EXPECT_EQ(runs[i].load(), 1) << i;
    EXPECT_EQ(besideBlock.load(), 0);
    EXPECT_EQ(notDoneOnReturn.load(), 0);
    EXPECT_EQ(queue.CountPending(), 0u);
}

// With the audio thread stopped, or the queue in direct mode, eight posters
// each run their tasks in their own thread, one task at a time.
TEST(BAudioTaskQueue, DirectTasksOfEightPostersRunInTheirCallersOneAtATime)
{
    for (const bool directMode : {false, true}) {
        BAudioTaskQueue queue;
        std::optional<RenderThread> render; // registered, then silent
        if (directMode) {
            render.emplace(queue, RenderThread::kStepping);
            queue.SetDirectMode(true);
        }
        constexpr int kThreads = 8;
        constexpr int kTasksEach = 50;
        std::atomic<int> running{0};
        std::atomic<int> overlaps{0};
        std::atomic<int> elsewhere{0};
        std::atomic<int> total{0};
        std::vector<std::thread> callers;
        for (int t = 0; t < kThreads; ++t) {
            callers.emplace_back([&] {
                const std::thread::id me = std::this_thread::get_id();
                for (int i = 0; i < kTasksEach; ++i) {
                    BAudioTaskQueue::Task task([&] {
                        if (running.fetch_add(1) != 0)
                            overlaps.fetch_add(1);
                        if (std::this_thread::get_id() != me)
                            elsewhere.fetch_add(1);
                        std::this_thread::sleep_for(std::chrono::microseconds(100));
                        total.fetch_add(1);
                        running.fetch_sub(1);
                    });
                    queue.RunSync(task);
                }
            });
        }
        for (std::thread& caller : callers)
            caller.join();
        EXPECT_EQ(total.load(), kThreads * kTasksEach) << directMode;
        EXPECT_EQ(overlaps.load(), 0) << directMode;
        EXPECT_EQ(elsewhere.load(), 0) << directMode;
    }
}

} // namespace

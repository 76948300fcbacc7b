// The whole-engine lock over a real task queue and render state, without an
// engine: nesting, the first level's stop, and a first level that cannot stop
// a hung block failing every level that waited on it.

#include "engine/processing/BProcessingLocks.h"

#include "engine/sync/BAudioTaskQueue.h"
#include "engine/core/BInstrument.h"
#include "engine/core/tests/EngineTestSupport.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/processing/BEngineRenderState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using RS = BEngineRenderState;

// The engine's voice list when it is empty.
class NoVoices : public BProcessingLocks::Voices {
public:
    BVoice* FirstActiveVoice() override { return nullptr; }
    void FadeOutVoice(BVoice*) override {}
    void EndVoice(BVoice*) override {}
};

// A short device, so that the queue gives up on a hung block soon.
class ShortDevice : public BAudioTaskQueue::DeviceInfo {
public:
    uint32_t GetBufferFrames() const override { return 64; }
    double GetSampleRate() const override { return 48000.0; }
    bool IsProcessingInactive() const override { return false; }
};

class ProcessingLocksTest : public ::testing::Test {
protected:
    ShortDevice device;
    BAudioTaskQueue tasks{&device};
    RS render;
    std::unique_ptr<BBank> noRack;
    NoVoices voices;
    BProcessingLocks locks{render, tasks, noRack, voices};

    int32_t Depth() const { return render.processingLockCount.load(); }
    bool Stopped() const
    {
        return render.renderState.load() == RS::kStopped && tasks.IsDirectMode() && render.lockFirstLevelDone.load();
    }
    bool Running() const
    {
        return render.renderState.load() == RS::kRunning && !tasks.IsDirectMode() && !render.lockFirstLevelDone.load();
    }
};

TEST_F(ProcessingLocksTest, NestsAndOnlyTheLastUnlockResumes)
{
    EXPECT_EQ(locks.LockProcessing(false), 0);
    EXPECT_TRUE(Stopped());
    // Another thread's level nests on the first and finds the engine stopped.
    EXPECT_EQ(std::async(std::launch::async, [&] { return locks.LockProcessing(false); }).get(), 1);
    locks.UnlockProcessing();
    EXPECT_EQ(Depth(), 1);
    EXPECT_TRUE(Stopped());
    locks.UnlockProcessing();
    EXPECT_TRUE(Running());
    // An unmatched unlock stays at 0; the next lock is a first level again.
    locks.UnlockProcessing();
    EXPECT_EQ(Depth(), 0);
    EXPECT_EQ(locks.LockProcessing(false), 0);
    locks.UnlockProcessing();
}

TEST_F(ProcessingLocksTest, SuspensionPicksTheLockByIndex)
{
    // Without a rack a slot suspension holds nothing; a negative one stops all.
    locks.SuspendProgram(3);
    EXPECT_EQ(Depth(), 0);
    locks.ResumeProgram(3);
    {
        BProcessingLocks::EditLock lock(locks, -1);
        EXPECT_TRUE(Stopped());
        BProcessingLocks::EditLock nested(locks, -1);
        EXPECT_EQ(Depth(), 2);
    }
    EXPECT_TRUE(Running());
    EXPECT_EQ(BProcessingLocks::GuardedSlotOf(5 * 128 + 7), 5);
    EXPECT_EQ(BProcessingLocks::GuardedSlotOf(-1), 64);
    EXPECT_EQ(BProcessingLocks::GuardedSlotOf(8192), 64);
}

TEST_F(ProcessingLocksTest, HungBlockFailsTheFirstLevelAndItsWaiters)
{
    // An audio thread that enters a block and stays in it.
    std::promise<void> release;
    std::promise<void> entered;
    std::thread audio([&] {
        tasks.RegisterAudioThread();
        entered.set_value();
        release.get_future().wait();
        tasks.ProcessPending();
    });
    entered.get_future().wait();

    std::future<void> first = std::async(std::launch::async, [&] { locks.LockProcessing(false); });
    while (Depth() == 0)
        std::this_thread::yield();
    std::future<int32_t> waiter = std::async(std::launch::async, [&] { return locks.LockProcessing(false); });

    EXPECT_THROW(first.get(), std::runtime_error);
    EXPECT_THROW(waiter.get(), std::runtime_error);
    // Neither level is left held.
    EXPECT_EQ(Depth(), 0);
    EXPECT_FALSE(tasks.IsDirectMode());
    EXPECT_FALSE(render.lockFirstLevelDone.load());

    release.set_value();
    audio.join();
    EXPECT_EQ(locks.LockProcessing(false), 0);
    EXPECT_TRUE(Stopped());
    locks.UnlockProcessing();
}

// A device whose buffer makes the queue wait 2.2 s for a hung block, five
// times over before it gives up: longer than a joining level waits.
class LongBufferDevice : public BAudioTaskQueue::DeviceInfo {
public:
    uint32_t GetBufferFrames() const override { return 8192; }
    double GetSampleRate() const override { return 48000.0; }
    bool IsProcessingInactive() const override { return false; }
};

// A level that joins while the first one still waits for the audio thread
// is no lock on a running engine: at the end of its wait it fails, and the
// first level still stops the engine once the block lets go.
TEST(ProcessingLocksJoin, ALevelThatJoinsASlowFirstLevelFailsRatherThanHoldARunningEngine)
{
    LongBufferDevice device;
    BAudioTaskQueue tasks{&device};
    RS render;
    std::unique_ptr<BBank> noRack;
    NoVoices voices;
    BProcessingLocks locks{render, tasks, noRack, voices};

    std::promise<void> entered;
    std::promise<void> release;
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        tasks.RegisterAudioThread();
        entered.set_value();
        release.get_future().wait(); // the first block hangs until the joining level has answered
        tasks.ProcessPending();
        while (!stop.load()) {
            if (tasks.RegisterAudioThread())
                tasks.ProcessPending();
            std::this_thread::yield();
        }
        tasks.MarkStopped();
        tasks.ProcessPending();
    });
    entered.get_future().wait();

    std::future<int32_t> first = std::async(std::launch::async, [&] { return locks.LockProcessing(false); });
    while (render.processingLockCount.load() == 0)
        std::this_thread::yield();
    std::future<int32_t> joining = std::async(std::launch::async, [&] { return locks.LockProcessing(false); });
    EXPECT_THROW(joining.get(), std::runtime_error);
    // The block still runs: only the first level is counted, and it is not done.
    EXPECT_EQ(render.processingLockCount.load(), 1);
    EXPECT_FALSE(render.lockFirstLevelDone.load());

    release.set_value();
    EXPECT_EQ(first.get(), 0);
    EXPECT_TRUE(render.lockFirstLevelDone.load());
    EXPECT_EQ(render.renderState.load(), RS::kStopped);
    locks.UnlockProcessing();
    stop.store(true);
    audio.join();
}

// The guards hold the rack's slot mutexes: every slot for -1, one for its
// index, none above 63; they nest on one thread and free in reverse.
class SlotGuardTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        SetThreads(1);
        engine = std::make_unique<BInstrument>(nullptr);
    }
    void TearDown() override
    {
        engine.reset();
        EngineTest::TearDown();
    }
    // Which slots another thread finds held.
    std::vector<int32_t> HeldSlots()
    {
        return std::async(std::launch::async, [this] {
                   std::vector<int32_t> held;
                   for (int32_t s = 0; s < BBank::kSlotCount; ++s) {
                       std::recursive_mutex& lock = engine->GetRack()->GetSlot(s)->GetLock();
                       if (!lock.try_lock()) {
                           held.push_back(s);
                           continue;
                       }
                       lock.unlock();
                   }
                   return held;
               })
            .get();
    }

    std::unique_ptr<BInstrument> engine;
};

TEST_F(SlotGuardTest, HoldsItsSlotsAndNestsOnOneThread)
{
    {
        BProcessingLocks::SlotGuard every(engine->GetProcessingLocks(), -1);
        EXPECT_EQ(HeldSlots().size(), size_t(BBank::kSlotCount));
        {
            BProcessingLocks::SlotGuard one(engine->GetProcessingLocks(), 7);
            BEngine::EditLock edit(*engine, 7);
            EXPECT_TRUE(engine->GetProcessingLocks().IsSlotLocked(7));
        }
        EXPECT_FALSE(engine->GetProcessingLocks().IsSlotLocked(7));
        EXPECT_EQ(HeldSlots().size(), size_t(BBank::kSlotCount));
    }
    EXPECT_TRUE(HeldSlots().empty());
    {
        BProcessingLocks::SlotGuard one(engine->GetProcessingLocks(), 9);
        BProcessingLocks::SlotGuard none(engine->GetProcessingLocks(), 64);
        EXPECT_EQ(HeldSlots(), std::vector<int32_t>{9});
    }
    EXPECT_TRUE(HeldSlots().empty());
}

} // namespace

namespace heartbeat_test {

// Time passes only when the check sleeps; a block can be made to arrive
// during a given sleep.
class CountingClock : public BProcessingLocks::HeartbeatClock {
public:
    explicit CountingClock(BEngineRenderState& render) : render_(render) {}
    TimePoint Now() override { return now; }
    void SleepUntil(TimePoint when) override
    {
        ++sleeps;
        now = std::max(now, when);
        if (sleeps == blockAtSleep)
            render_.blockStarted.store(1);
        if (sleeps == hostStopsAtSleep)
            render_.audioRunning.store(false);
    }
    int64_t WaitedMs() const { return std::chrono::duration_cast<std::chrono::milliseconds>(now - TimePoint{}).count(); }

    TimePoint now{};
    int32_t sleeps = 0;
    int32_t blockAtSleep = -1;
    int32_t hostStopsAtSleep = -1;

private:
    BEngineRenderState& render_;
};

} // namespace heartbeat_test

namespace {

TEST_F(ProcessingLocksTest, HeartbeatWaitsTwoSecondsForABlockThenAnswersAtOnce)
{
    struct Case {
        int32_t blockAtSleep;
        int32_t hostStopsAtSleep;
        bool running;
        int64_t waitedMs;
    };
    const Case cases[] = {
        {1, -1, true, 2},        // the next block comes within one look
        {1000, -1, true, 2000},  // the last look still sees it
        {-1, -1, false, 2000},   // none for 2 s
        {-1, 3, false, 6},       // the host says it stopped: no need to wait on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blockAtSleep * 10000 + c.hostStopsAtSleep);
        heartbeat_test::CountingClock clock(render);
        clock.blockAtSleep = c.blockAtSleep;
        clock.hostStopsAtSleep = c.hostStopsAtSleep;
        locks.SetHeartbeatClock(&clock);
        render.audioRunning.store(true);
        render.blockStarted.store(1); // a block from before the check counts for nothing
        EXPECT_EQ(locks.IsAudioRunning(), c.running);
        EXPECT_EQ(clock.WaitedMs(), c.waitedMs);
        EXPECT_EQ(render.audioRunning.load(), c.running);
        if (!c.running) {
            // Later calls answer without a wait until the render runs again.
            const int32_t sleeps = clock.sleeps;
            render.blockStarted.store(1);
            EXPECT_FALSE(locks.IsAudioRunning());
            EXPECT_EQ(clock.sleeps, sleeps);
        }
        locks.SetHeartbeatClock(nullptr);
    }
}

} // namespace

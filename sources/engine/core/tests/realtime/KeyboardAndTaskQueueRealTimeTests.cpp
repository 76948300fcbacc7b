// The audio thread's side of the task queue and the keyboard calls that the
// instrument script makes from the audio thread must never reach the heap.

#include "AllocationCounter.h"
#include "EngineTestSupport.h"
#include "engine/sync/BAudioTaskQueue.h"
#include "engine/core/BInstrument.h"
#include "engine/patch/BKeyboardModel.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Spins without a time limit, so another thread must make the condition true. The condition is a
// template parameter, which keeps the wait free of a type-erased wrapper that could itself
// allocate inside a counted window.
template <class Condition>
void WaitUntil(Condition condition)
{
    while (!condition())
        std::this_thread::yield();
}

TEST(AudioTaskQueueRealTime, PostingAndServingTasksNeedNoHeap)
{
    constexpr int kCallers = 4;
    BAudioTaskQueue queue;
    std::atomic<bool> registered{false};
    std::atomic<bool> post{false};
    std::atomic<bool> serve{false};
    std::atomic<int> ran{0};
    std::atomic<int> returned{0};
    std::atomic<int> started{0};

    // Threads are started before the window opens: starting one allocates.
    std::thread audio([&] {
        // Registered before the callers may post. The second registration, after serve is set,
        // falls inside the counted window, so registering again is measured too.
        queue.RegisterAudioThread();
        registered.store(true);
        WaitUntil([&] { return serve.load(); });
        queue.RegisterAudioThread();
        BAudioTaskQueue::Task own([&] { ran.fetch_add(1); }); // a script's task: runs at once
        queue.RunSync(own);
        // By now all four callers have a task pending, since serve is set only once CountPending
        // reaches kCallers; this one call has to serve them all.
        queue.ProcessPending();
    });
    std::vector<std::thread> callers;
    callers.reserve(kCallers);
    for (int i = 0; i < kCallers; ++i) {
        callers.emplace_back([&] {
            started.fetch_add(1);
            WaitUntil([&] { return post.load(); });
            {
                // The inner block destroys the task before returned is raised, so its destruction
                // is also inside the window.
                BAudioTaskQueue::Task task([&] { ran.fetch_add(1); });
                queue.RunSync(task);
            }
            returned.fetch_add(1);
        });
    }
    WaitUntil([&] { return registered.load() && started.load() == kCallers; });

    // Starts at the largest value, so a count that was never taken cannot pass for zero.
    uint64_t allocations = ~uint64_t{0};
    {
        testing_support::AllocationScope scope;
        post.store(true);
        WaitUntil([&] { return queue.CountPending() == kCallers; });
        serve.store(true);
        WaitUntil([&] { return returned.load() == kCallers; });
        // Read before the joins, which leaves the end of the threads out of the measurement.
        allocations = scope.count();
    }
    audio.join();
    for (std::thread& caller : callers)
        caller.join();

    // Four callers' tasks plus the audio thread's own one make 5.
    EXPECT_EQ(ran.load(), kCallers + 1);
    EXPECT_EQ(allocations, 0u);
}

using KeyboardRealTime = EngineTest;

TEST_F(KeyboardRealTime, ScriptCallsNeedNoHeapAndNoPool)
{
    BKeyboardModel model(nullptr, nullptr);
    model.ResetWithPool(GetGlobalEnginePool());
    // Taken after the reset, so whatever the model draws from the pool there belongs to the
    // baseline.
    const uint64_t poolBefore = EngineUsed();
    // At 200 characters the name is beyond the inline storage of common std::string
    // implementations; a call that copied it into such a string would show up in the count. The
    // short names cover the other case.
    const std::string longName(200, 'n');

    testing_support::AllocationScope scope;
    int64_t sink = 0;
    for (int round = 0; round < 3; ++round) {
        model.SetPressedMode(1);
        for (int32_t key = 0; key < BKeyboardModel::kKeyCount; ++key) {
            model.SetKeyName(key, key % 2 != 0 ? "Kick" : longName.c_str());
            model.SetPressedState(key, round % 2);
            model.SetKeyType(key, key % 3);
            model.SetKeyColour(key, key % 21);
            sink += model.GetPressedState(key) + model.GetKeyRangeStart(key);
        }
        // Range 0 covers keys 0 to 5 and range 1 keys 7 to 12, so neighbours leave one key free.
        // The call after the loop then adds a range over all of 0 to 127 on top of kRangeCount
        // earlier additions.
        for (int32_t range = 0; range < BKeyboardModel::kRangeCount; ++range)
            model.AddKeyRange(range * 7, range * 7 + 5, range % 2 != 0 ? "Strings" : longName.c_str());
        model.AddKeyRange(0, 127, "all");
        model.RemoveKeyRange(3);
        model.AddKeyRange(40, 60, "again");
        model.SetDisplayKind(0, 4);
        model.SetDisplayValue(1, 6, 0.5f);
        model.SetPressedMode(0);
    }
    EXPECT_EQ(scope.count(), 0u);
    // Checked apart from the heap count, because memory taken from an already reserved pool need
    // not reach the heap.
    EXPECT_EQ(EngineUsed(), poolBefore);
    EXPECT_NE(sink, -1);
}

using SliceRebuildRealTime = EngineTest;

// A zone's rebuilt slice table changes hands on the audio thread between two
// blocks; the audio side of that exchange never reaches the heap, while the
// editing thread builds and frees the tables.
TEST_F(SliceRebuildRealTime, TheAudioSideOfAnExchangeNeedsNoHeap)
{
    auto engine = std::make_unique<BInstrument>(nullptr);
    engine->GetRack()->GetOutputConfiguration().partitions[0].numChannels = 2;
    ASSERT_EQ(engine->PrepareRender(), 0);
    BProgram* program = engine->GetRack()->CreateProgram(0);
    ASSERT_NE(program, nullptr);
    ASSERT_GE(program->AddGroup(), 0);
    BZone* zone = program->GetZone(program->AddZone(0));
    ASSERT_NE(zone, nullptr);
    BSamplePoolItem sample(BPath(), 0);
    sample.info.frameCount = 48000;
    sample.info.sampleRate = 48000;
    zone->SetSample(&sample);
    zone->gridMode = BZone::kGridAuto;
    std::vector<float> left(256), right(256);
    float* outputs[128] = {left.data(), right.data()};
    engine->ProcessBlock(outputs, 256); // this thread is the audio thread from now on

    // Step 1 says that the editing thread runs and is marked uncounted, step 2 that the window is
    // open and editing may begin. Starting the thread through std::async allocates, so it has to
    // happen before the window.
    std::atomic<int> step{0};
    std::future<size_t> editing = std::async(std::launch::async, [&] {
        testing_support::UncountedThread editingMayAllocate;
        step.store(1);
        while (step.load() != 2)
            std::this_thread::yield();
        for (int32_t i = 0; i < 20; ++i) {
            // Every round starts again from the same three entries, so a table rebuilt in one
            // round is not the input of the next.
            zone->slices = {{0, 0.0f, 0}, {24000, 24000.0f, 0}, {48000, 48000.0f, 0}};
            zone->sampleStart = 100 + i;
            zone->RebuildSlices(false);
        }
        return zone->slices.size();
    });
    while (step.load() != 1)
        std::this_thread::yield();
    {
        testing_support::AllocationScope scope;
        step.store(2);
        // Blocks must keep coming while the editor works, since the tables change hands between
        // them. The zero wait only polls, so this thread never stands still for the editor.
        while (editing.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
            engine->ProcessBlock(outputs, 256);
        EXPECT_EQ(scope.count(), 0u);
    }
    EXPECT_EQ(editing.get(), 4u);
    // The last round sets sampleStart to 100 + 19 = 119, so this entry shows that the twentieth
    // table is the one in place.
    EXPECT_EQ(zone->slices[1].position, 119);
    EXPECT_EQ(engine->GetAudioTaskQueue().GetTimeoutCount(), 0u);
    // The sample is a local declared after the engine and is destroyed first; the zone must drop
    // its pointer before that.
    zone->SetSample(nullptr);
}

} // namespace

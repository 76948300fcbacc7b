// The audio thread's side of the task queue and the keyboard calls that the
// instrument script makes from the audio thread must never reach the heap.

#include "AllocationCounter.h"
#include "EngineTestSupport.h"
#include "engine/core/BAudioTaskQueue.h"
#include "engine/core/BKeyboardModel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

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
        queue.RegisterAudioThread();
        registered.store(true);
        WaitUntil([&] { return serve.load(); });
        queue.RegisterAudioThread();
        BAudioTaskQueue::Task own([&] { ran.fetch_add(1); }); // a script's task: runs at once
        queue.RunSync(own);
        queue.ProcessPending();
    });
    std::vector<std::thread> callers;
    callers.reserve(kCallers);
    for (int i = 0; i < kCallers; ++i) {
        callers.emplace_back([&] {
            started.fetch_add(1);
            WaitUntil([&] { return post.load(); });
            {
                BAudioTaskQueue::Task task([&] { ran.fetch_add(1); });
                queue.RunSync(task);
            }
            returned.fetch_add(1);
        });
    }
    WaitUntil([&] { return registered.load() && started.load() == kCallers; });

    uint64_t allocations = ~uint64_t{0};
    {
        testing_support::AllocationScope scope;
        post.store(true);
        WaitUntil([&] { return queue.CountPending() == kCallers; });
        serve.store(true);
        WaitUntil([&] { return returned.load() == kCallers; });
        allocations = scope.count();
    }
    audio.join();
    for (std::thread& caller : callers)
        caller.join();

    EXPECT_EQ(ran.load(), kCallers + 1);
    EXPECT_EQ(allocations, 0u);
}

using KeyboardRealTime = EngineTest;

TEST_F(KeyboardRealTime, ScriptCallsNeedNoHeapAndNoPool)
{
    BKeyboardModel model(nullptr, nullptr);
    model.ResetWithPool(GetGlobalEnginePool());
    const uint64_t poolBefore = EngineUsed();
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
    EXPECT_EQ(EngineUsed(), poolBefore);
    EXPECT_NE(sink, -1);
}

} // namespace

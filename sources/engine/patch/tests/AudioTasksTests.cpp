// The effect-slot tasks against a render thread that uses every active slot in
// each block, the way a bus renders its chain.

#include "engine/core/tests/EngineTestSupport.h"
#include "engine/patch/BAudioTasks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

namespace {

class StateEffect : public BSoundObj {
public:
    static constexpr uint32_t kAlive = 0x5EF5EF5E;
    ~StateEffect() override { alive = 0; }
    void CopyState(const BSoundObj& other) override
    {
        BSoundObj::CopyState(other);
        state = static_cast<const StateEffect&>(other).state;
    }
    uint32_t alive = kAlive;
    int32_t state = 0;
};

StateEffect& EffectIn(BModuleSlot& slot)
{
    return *static_cast<StateEffect*>(slot.object);
}

constexpr int32_t kSlots = 3;

// Renders blocks until destroyed; every active slot must hold a live effect.
class SlotRenderer {
public:
    SlotRenderer(BAudioTaskQueue& queue, BModuleSlot* mains, BModuleSlot* seconds)
    {
        thread_ = std::thread([this, &queue, mains, seconds] {
            while (!stop_.load()) {
                if (queue.RegisterAudioThread()) {
                    for (BModuleSlot* slots : {mains, seconds})
                        for (int32_t k = 0; k < kSlots; ++k)
                            if (slots[k].keep != 0 &&
                                (slots[k].object == nullptr || EffectIn(slots[k]).alive != StateEffect::kAlive))
                                deadSeen_.fetch_add(1);
                    queue.ProcessPending();
                }
                blocks_.fetch_add(1);
                std::this_thread::yield();
            }
            queue.MarkStopped();
            queue.ProcessPending();
        });
        while (blocks_.load() == 0)
            std::this_thread::yield();
    }
    ~SlotRenderer()
    {
        stop_.store(true);
        thread_.join();
    }
    int32_t DeadSeen() const { return deadSeen_.load(); }

private:
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int32_t> blocks_{0};
    std::atomic<int32_t> deadSeen_{0};
};

using AudioTasks = EngineTest;

// One effect chain's life, with the render running and with no queue (a bus
// not yet live): the same slots and counts either way.
TEST_F(AudioTasks, EffectPairsGoIntoAndOutOfServiceThroughTasks)
{
    for (const bool live : {true, false}) {
        const uint64_t poolBefore = EngineUsed();
        BAudioTaskQueue queue;
        BModuleSlot mains[kSlots];
        BModuleSlot seconds[kSlots];
        for (int32_t k = 0; k < kSlots; ++k) {
            mains[k].Create<StateEffect>();
            EffectIn(mains[k]).state = 10 + k;
            if (k != 2) // slot 2 runs without a second instance
                seconds[k].Create<StateEffect>();
        }
        std::optional<SlotRenderer> render;
        if (live)
            render.emplace(queue, mains, seconds);
        BAudioTaskQueue* on = live ? &queue : nullptr;

        uint8_t busActive = 0;
        PutBusIntoService(on, mains, seconds, kSlots, busActive);
        EXPECT_EQ(busActive, 1);
        for (int32_t k = 0; k < kSlots; ++k) {
            EXPECT_EQ(mains[k].keep, 1) << k;
            EXPECT_EQ(seconds[k].keep, k != 2 ? 1 : 0) << k;
        }
        EXPECT_EQ(EffectIn(seconds[1]).state, 11);

        // Only pairs whose both halves are active take the main's state.
        EffectIn(mains[0]).state = 20;
        EffectIn(mains[1]).state = 21;
        RunAudioTask(on, [&seconds] { seconds[1].keep = 0; });
        CopyStateIntoSecondInstances(on, mains, seconds, kSlots);
        EXPECT_EQ(EffectIn(seconds[0]).state, 20);
        EXPECT_EQ(EffectIn(seconds[1]).state, 11);
        PutEffectPairIntoService(on, mains[1], seconds[1]);
        EXPECT_EQ(seconds[1].keep, 1);

        // Slot k takes what slot order[k] held; a non-permutation is refused.
        BSoundObj* before[kSlots] = {mains[0].object, mains[1].object, mains[2].object};
        BSoundObj* secondBefore0 = seconds[0].object;
        const int16_t order[kSlots] = {2, 0, 1};
        EXPECT_TRUE(ApplyPendingEffectOrder(on, mains, seconds, order, kSlots));
        EXPECT_EQ(mains[0].object, before[2]);
        EXPECT_EQ(mains[1].object, before[0]);
        EXPECT_EQ(mains[2].object, before[1]);
        EXPECT_EQ(seconds[1].object, secondBefore0);
        EXPECT_EQ(seconds[0].object, nullptr);
        EXPECT_EQ(seconds[0].keep, 0);
        const int16_t twice[kSlots] = {0, 0, 1};
        const int16_t outside[kSlots] = {0, 1, 3};
        EXPECT_FALSE(ApplyPendingEffectOrder(on, mains, seconds, twice, kSlots));
        EXPECT_FALSE(ApplyPendingEffectOrder(on, mains, seconds, outside, kSlots));
        EXPECT_EQ(mains[0].object, before[2]);

        int32_t created = kSlots;
        for (int32_t k = 0; k < kSlots; ++k)
            TakeEffectPairOutOfService(on, mains[k], seconds[k], &created);
        for (int32_t k = 0; k < kSlots; ++k) {
            EXPECT_EQ(mains[k].object, nullptr);
            EXPECT_EQ(seconds[k].object, nullptr);
            EXPECT_EQ(mains[k].keep + seconds[k].keep, 0);
        }
        EXPECT_EQ(created, 0);
        TakeEffectPairOutOfService(on, mains[0], seconds[0], &created);
        EXPECT_EQ(created, 0); // never below 0
        render.reset();
        EXPECT_EQ(EngineUsed(), poolBefore) << live;
    }
}

// While the editing thread swaps effects in and out as fast as it can, the
// render never sees an active slot whose effect is gone.
TEST_F(AudioTasks, RenderNeverSeesARetiredEffect)
{
    BAudioTaskQueue queue;
    BModuleSlot mains[kSlots];
    BModuleSlot seconds[kSlots];
    SlotRenderer render(queue, mains, seconds);
    int32_t created = 0;
    for (int32_t round = 0; round < 200; ++round) {
        const int32_t k = round % kSlots;
        TakeEffectPairOutOfService(&queue, mains[k], seconds[k], &created);
        mains[k].Create<StateEffect>();
        seconds[k].Create<StateEffect>();
        ++created;
        PutEffectPairIntoService(&queue, mains[k], seconds[k]);
    }
    EXPECT_EQ(render.DeadSeen(), 0);
    EXPECT_EQ(created, kSlots);
}

} // namespace

// Module slots: pooled creation and its failure paths, pooled arrays, and
// the voice copies a slot's clone makes.

#include "engine/modulation/BExtMod.h"
#include "engine/modulation/tests/ModulationTestSupport.h"
#include "engine/patch/BModuleSlot.h"
#include "memory/BPoolMem.h"
#include "memory/SampleMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

namespace {

using ModuleSlotTest = modulation_test::PoolTest;

// A pool that has no room at all: fixed, without a chunk.
struct FullPool : BPoolMem {
    // Being fixed and having no chunk, the pool fails an allocation at once, so the null paths can
    // be reached without filling the engine pool the other tests use.
    FullPool() { SetFixed(true); }
    void Lock() override {}
    void Unlock() override {}
};

// The int32_t constructor does not set untouched, so reading 0 from it after Create shows that the
// block was zeroed before the constructor ran. value shows that Create passed its trailing
// arguments on.
struct SlotProbe : BSoundObj {
    SlotProbe() = default;
    explicit SlotProbe(int32_t value) : value(value) {}
    int32_t value = 0;
    int32_t untouched; // left to the zero fill
    uint8_t padding[200];
};

// The padding makes this class far larger than SlotProbe, so a size recorded for it by mistake
// would show in the comparison.
struct ThrowingProbe : BSoundObj {
    ThrowingProbe() { throw std::runtime_error("refused"); }
    uint8_t padding[4096];
};

TEST_F(ModuleSlotTest, CreationLeavesLiveSlotsAloneAndRecordsTheSizeEvenWhenThePoolIsFull)
{
    BModuleSlot live;
    live.Create<SlotProbe>(GetGlobalEnginePool(), 7);
    // A slot is live only with both an object and keep set. Create must then return before it
    // touches a field.
    live.keep = 1;
    BSoundObj* before = live.object;
    // The constructor would throw if it ran, so a normal return also proves that nothing was
    // constructed.
    live.Create<ThrowingProbe>(GetGlobalEnginePool()); // live: not even the size changes
    EXPECT_EQ(live.object, before);
    EXPECT_EQ(live.size, static_cast<int32_t>(sizeof(SlotProbe)));

    BModuleSlot kept; // keep without an object is not live
    kept.keep = 1;
    kept.Create<SlotProbe>(GetGlobalEnginePool(), 3);
    ASSERT_NE(kept.object, nullptr);
    EXPECT_EQ(static_cast<SlotProbe*>(kept.object)->value, 3);
    EXPECT_EQ(static_cast<SlotProbe*>(kept.object)->untouched, 0);
    EXPECT_NE(kept.clone, nullptr);

    FullPool full;
    BModuleSlot failed;
    failed.Create<SlotProbe>(&full);
    EXPECT_EQ(failed.object, nullptr);
    // The size is recorded although the allocation failed, while object, pool and clone stay null.
    // Release below puts the size back to 0.
    EXPECT_EQ(failed.size, static_cast<int32_t>(sizeof(SlotProbe)));
    EXPECT_EQ(failed.pool, nullptr);
    EXPECT_EQ(failed.clone, nullptr);
    failed.Release(); // retiring an empty slot does nothing
    EXPECT_EQ(failed.size, 0);
}

TEST_F(ModuleSlotTest, AThrowingConstructorGivesItsBlockBack)
{
    const uint64_t before = EngineUsed();
    BModuleSlot slot;
    EXPECT_THROW(slot.Create<ThrowingProbe>(), std::runtime_error);
    EXPECT_EQ(slot.object, nullptr);
    EXPECT_EQ(slot.pool, nullptr);
    // Equal usage means the block was returned before the exception left Create; a leaked block
    // would leave the figure higher.
    EXPECT_EQ(EngineUsed(), before);
}

// Logs construction and destruction in static vectors shared by all instances, so a test has to
// clear them before it counts. An element's order is the size of built before it is added: after a
// clear, throwAt = 2 makes the third constructor throw.
struct OrderProbe {
    OrderProbe()
    {
        order = built.size();
        // Logged before the throw, so built also holds the element that failed. No destructor runs
        // for that one, which is why built can be one entry longer than destroyed.
        built.push_back(this);
        if (throwAt >= 0 && static_cast<int32_t>(order) == throwAt)
            throw std::runtime_error("element refused");
    }
    ~OrderProbe() { destroyed.push_back(this); }
    size_t order;
    int32_t zeroed; // left to the zero fill
    static inline std::vector<OrderProbe*> built;
    static inline std::vector<OrderProbe*> destroyed;
    static inline int32_t throwAt = -1;
};

TEST_F(ModuleSlotTest, PoolNewArrayBuildsInOrderOnZeroedMemoryAndUnwindsAFailure)
{
    OrderProbe::built.clear();
    OrderProbe::throwAt = -1;
    OrderProbe* array = PoolNewArray<OrderProbe>(GetGlobalEnginePool(), 3);
    ASSERT_NE(array, nullptr);
    ASSERT_EQ(OrderProbe::built.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        // Matching addresses show that element i was the i-th to be built.
        EXPECT_EQ(OrderProbe::built[i], &array[i]);
        EXPECT_EQ(array[i].zeroed, 0);
    }
    // The array is taken down by hand: destructors first, last element to first, then the block
    // goes back to the pool it came from.
    for (int i = 2; i >= 0; --i)
        array[i].~OrderProbe();
    GetGlobalEnginePool()->Free(array);

    FullPool full;
    EXPECT_EQ(PoolNewArray<OrderProbe>(&full, 1), nullptr);
    EXPECT_EQ(PoolNewArray<OrderProbe>(GetGlobalEnginePool(), 0), nullptr);

    const uint64_t before = EngineUsed();
    // Without this clear the three entries of the first array would remain, the next order would
    // be 3, and throwAt = 2 would never match.
    OrderProbe::built.clear();
    OrderProbe::destroyed.clear();
    OrderProbe::throwAt = 2;
    EXPECT_THROW(PoolNewArray<OrderProbe>(GetGlobalEnginePool(), 4), std::runtime_error);
    ASSERT_EQ(OrderProbe::destroyed.size(), 2u); // the two built, last first
    EXPECT_EQ(OrderProbe::destroyed[0], OrderProbe::built[1]);
    EXPECT_EQ(OrderProbe::destroyed[1], OrderProbe::built[0]);
    EXPECT_EQ(EngineUsed(), before);
    // throwAt is static and outlives the test, so it is switched off again for later users of the
    // probe.
    OrderProbe::throwAt = -1;
}

// A voice copy is an object of the same class that runs the group module's
// target chains and shared output but owns none of it.
TEST_F(ModuleSlotTest, AVoiceCopyOwnsNothingOfItsGroupModule)
{
    using Source = BExtModWithTargets<3>;
    BModuleSlot slot;
    slot.Create<Source>();
    auto* group = static_cast<Source*>(slot.object);
    ASSERT_NE(group, nullptr);
    ASSERT_NE(slot.clone, nullptr);
    const float table[128] = {};
    modulation_test::InstallChain(group->targets[0], table);
    modulation_test::InstallChain(group->targets[2]);
    ASSERT_EQ(group->SetSharedOutput(true), 0);
    group->targets[1].amount = 0.25f;
    group->current = 0.5f;
    group->serial = 9;

    alignas(64) uint8_t block[sizeof(Source) + 64];
    // The fill pattern exposes a field the clone leaves unwritten, which could pass for a valid
    // zero or null in cleared memory.
    std::memset(block, 0xA5, sizeof block);
    BSoundObj* copy = slot.clone(*group, block);
    auto* typed = dynamic_cast<Source*>(copy);
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->prototype, group);
    EXPECT_EQ(typed->serial, 9);
    EXPECT_EQ(typed->current, 0.5f);
    EXPECT_EQ(typed->targets[1].amount, 0.25f);
    // The pointers themselves are compared: the copy must use the group's nodes, not equal
    // duplicates.
    EXPECT_EQ(typed->targets[0].chain.nodes[BContModTargetChain::kHeadNode],
              group->targets[0].chain.nodes[BContModTargetChain::kHeadNode]);
    EXPECT_EQ(typed->targets[0].chain.GetBlock(0), group->targets[0].chain.GetBlock(0));
    EXPECT_EQ(typed->sharedBuffer, group->sharedBuffer);
    // The copy reaches the group's buffer through sharedBuffer while its own outputBuffer stays
    // empty, so it has no output memory to free.
    EXPECT_FALSE(typed->outputBuffer.IsAllocated());

    // Even a destructor run on the copy leaves the group module whole.
    const int shapesBefore = modulation_test::TableShapeNode::destroyed;
    const uint64_t used = EngineUsed();
    // The destructor is called directly because the copy lives in the local array, which must not
    // be handed to delete.
    copy->~BSoundObj();
    EXPECT_EQ(modulation_test::TableShapeNode::destroyed, shapesBefore);
    EXPECT_EQ(EngineUsed(), used);
    EXPECT_NE(group->targets[0].chain.nodes[BContModTargetChain::kHeadNode], nullptr);
    EXPECT_TRUE(group->outputBuffer.IsAllocated());
}

// Reordering a chain moves each object with its clone function, so a voice
// copy of a reordered slot is still made by the object's own class.
TEST_F(ModuleSlotTest, APermutationMovesEachObjectWithItsCloneAndRefusesRepeats)
{
    // Slot 1 stays empty, so the permutation has to move an empty slot as well.
    BModuleSlot slots[3];
    slots[0].Create<SlotProbe>(GetGlobalEnginePool(), 5);
    slots[2].Create<BExtModWithTargets<1>>();
    slots[2].keep = 1;
    BSoundObj* objects[3] = {slots[0].object, slots[1].object, slots[2].object};

    // Index 2 appears twice and 1 is missing. Carrying this out would put one object into two
    // slots and lose slot 1, so it is refused with the slots unchanged.
    const int16_t repeated[3] = {2, 2, 0};
    EXPECT_FALSE(BModuleSlot::Permute(slots, repeated, 3));
    EXPECT_EQ(slots[0].object, objects[0]);

    // Entry i names the old slot that moves to place i: old 2 goes to 0, old 0 to 1, and the empty
    // old 1 to 2.
    const int16_t rotation[3] = {2, 0, 1};
    ASSERT_TRUE(BModuleSlot::Permute(slots, rotation, 3));
    EXPECT_EQ(slots[0].object, objects[2]);
    EXPECT_EQ(slots[0].keep, 1);
    EXPECT_EQ(slots[1].object, objects[0]);
    EXPECT_EQ(slots[1].size, static_cast<int32_t>(sizeof(SlotProbe)));
    EXPECT_EQ(slots[2].object, nullptr);

    // Both clones use this block in turn, so it has to hold the larger class; the sum of both
    // sizes covers either.
    alignas(64) uint8_t block[sizeof(BExtModWithTargets<1>) + sizeof(SlotProbe) + 64];
    EXPECT_NE(dynamic_cast<BExtModWithTargets<1>*>(slots[0].clone(*slots[0].object, block)), nullptr);
    auto* probe = dynamic_cast<SlotProbe*>(slots[1].clone(*slots[1].object, block));
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->value, 5);
}

} // namespace

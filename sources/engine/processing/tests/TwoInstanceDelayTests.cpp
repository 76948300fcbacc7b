// The delay's two instances in an instrument's chain: only the one that
// renders holds the 262144-frame line, and the copy gives it the delay of the
// one that receives the values.

#include "engine/effects/delays/BEffectDelay.h"
#include "engine/parblocks/BParFX.h"
#include "engine/patch/BInsertBus.h"
#include "engine/patch/BProgram.h"
#include "engine/processing/tests/HostedGroupTest.h"
#include "memory/SampleMemory.h"

#include <gtest/gtest.h>

namespace two_instance_delay {

using TwoInstanceDelayPair = engine_test::HostedGroupTest;

TEST_F(TwoInstanceDelayPair, OnlyTheRenderingInstanceHoldsALineAndTheCopyGivesItTheDelay)
{
    ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(44100.0f));
    BInsertBus& bus = program_->GetMainBus();
    BParFX* block = bus.effects.ResetSlot(0);
    ASSERT_NE(block, nullptr);
    block->effectType = BParFX::kDelay;
    block->outputLevel = 1.0f;
    block->delay.values[BParFXDelay::Time] = 0.25f;
    const uint64_t before = GetGlobalEnginePool()->GetUsedBytes();
    program_->RecreateEffectInChain(false, false, true, -1, false);
    auto* first = dynamic_cast<BEffectDelay*>(bus.effectInstances[0].object);
    auto* second = dynamic_cast<BEffectDelay*>(bus.pendingEffectInstances[0].object);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(first->HoldsLine());
    EXPECT_TRUE(second->HoldsLine());
    // One line for every channel a bus may have, not two.
    const uint64_t line = uint64_t(BEffectDelay::kLineLength) * BEffectBase::kMaxChannels * sizeof(float);
    EXPECT_LT(GetGlobalEnginePool()->GetUsedBytes() - before, 2 * line);
    EXPECT_EQ(second->Distance(), first->Distance());

    // The rendering instance moves on; a new time reaches it as a distance.
    Render(1000, 441);
    block->delay.values[BParFXDelay::Time] = 0.5f;
    program_->RecreateEffectInChain(false, false, true, -1, false);
    Render(441, 441);
    EXPECT_NE(first->Distance(), 0);
    EXPECT_EQ(second->Distance(), first->Distance());
}

} // namespace two_instance_delay

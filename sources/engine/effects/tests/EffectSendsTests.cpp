// The Send Levels effect as its slot makes and fills it: created for type 12,
// the levels taken as target and current, the bypass but no output level, and
// the copies a voice or a second instance keep.

#include "engine/core/tests/EngineTestSupport.h"
#include "engine/effects/BEffectCreation.h"
#include "engine/effects/BEffectSends.h"
#include "engine/parblocks/BParFX.h"
#include "engine/patch/BModuleSlot.h"

#include <gtest/gtest.h>

namespace effect_sends_tests {

using EffectSendsTest = EngineTest;

TEST_F(EffectSendsTest, ASendLevelsBlockFillsTargetAndCurrentAndOnlyTheBypass)
{
    BParFX block;
    block.SetDefaults();
    block.effectType = BParFX::kSendLevels;
    // The reset block: every level at 1.
    for (float value : block.sendLevels.values)
        EXPECT_EQ(value, 1.0f);
    EXPECT_EQ(block.sendLevels.revision, 81);
    for (int32_t i = 0; i < BEffectSends::kLevelCount; ++i)
        block.sendLevels.values[i] = 0.01f * float(i);
    block.bypassed = true;
    block.outputLevel = 0.25f;

    BModuleSlot slot;
    CreateBusEffect(slot, block);
    auto* sends = dynamic_cast<BEffectSends*>(slot.object);
    ASSERT_NE(sends, nullptr);
    block.ApplyToEffect(nullptr, *sends);
    EXPECT_EQ(sends->disabled, 1);
    EXPECT_EQ(sends->outputLevelTarget, 1.0f);
    EXPECT_EQ(sends->parametersChanged, 1);
    for (int32_t i = 0; i < BEffectSends::kLevelCount; ++i) {
        EXPECT_EQ(sends->target[i], 0.01f * float(i));
        EXPECT_EQ(sends->current[i], 0.01f * float(i));
    }
    EXPECT_EQ(BEffectSends::SideChainLevel(BEffectSends::kInsertChainDestination),
              BParFXSendLevels::kSideChainProgram);
}

TEST_F(EffectSendsTest, CopiesGlideWhileSoundingAndResetsLandOnTheTargets)
{
    BEffectSends source, copy;
    source.target[3] = 0.8f;
    copy.current[3] = 0.2f;

    // A sounding copy keeps its level and glides from there.
    copy.SetInputActive(true);
    source.parametersChanged = 1;
    copy.CopyState(source);
    EXPECT_EQ(copy.target[3], 0.8f);
    EXPECT_EQ(copy.current[3], 0.2f);
    EXPECT_EQ(source.parametersChanged, 0);

    // An idle one takes a changed level at once.
    copy.SetInputActive(false);
    source.target[3] = 0.6f;
    source.parametersChanged = 1;
    copy.CopyState(source);
    EXPECT_EQ(copy.current[3], 0.6f);

    copy.target[5] = 0.4f;
    copy.ResetSmoothing();
    EXPECT_EQ(copy.current[5], 0.4f);
    copy.target[6] = 0.3f;
    copy.modulation[6].initialised = true;
    copy.Reset();
    EXPECT_EQ(copy.current[6], 0.3f);
    EXPECT_FALSE(copy.modulation[6].initialised);
}

} // namespace effect_sends_tests

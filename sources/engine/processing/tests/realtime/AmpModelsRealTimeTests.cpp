// Voices playing through a group's amplifier model, with knobs and switches
// turned (so the models redesign and crossfade their networks in the render),
// mono mode flipped and channel counts set between buffers, reach neither the
// heap nor a lock in the host's render.

#include "AllocationCounter.h"
#include "LockCounter.h"
#include "EngineTestSupport.h"
#include "ab/InterfaceBase.h"
#include "engine/effects/ampmodels/BEffectBounder.h"
#include "engine/effects/ampmodels/BEffectChimer.h"
#include "engine/effects/ampmodels/BEffectCrateon.h"
#include "engine/effects/ampmodels/BEffectEmberline.h"
#include "engine/effects/ampmodels/BEffectMako62.h"
#include "engine/parblocks/BParFX.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/processing/tests/realtime/HostedOneGroupEngine.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace amp_models_real_time_tests {

using hosted_engine_test::HostedGroupRig;
using hosted_engine_test::RealTimeCounts;

// The rig's group with a `Unit` of `type` in insert slot 0, the host open
// and one buffer rendered.
template <class Unit>
void OpenWithAmp(HostedGroupRig& rig, int32_t type, Unit*& amp)
{
    // Fills in `amp` only at the end, so it stays null if an earlier step fails; callers wrap the
    // call in ASSERT_NO_FATAL_FAILURE to stop before using it. The pointer is borrowed from the
    // group's effect instance and is used only while the rig lives.
    ASSERT_NO_FATAL_FAILURE(rig.Make());
    BGroup& group = *rig.program->GetGroup(0);
    BParFX* block = group.insertEffects.ResetSlot(0);
    ASSERT_NE(block, nullptr);
    block->effectType = type;
    block->outputLevel = 1.0f;
    // Must follow the type and level set above and precede the read of effectInstances, which
    // holds the object for this block.
    group.RebuildModulation(true, true, false, true);
    // The cast also checks that the block's type produced the expected class; another class gives
    // null and ends the setup.
    amp = dynamic_cast<Unit*>(group.effectInstances[0].object);
    ASSERT_NE(amp, nullptr);
    ASSERT_TRUE(rig.host.open());
    // This first buffer is rendered before any counting starts, so work done once at the start
    // stays out of the counts.
    ASSERT_TRUE(rig.host.renderBuffer(256));
}

using BounderRealTime = EngineTest;
using ChimerRealTime = EngineTest;
using CrateonRealTime = EngineTest;
using EmberlineRealTime = EngineTest;
using Mako62RealTime = EngineTest;

// The boost switch rebuilds the PreAmp pot's network while it glides.
TEST_F(BounderRealTime, ItPlaysAndTakesKnobsWithoutHeapOrLock)
{
    HostedGroupRig rig;
    BEffectBounder* bounder = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenWithAmp(rig, BParFX::kBounder, bounder));
    // With b running from 0 to 29, each pairing of the switch (b % 2), the last flag (b % 3) and
    // the knob step (b % 5) comes up once, as 2 * 3 * 5 = 30.
    const RealTimeCounts counts = hosted_engine_test::RenderCounted(rig.host, 30, [&](uint32_t b) {
        hosted_engine_test::StrikeAndRelease(rig.host, b);
        // Steps through 0, 0.25, 0.5, 0.75 and 1, then jumps back to 0. At b = 3 the knobs get
        // 0.75 and the mirrored ones 0.25, so neighbours move in opposite directions.
        const float knob = float(b % 5) * 0.25f;
        bounder->SetParameters({b % 2 == 0, 1.0f - knob, knob, knob, knob, 1.0f - knob, knob}, b % 3 == 0);
        // Goes from 1 channel at b = 0 to 16 at b = 15 and drops back to 1 at b = 16, so the count
        // changes before each buffer.
        bounder->SetChannelCount(int32_t(1 + b % 16));
    });
    EXPECT_EQ(counts.allocations, 0u);
    EXPECT_EQ(counts.locks, 0u);
}

TEST_F(ChimerRealTime, ItPlaysAndTakesKnobsWithoutHeapOrLock)
{
    HostedGroupRig rig;
    BEffectChimer* chimer = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenWithAmp(rig, BParFX::kChimer, chimer));
    const RealTimeCounts counts = hosted_engine_test::RenderCounted(rig.host, 30, [&](uint32_t b) {
        hosted_engine_test::StrikeAndRelease(rig.host, b);
        const float knob = float(b % 5) * 0.25f;
        // Both switches are passed beside the knob values here, not inside them; they are on
        // together when b is a multiple of 6.
        chimer->ApplyParameters({knob, 1.0f - knob, knob, knob}, b % 2 == 0, b % 3 == 0);
        chimer->SetChannelCount(int32_t(1 + b % 16));
    });
    EXPECT_EQ(counts.allocations, 0u);
    EXPECT_EQ(counts.locks, 0u);
}

TEST_F(CrateonRealTime, ItPlaysAndTakesKnobsWithoutHeapOrLock)
{
    HostedGroupRig rig;
    BEffectCrateon* crateon = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenWithAmp(rig, BParFX::kCrateon, crateon));
    const RealTimeCounts counts = hosted_engine_test::RenderCounted(rig.host, 30, [&](uint32_t b) {
        hosted_engine_test::StrikeAndRelease(rig.host, b);
        const float knob = float(b % 5) * 0.25f;
        // No b % 2 switch here, so the settings repeat after 15 steps, while the channel count
        // differs: b = 0 has 1 channel and b = 15 has 16.
        crateon->SetParameters({knob, 1.0f - knob, knob, knob, knob, knob, knob}, b % 3 == 0);
        crateon->SetChannelCount(int32_t(1 + b % 16));
    });
    EXPECT_EQ(counts.allocations, 0u);
    EXPECT_EQ(counts.locks, 0u);
}

TEST_F(EmberlineRealTime, ItPlaysAndTakesKnobsWithoutHeapOrLock)
{
    HostedGroupRig rig;
    BEffectEmberline* amp = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenWithAmp(rig, BParFX::kEmberline, amp));
    // Ten steps more than the other amplifiers get: b = 39 ends on knob 1 with 8 channels, after
    // two full passes over 1 to 16.
    const RealTimeCounts counts = hosted_engine_test::RenderCounted(rig.host, 40, [&](uint32_t b) {
        hosted_engine_test::StrikeAndRelease(rig.host, b);
        const float knob = float(b % 5) * 0.25f;
        amp->SetParameters({knob, 1.0f - knob, knob, knob, 1.0f - knob, knob, 1.0f - knob, knob, b % 2 == 0},
            b % 3 == 0);
        amp->SetChannelCount(int32_t(1 + b % 16));
    });
    EXPECT_EQ(counts.allocations, 0u);
    EXPECT_EQ(counts.locks, 0u);
}

TEST_F(Mako62RealTime, ItPlaysAndTakesKnobsWithoutHeapOrLock)
{
    HostedGroupRig rig;
    BEffectMako62* amp = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenWithAmp(rig, BParFX::kMako62, amp));
    const RealTimeCounts counts = hosted_engine_test::RenderCounted(rig.host, 30, [&](uint32_t b) {
        hosted_engine_test::StrikeAndRelease(rig.host, b);
        const float knob = float(b % 5) * 0.25f;
        // Four switches with periods 2, 3, 4 and 5 are all on at b = 0; at b = 12 the first three
        // are on and the fourth off. The fourth shares its period with the knob, so it is on only
        // when the knob is at 0.
        amp->SetParameters({b % 2 == 0, b % 3 == 0, b % 4 == 0, b % 5 == 0},
            {knob, 1.0f - knob, knob, knob, 1.0f - knob, knob, knob, 1.0f - knob}, b % 7 == 0);
        amp->SetChannelCount(int32_t(1 + b % 16));
    });
    // EXPECT rather than ASSERT, so a heap failure still lets the lock count be reported.
    EXPECT_EQ(counts.allocations, 0u);
    EXPECT_EQ(counts.locks, 0u);
}

} // namespace amp_models_real_time_tests

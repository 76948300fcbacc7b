// Voices playing through a group's Mako62, with knobs turned (so its
// networks are redesigned and crossfaded in the render), the channel and
// voicing switches flipped and channel counts set between buffers, reach
// neither the heap nor a lock in the host's render.

#include "AllocationCounter.h"
#include "LockCounter.h"
#include "EngineTestSupport.h"
#include "ab/InterfaceBase.h"
#include "engine/effects/ampmodels/BEffectMako62.h"
#include "engine/parblocks/BParFX.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/processing/tests/realtime/HostedOneGroupEngine.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace mako62_real_time_tests {

using Mako62RealTime = EngineTest;

TEST_F(Mako62RealTime, ItPlaysAndTakesKnobsWithoutHeapOrLock)
{
    hosted_engine_test::HostedGroupRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.Make());
    OV::AB::InterfaceBase& host = rig.host;
    BGroup& group = *rig.program->GetGroup(0);
    BParFX* block = group.insertEffects.ResetSlot(0);
    ASSERT_NE(block, nullptr);
    block->effectType = BParFX::kMako62;
    block->outputLevel = 1.0f;
    group.RebuildModulation(true, true, false, true);
    auto* amp = dynamic_cast<BEffectMako62*>(group.effectInstances[0].object);
    ASSERT_NE(amp, nullptr);
    ASSERT_TRUE(host.open());
    ASSERT_TRUE(host.renderBuffer(256));

    const hosted_engine_test::RealTimeCounts counts = hosted_engine_test::RenderCounted(host, 30, [&](uint32_t b) {
        hosted_engine_test::StrikeAndRelease(host, b);
        const float knob = float(b % 5) * 0.25f;
        amp->SetParameters({b % 2 == 0, b % 3 == 0, b % 4 == 0, b % 5 == 0},
            {knob, 1.0f - knob, knob, knob, 1.0f - knob, knob, knob, 1.0f - knob}, b % 7 == 0);
        amp->SetChannelCount(int32_t(1 + b % 16));
    });
    EXPECT_EQ(counts.allocations, 0u);
    EXPECT_EQ(counts.locks, 0u);
}

} // namespace mako62_real_time_tests

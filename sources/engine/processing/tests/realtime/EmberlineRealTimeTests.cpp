// Voices playing through a group's Emberline, its tone knobs turned (so the
// render redesigns its fourth-order filters on the control grid), its
// channel switch thrown and its channel count set between buffers, reach
// neither the heap nor a lock in the host's render.

#include "AllocationCounter.h"
#include "LockCounter.h"
#include "EngineTestSupport.h"
#include "ab/InterfaceBase.h"
#include "engine/effects/ampmodels/BEffectEmberline.h"
#include "engine/parblocks/BParFX.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/processing/tests/realtime/HostedOneGroupEngine.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace emberline_real_time_tests {

using EmberlineRealTime = EngineTest;

TEST_F(EmberlineRealTime, ItPlaysAndTakesKnobsWithoutHeapOrLock)
{
    hosted_engine_test::HostedGroupRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.Make());
    OV::AB::InterfaceBase& host = rig.host;
    BGroup& group = *rig.program->GetGroup(0);
    BParFX* block = group.insertEffects.ResetSlot(0);
    ASSERT_NE(block, nullptr);
    block->effectType = BParFX::kEmberline;
    block->outputLevel = 1.0f;
    group.RebuildModulation(true, true, false, true);
    auto* amp = dynamic_cast<BEffectEmberline*>(group.effectInstances[0].object);
    ASSERT_NE(amp, nullptr);
    ASSERT_TRUE(host.open());
    ASSERT_TRUE(host.renderBuffer(256));

    const hosted_engine_test::RealTimeCounts counts = hosted_engine_test::RenderCounted(host, 40, [&](uint32_t b) {
        hosted_engine_test::StrikeAndRelease(host, b);
        const float knob = float(b % 5) * 0.25f;
        amp->SetParameters({knob, 1.0f - knob, knob, knob, 1.0f - knob, knob, 1.0f - knob, knob, b % 2 == 0},
            b % 3 == 0);
        amp->SetChannelCount(int32_t(1 + b % 16));
    });
    EXPECT_EQ(counts.allocations, 0u);
    EXPECT_EQ(counts.locks, 0u);
}

} // namespace emberline_real_time_tests

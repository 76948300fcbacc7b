// Voices playing through a group's Crateon amplifier, with knobs turned,
// mono mode switched and channel counts set between buffers, reach neither
// the heap nor a lock in the host's render.

#include "AllocationCounter.h"
#include "LockCounter.h"
#include "EngineTestSupport.h"
#include "ab/InterfaceBase.h"
#include "engine/effects/ampmodels/BEffectCrateon.h"
#include "engine/parblocks/BParFX.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/processing/tests/realtime/HostedOneGroupEngine.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace crateon_real_time_tests {

using CrateonRealTime = EngineTest;

TEST_F(CrateonRealTime, ItPlaysAndTakesKnobsWithoutHeapOrLock)
{
    hosted_engine_test::HostedGroupRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.Make());
    OV::AB::InterfaceBase& host = rig.host;
    BGroup& group = *rig.program->GetGroup(0);
    BParFX* block = group.insertEffects.ResetSlot(0);
    ASSERT_NE(block, nullptr);
    block->effectType = BParFX::kCrateon;
    block->outputLevel = 1.0f;
    group.RebuildModulation(true, true, false, true);
    auto* crateon = dynamic_cast<BEffectCrateon*>(group.effectInstances[0].object);
    ASSERT_NE(crateon, nullptr);
    ASSERT_TRUE(host.open());
    ASSERT_TRUE(host.renderBuffer(256));

    const hosted_engine_test::RealTimeCounts counts = hosted_engine_test::RenderCounted(host, 30, [&](uint32_t b) {
        hosted_engine_test::StrikeAndRelease(host, b);
        const float knob = float(b % 5) * 0.25f;
        crateon->SetParameters({knob, 1.0f - knob, knob, knob, knob, knob, knob}, b % 3 == 0);
        crateon->SetChannelCount(int32_t(1 + b % 16));
    });
    EXPECT_EQ(counts.allocations, 0u);
    EXPECT_EQ(counts.locks, 0u);
}

} // namespace crateon_real_time_tests

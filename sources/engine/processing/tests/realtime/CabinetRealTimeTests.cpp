// Voices playing through a group's speaker cabinet, with its knobs turned,
// its type switched (fade, switch, silence, fade-in) and the channel count
// set between buffers, reach neither the heap nor a lock in the host's render.

#include "AllocationCounter.h"
#include "LockCounter.h"
#include "EngineTestSupport.h"
#include "ab/InterfaceBase.h"
#include "engine/effects/rotary/BEffectCabinet.h"
#include "engine/parblocks/BParFX.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/processing/tests/realtime/HostedOneGroupEngine.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace cabinet_real_time_tests {

using CabinetRealTime = EngineTest;

TEST_F(CabinetRealTime, TheCabinetPlaysSwitchesAndTakesKnobsWithoutHeapOrLock)
{
    hosted_engine_test::HostedGroupRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.Make());
    OV::AB::InterfaceBase& host = rig.host;
    BGroup& group = *rig.program->GetGroup(0);
    BParFX* block = group.insertEffects.ResetSlot(0);
    ASSERT_NE(block, nullptr);
    block->effectType = BParFX::kCabinet;
    block->outputLevel = 1.0f;
    group.RebuildModulation(true, true, false, true);
    auto* cabinet = dynamic_cast<BEffectCabinet*>(group.effectInstances[0].object);
    ASSERT_NE(cabinet, nullptr);
    ASSERT_TRUE(host.open());
    ASSERT_TRUE(host.renderBuffer(256));

    const hosted_engine_test::RealTimeCounts counts = hosted_engine_test::RenderCounted(host, 40, [&](uint32_t b) {
        hosted_engine_test::StrikeAndRelease(host, b);
        const float knob = float(b % 5) * 0.25f;
        cabinet->SetParameters({b % 7 == 0 ? knob : 0.5f, knob, 1.0f - knob, knob, int32_t(b / 6) % 11});
        cabinet->SetChannelCount(int32_t(1 + b % 16));
    });
    EXPECT_EQ(counts.allocations, 0u);
    EXPECT_EQ(counts.locks, 0u);
}

} // namespace cabinet_real_time_tests

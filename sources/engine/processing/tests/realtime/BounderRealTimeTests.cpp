// Voices playing through a group's Bounder amplifier, with every knob and
// the boost switch turned (so the PreAmp pot's network is rebuilt while it
// glides), mono mode flipped and channel counts set between buffers, reach
// neither the heap nor a lock in the host's render.

#include "AllocationCounter.h"
#include "LockCounter.h"
#include "EngineTestSupport.h"
#include "ab/InterfaceBase.h"
#include "ab/MidiEvent.h"
#include "engine/core/BInstrument.h"
#include "engine/effects/ampmodels/BEffectBounder.h"
#include "engine/parblocks/BParFX.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/processing/tests/SampleSignals.h"
#include "engine/processing/tests/realtime/HostedOneGroupEngine.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace bounder_real_time_tests {

using BounderRealTime = EngineTest;

TEST_F(BounderRealTime, ItPlaysAndTakesKnobsWithoutHeapOrLock)
{
    hosted_engine_test::HostedGroupRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.Make());
    OV::AB::InterfaceBase& host = rig.host;
    BProgram* program = rig.program;
    BGroup& group = *program->GetGroup(0);
    BParFX* block = group.insertEffects.ResetSlot(0);
    ASSERT_NE(block, nullptr);
    block->effectType = BParFX::kBounder;
    block->outputLevel = 1.0f;
    group.RebuildModulation(true, true, false, true);
    auto* bounder = dynamic_cast<BEffectBounder*>(group.effectInstances[0].object);
    ASSERT_NE(bounder, nullptr);
    ASSERT_TRUE(host.open());
    ASSERT_TRUE(host.renderBuffer(256));

    const hosted_engine_test::RealTimeCounts counts = hosted_engine_test::RenderCounted(host, 30, [&](uint32_t b) {
        hosted_engine_test::StrikeAndRelease(host, b);
        const float knob = float(b % 5) * 0.25f;
        bounder->SetParameters({b % 2 == 0, 1.0f - knob, knob, knob, knob, 1.0f - knob, knob}, b % 3 == 0);
        bounder->SetChannelCount(int32_t(1 + b % 16));
    });
    EXPECT_EQ(counts.allocations, 0u);
    EXPECT_EQ(counts.locks, 0u);
}

} // namespace bounder_real_time_tests

// Voices playing through a group's Lynxa and Gnarlix pedals, with knobs
// turned and channel counts set between buffers, reach neither the heap nor
// a lock in the host's render.

#include "AllocationCounter.h"
#include "LockCounter.h"
#include "EngineTestSupport.h"
#include "ab/InterfaceBase.h"
#include "ab/MidiEvent.h"
#include "engine/core/BInstrument.h"
#include "engine/effects/ampmodels/BEffectGnarlix.h"
#include "engine/effects/ampmodels/BEffectLynxa.h"
#include "engine/parblocks/BParFX.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/processing/tests/SampleSignals.h"
#include "engine/processing/tests/realtime/HostedOneGroupEngine.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace pedal_real_time_tests {

using PedalRealTime = EngineTest;

// Puts the two pedals into a group's first two insert slots and renders 30 rounds while their
// settings change, counting allocations and locks. Rebuilding the modulation gives the group its
// effect instances, and the test then turns knobs directly on those objects. Setup and a first
// buffer stay outside the counted rounds.
TEST_F(PedalRealTime, PedalsPlayAndTakeKnobsWithoutHeapOrLock)
{
    hosted_engine_test::HostedGroupRig rig;
    // A fatal assertion inside Make returns only from Make, so the wrapper is needed to end this
    // test too.
    ASSERT_NO_FATAL_FAILURE(rig.Make());
    OV::AB::InterfaceBase& host = rig.host;
    BProgram* program = rig.program;
    BGroup& group = *program->GetGroup(0);
    const int32_t types[] = {BParFX::kLynxa, BParFX::kGnarlix};
    int32_t slot = 0;
    for (const int32_t type : types) {
        BParFX* block = group.insertEffects.ResetSlot(slot++);
        ASSERT_NE(block, nullptr);
        block->effectType = type;
        block->outputLevel = 1.0f;
    }
    group.RebuildModulation(true, true, false, true);
    // These are borrowed pointers to the group's own instances, so they must be fetched after the
    // rebuild. The cast gives null if a slot holds another type.
    auto* lynxa = dynamic_cast<BEffectLynxa*>(group.effectInstances[0].object);
    auto* gnarlix = dynamic_cast<BEffectGnarlix*>(group.effectInstances[1].object);
    ASSERT_NE(lynxa, nullptr);
    ASSERT_NE(gnarlix, nullptr);
    ASSERT_TRUE(host.open());
    ASSERT_TRUE(host.renderBuffer(256));

    const hosted_engine_test::RealTimeCounts counts = hosted_engine_test::RenderCounted(host, 30, [&](uint32_t b) {
        hosted_engine_test::StrikeAndRelease(host, b);
        // The knob steps through 0, 0.25, 0.5, 0.75 and 1. Its cycle of five shares no factor with
        // the flag cycles of three and four, so each pedal meets every pairing of knob and flag
        // within 30 rounds.
        const float knob = float(b % 5) * 0.25f;
        lynxa->SetParameters({knob, 1.0f - knob, knob, knob, knob, knob, knob}, b % 3 == 0);
        gnarlix->SetParameters({1.0f - knob, knob, knob, knob, knob, knob}, b % 4 == 0);
        // The count runs from 1 to 16, then falls back to 1 in round 16, so growing and shrinking
        // are both covered.
        lynxa->SetChannelCount(int32_t(1 + b % 16));
    });
    EXPECT_EQ(counts.allocations, 0u);
    EXPECT_EQ(counts.locks, 0u);
}

} // namespace pedal_real_time_tests

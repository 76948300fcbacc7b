// Voices playing through a group's Grindle overdrive, Howlo wah and speaker
// cabinet, with their
// knobs turned, the wah's pedal buffer attached, the cabinet's type switched
// (fade, switch, silence, fade-in) and the channel count set between
// buffers, reach neither the heap nor a lock in the host's render.

#include "AllocationCounter.h"
#include "LockCounter.h"
#include "EngineTestSupport.h"
#include "ab/InterfaceBase.h"
#include "engine/effects/ampmodels/BEffectHowlo.h"
#include "engine/effects/curves/BEffectGrindle.h"
#include "engine/effects/rotary/BEffectCabinet.h"
#include "engine/parblocks/BParFX.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/processing/tests/realtime/HostedOneGroupEngine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>

namespace guitar_effects_real_time_tests {

using GuitarEffectsRealTime = EngineTest;

// Three insert effects play in one group while the callback given to RenderCounted changes the
// group's own instances ahead of each of 40 renders. Notes are struck and released all along, so
// voices start while the settings move. The values follow the buffer number with different
// periods, which mixes knobs, switches and channel counts in a repeatable way. Heap use by the
// setters counts too, since the allocation scope spans the callbacks, whereas locks count only
// inside the renders.
TEST_F(GuitarEffectsRealTime, TheOverdriveWahAndCabinetPlaySwitchAndTakeKnobsWithoutHeapOrLock)
{
    hosted_engine_test::HostedGroupRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.Make());
    OV::AB::InterfaceBase& host = rig.host;
    BGroup& group = *rig.program->GetGroup(0);
    int32_t slot = 0;
    for (const int32_t type : {BParFX::kHowlo, BParFX::kCabinet, BParFX::kGrindle}) {
        BParFX* block = group.insertEffects.ResetSlot(slot++);
        ASSERT_NE(block, nullptr);
        block->effectType = type;
        block->outputLevel = 1.0f;
    }
    group.RebuildModulation(true, true, false, true);
    // The casts confirm that each slot holds the expected effect, in the order of the type list:
    // slot 0 wah, slot 1 cabinet, slot 2 overdrive.
    auto* howlo = dynamic_cast<BEffectHowlo*>(group.effectInstances[0].object);
    auto* cabinet = dynamic_cast<BEffectCabinet*>(group.effectInstances[1].object);
    ASSERT_NE(howlo, nullptr);
    auto* grindle = dynamic_cast<BEffectGrindle*>(group.effectInstances[2].object);
    ASSERT_NE(cabinet, nullptr);
    ASSERT_NE(grindle, nullptr);
    // One value per control block of a full process run. Static storage outlives the rig, so an
    // attached pointer is still valid while the effects are torn down.
    static float pedalValues[BEffectBase::kProcessFrames / BEffectBase::kControlBlock] = {};
    ASSERT_TRUE(host.open());
    ASSERT_TRUE(host.renderBuffer(256));

    const hosted_engine_test::RealTimeCounts counts = hosted_engine_test::RenderCounted(host, 40, [&](uint32_t b) {
        hosted_engine_test::StrikeAndRelease(host, b);
        const float knob = float(b % 5) * 0.25f;
        for (size_t i = 0; i < std::size(pedalValues); ++i)
            pedalValues[i] = float((b * 7 + i) % 11) * 0.1f;
        // Attached for five buffers, then detached for five; the last one, b = 39, leaves it
        // detached.
        howlo->AttachPedalBuffer(b % 10 < 5 ? pedalValues : nullptr);
        howlo->SetParameters(knob, b % 3 == 0);
        // Counts run from 1 to 16: b = 15 gives 16 and b = 16 starts again at 1.
        howlo->SetChannelCount(int32_t(1 + b % 16));
        // The type moves on every sixth buffer, from 0 up to 39 / 6 = 6, which leaves renders
        // between two switches for the fades to run in.
        cabinet->SetParameters({b % 7 == 0 ? knob : 0.5f, knob, 1.0f - knob, knob, int32_t(b / 6) % 11});
        grindle->ApplyTransfer({knob, 1.0f - knob, knob, knob, knob, b % 2 == 0 ? 255 : 3});
        grindle->SetChannelCount(int32_t(1 + b % 16));
        cabinet->SetChannelCount(int32_t(1 + b % 16));
    });
    EXPECT_EQ(counts.allocations, 0u);
    EXPECT_EQ(counts.locks, 0u);
}

} // namespace guitar_effects_real_time_tests

// A group LFO on the surround panner, the distortion, the lo-fi, the
// saturation and the overdrive of a group's insert chain: voices that start
// and play through them with their rows connected reach neither the heap
// nor a lock.

#include "AllocationCounter.h"
#include "LockCounter.h"
#include "EngineTestSupport.h"
#include "ab/InterfaceBase.h"
#include "engine/parblocks/BParFX.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/processing/tests/realtime/HostedOneGroupEngine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

namespace effect_modulation_rows_real_time {

using EffectModulationRowsRealTime = EngineTest;

// Connects one LFO to five effects in a group's insert chain, each through its own assignment,
// then plays notes through them for 30 counted buffers. The loop fills block and assignment
// together, and one rebuild afterwards turns them into live instances.
TEST_F(EffectModulationRowsRealTime, RowsReachTheEffectsWithoutHeapOrLock)
{
    hosted_engine_test::HostedGroupRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.Make());
    BGroup& group = *rig.program->GetGroup(0);
    // Each effect with the target its row drives.
    const std::pair<int32_t, int32_t> effects[] = {
        {BParFX::kDistortion, 58}, {BParFX::kLoFi, 93}, {BParFX::kShaper, 89},
        {BParFX::kGrindle, 66},    {BParFX::kSurroundPanner, 99},
    };
    // The modulator's slot 0 is separate from the effect slots; the same number in both chains
    // does not tie them together.
    BParInternalMod* lfo = group.internalModulators.ResetSlot(0);
    ASSERT_NE(lfo, nullptr);
    lfo->modulatorKind = BParInternalMod::kLFO;
    lfo->lfo.waveform = BParLFO::kSine;
    lfo->lfo.values[BParLFO::Freq] = 7.0f;
    int32_t slot = 0;
    for (const auto& [type, target] : effects) {
        BParFX* block = group.insertEffects.ResetSlot(slot);
        ASSERT_NE(block, nullptr);
        block->effectType = type;
        block->outputLevel = 1.0f;
        if (type == BParFX::kSurroundPanner) {
            BParFXSurroundPanner& p = block->surroundPanner;
            // The defaults come first, since set later they could undo the presets and options
            // below.
            p.SetDefaults();
            BParFXSurroundPanner::LoadSpeakerPreset(p.speakers, p.speakerCount, 2);
            BParFXSurroundPanner::LoadSpeakerPreset(p.points, p.pointCount, 1);
            p.layoutNumber = 2;
            p.option604 = 2;
            p.option598 = true;
            p.option599 = true;
        }
        lfo->assignments[slot].targetKind = target;
        // The qualifier names the effect slot the row is meant for. The lo-fi is second in the
        // list, so its assignment 1 has target 93 and qualifier 1.
        lfo->assignments[slot].qualifier = uint8_t(slot);
        lfo->assignments[slot].intensity = 0.4f;
        ++slot;
    }
    // Equals the number of effects, five, so each assignment filled above is in use when the
    // rebuild reads them.
    lfo->assignmentCount = slot;
    group.RebuildModulation(true, true, false, true);
    ASSERT_TRUE(group.modulatorInstances[0].IsLive());
    // A slot that failed to build would leave its row without an effect and make the zero counts
    // below meaningless.
    for (int32_t s = 0; s < slot; ++s)
        ASSERT_TRUE(group.effectInstances[s].IsLive()) << "slot " << s;
    ASSERT_TRUE(rig.host.open());
    // Rendered ahead of the counting to keep first-buffer work out of it.
    ASSERT_TRUE(rig.host.renderBuffer(256));

    const hosted_engine_test::RealTimeCounts counts = hosted_engine_test::RenderCounted(
        rig.host, 30, [&](uint32_t b) { hosted_engine_test::StrikeAndRelease(rig.host, b); });
    EXPECT_EQ(counts.allocations, 0u);
    EXPECT_EQ(counts.locks, 0u);
}

} // namespace effect_modulation_rows_real_time

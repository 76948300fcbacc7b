// The breakpoint envelope on the audio thread: settings taken from the
// parameter block, note start and end, rendering through holds, loops and
// releases, copies and positions, all without the heap.

#include "../ModulationTestSupport.h"
#include "AllocationCounter.h"

#include "engine/modulation/BEnvelopeCreation.h"
#include "engine/modulation/BEnvelopeZQ3.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/patch/BModuleSlot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace multi_stage_realtime_test {

using namespace modulation_test;

using MultiStageEnvelopeRealTime = PoolTest;

TEST_F(MultiStageEnvelopeRealTime, SettingsNotesRenderAndCopiesNeedNoHeap)
{
    constexpr int32_t kTicks = 33;
    // The block is allocated before counting starts, and the transfers in the loop only read from
    // it.
    auto block = std::make_unique<BParInternalMod>();
    block->SetDefaults();
    block->modulatorKind = BParInternalMod::kEnvelope;
    block->env.envelopeType = BParEnv::kZQ3;
    BParEnv_ZQ3& p = block->env.zq3;
    // Five stages looping over 1..3 while held.
    p.lastStage = 4;
    // The levels repeat as 0.1, 0.3, 0.5, 0.1, 0.3, the times rise from 3 to 19 in steps of 4, and
    // the curves from 0.15 to 0.75, so neighbouring stages always differ.
    for (int32_t i = 0; i <= 4; ++i) {
        p.levels[i] = 0.2f * float(i % 3) + 0.1f;
        p.times[i] = 3.0f + 4.0f * float(i);
        p.curves[i] = 0.15f * float(i + 1);
    }
    p.value = 0;
    p.stageIndex = 3;

    BModuleSlot slots[2];
    CreateEnvelopeModulator(slots[0], BParEnv::kZQ3, 3);
    CreateEnvelopeModulator(slots[1], BParEnv::kZQ3, 3);
    auto* group = dynamic_cast<BEnvelopeZQ3*>(slots[0].object);
    auto* voice = dynamic_cast<BEnvelopeZQ3*>(slots[1].object);
    ASSERT_TRUE(group && voice);
    group->SetValue(1378.125f);
    voice->SetValue(1378.125f);
    // The voice refers to the group's envelope, so the group's slot has to stay alive as long as
    // the voice renders.
    voice->prototype = group;
    const float inputs[2] = {1.5f, 0.7f};
    // Just one time and one level are modulated, and the other inputs are left as created. The
    // flag is set by hand here because the pointers are written directly.
    voice->timeInputs[1] = &inputs[0];
    voice->levelInputs[2] = &inputs[1];
    voice->hasInputs = 1;
    float output[kTicks];
    BModPhase phase;

    testing_support::AllocationScope scope;
    for (int note = 0; note < 3; ++note) {
        // The tempo is 100, 120 and 140. The voice copies the group after the transfer and
        // restarts after the copy, so each note begins with the settings of its own tempo.
        ApplyEnvelopeParameters(*block, *group, 100.0f + 20.0f * note);
        voice->CopyState(*group);
        voice->ClearRetrigger(0);
        for (int b = 0; b < 40; ++b) {
            // The note is held for 25 blocks and followed for 15 more, long enough for the voice
            // to be finished at the end.
            if (b == 25)
                voice->NoteOff(0);
            voice->Render(output, kTicks);
            // The position travels back in two ways, as a direct phase copy and through the
            // BModPhase object, which is created once outside the loop.
            group->CopyPhaseState(*voice);
            voice->GetPhase(phase);
            group->SetPhase(phase);
            (void)voice->IsFinished();
        }
    }
    EXPECT_EQ(scope.count(), 0u);
    EXPECT_TRUE(voice->IsFinished());
    // Only the last value of the final block is checked, so this catches a result that ended up
    // infinite or not a number.
    EXPECT_TRUE(std::isfinite(output[kTicks - 1]));
    for (BModuleSlot& slot : slots)
        slot.Release();
}

} // namespace multi_stage_realtime_test

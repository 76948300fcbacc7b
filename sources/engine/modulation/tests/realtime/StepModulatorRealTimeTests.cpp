// The step modulator on the audio thread reaches no heap: its transfer from
// the block, restart, rendering with modulated rate and steps, and the state
// copies a voice makes.

#include "../ModulationTestSupport.h"
#include "AllocationCounter.h"

#include "engine/modulation/BArp32Step.h"
#include "engine/modulation/BStepModCreation.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/patch/BModuleSlot.h"

#include <gtest/gtest.h>

namespace step_modulator_realtime_test {

using StepModulatorRealTime = modulation_test::PoolTest;

TEST_F(StepModulatorRealTime, TransferRestartRenderAndCopiesNeedNoHeap)
{
    constexpr int32_t kTicks = 37;
    BModuleSlot slots[2];
    // Both slots are created with the same arguments, as state and phase are copied between them
    // in each run.
    CreateStepModulator(slots[0], 0, 3);
    CreateStepModulator(slots[1], 0, 3);
    auto* group = dynamic_cast<BArp32Step*>(slots[0].object);
    auto* voice = dynamic_cast<BArp32Step*>(slots[1].object);
    ASSERT_TRUE(group && voice);
    group->SetValue(1378.125f);
    voice->SetValue(1378.125f);
    BParInternalMod block;
    block.modulatorKind = BParInternalMod::kStepModulator;
    block.arp.SetDefaults();
    block.arp.rateSync.synced = true;
    float rate[kTicks];
    float stepValue[kTicks];
    for (int i = 0; i < kTicks; ++i) {
        // The rate input climbs from 0 to 36/37, while the step input falls from 0.5 to about
        // -0.47 and so changes sign.
        rate[i] = float(i) / kTicks;
        stepValue[i] = 0.5f - float(i) / kTicks;
    }
    // Answers the voice's request for inputs by target: the rate, the third step, and null for
    // every other target, which leaves that one unmodulated.
    const auto find = [&](int32_t target) -> const float* {
        if (target == BArp32Step::kRateTarget)
            return rate;
        return target == BArp32Step::kFirstStepTarget + 2 ? stepValue : nullptr;
    };
    float output[kTicks];

    testing_support::AllocationScope scope;
    for (int note = 0; note < 4; ++note) {
        // The step count is 3, 8, 13 and 18, and the option alternates between off and on, so the
        // transfer has something new to write for each note.
        block.arp.stepCount = 3 + 5 * note;
        block.arp.option684 = note % 2 != 0;
        ApplyStepModParameters(block, *group, 90.0f + 10.0f * note);
        // The restart comes before the copy here, so the voice takes over the group's state after
        // its own has been reset.
        voice->ClearRetrigger(note);
        voice->CopyState(*group);
        for (int run = 0; run < 20; ++run) {
            voice->sampleOffset = run % 32;
            // Inputs are wired in runs 0, 3, 6 up to 18 and cleared in the others, so connecting
            // and disconnecting both happen while counting.
            if (run % 3 == 0)
                voice->ConnectInputs(find);
            else
                voice->ConnectInputs([](int32_t) -> const float* { return nullptr; });
            // The length shrinks from 37 to 18 values over the runs, and the buffer is sized for
            // the longest.
            voice->Render(output, kTicks - run);
            // The phase moves to the group first and the state then returns to the voice, so the
            // group already holds the voice's latest phase when it is copied back.
            group->CopyPhaseState(*voice);
            voice->CopyState(*group);
        }
    }
    EXPECT_EQ(scope.count(), 0u);
}

} // namespace step_modulator_realtime_test

// An LFO's voice work never reaches the heap: restart (the random shapes
// reseed), rendering with its inputs wired, the parameter transfer as the
// audio thread runs it on a tempo change, and the state copies.

#include "../ModulationTestSupport.h"
#include "AllocationCounter.h"

#include "engine/modulation/BLfoCreation.h"
#include "engine/modulation/BLfoWaveforms.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/patch/BModuleSlot.h"

#include <gtest/gtest.h>

namespace lfo_realtime_test {

using LfoRealTime = modulation_test::PoolTest;

// Each waveform gets two LFOs, one in the role of the group's and one in the role of a voice's, so
// that settings and phase can be copied between them in both directions.
TEST_F(LfoRealTime, RestartRenderTransferAndCopiesNeedNoHeap)
{
    constexpr int32_t kTicks = 17;
    constexpr int32_t kWaveforms = 7;
    BModuleSlot groups[kWaveforms];
    BModuleSlot voices[kWaveforms];
    BParInternalMod blocks[kWaveforms];
    for (int32_t w = 0; w < kWaveforms; ++w) {
        CreateLfoModulator(groups[w], w, 3);
        CreateLfoModulator(voices[w], w, 3);
        ASSERT_NE(groups[w].object, nullptr);
        ASSERT_NE(voices[w].object, nullptr);
        blocks[w].modulatorKind = BParInternalMod::kLFO;
        blocks[w].lfo.waveform = w;
        blocks[w].lfo.values[BParLFO::Freq] = 1.0f;
        blocks[w].lfo.values[BParLFO::FadeIn] = 30.0f;
        blocks[w].lfo.values[BParLFO::PW] = 0.3f;
        blocks[w].lfo.freqSync.SetUnitCode(BNoteValue::kQuarterCode);
        for (BModuleSlot* slot : {&groups[w], &voices[w]})
            static_cast<BContMod*>(slot->object)->SetValue(1378.125f);
    }
    // A ramp from 0 to 0.8 that serves as frequency, start phase and pulse width input alike.
    float inputs[kTicks];
    for (int32_t i = 0; i < kTicks; ++i)
        inputs[i] = 0.05f * float(i);
    float output[kTicks];

    // The LFOs are created above this line, because creating them is not part of what is counted.
    testing_support::AllocationScope scope;
    for (int note = 0; note < 3; ++note) {
        for (int32_t w = 0; w < kWaveforms; ++w) {
            auto& group = *static_cast<BLfoBase*>(groups[w].object);
            auto& voice = *static_cast<BLfoBase*>(voices[w].object);
            // The tempo is 90, 120 and 150 over the three notes. The group takes the settings
            // first, the voice then copies them, and the restart comes last so that it runs on the
            // new state.
            ApplyLfoParameters(blocks[w], group, 90.0f + 30.0f * float(note));
            voice.CopyState(group);
            voice.ClearRetrigger(note);
            // The frequency input is wired for the middle note only, so rendering runs both with
            // and without it.
            voice.frequencyInput = note == 1 ? inputs : nullptr;
            voice.startPhaseInput = inputs;
            // The check guards the cast: only waveforms with a pulse width may be treated as
            // BLfoBasePW.
            if (voice.HasPulseWidth())
                static_cast<BLfoBasePW&>(voice).pulseWidthInput = inputs;
            for (int block = 0; block < 10; ++block) {
                voice.Render(output, kTicks);
                // After each block the phase goes back from the voice to the group, the reverse of
                // the copy at note start.
                group.CopyPhaseState(voice);
                voice.SyncToTime(1);
            }
        }
    }
    EXPECT_EQ(scope.count(), 0u);
    // The slots are released after the count has been compared, so freeing them cannot affect it.
    for (int32_t w = 0; w < kWaveforms; ++w) {
        groups[w].Release();
        voices[w].Release();
    }
}

} // namespace lfo_realtime_test

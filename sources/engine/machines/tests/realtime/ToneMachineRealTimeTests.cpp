// The tone machine's note start, its three render variants and its DC filter
// reach no heap, modulated or not, to the end of the sample.

#include "AllocationCounter.h"
#include "engine/machines/tests/ToneMachineTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace tone_machine_test;

// Plays a synthetic vowel to its end six times, through three render entries, each without and
// then with modulation, and counts allocations over all of them. Start lies inside the count, so
// beginning a note must not allocate either. After each block the DC filter runs on the output
// just written.
TEST_F(ToneMachineTest, RenderingNeedsNoHeap)
{
    BSample& vowel = Load(ToneVowelSignal(12000, 480, 800.0, 2000.0, 0.1), 480);
    const std::vector<float> pitch(BRenderThreadArea::kFrames, 1.1f);
    const std::vector<float> pitchFactors(BRenderThreadArea::kControlValues, 0.9f);
    const std::vector<float> speedModulation(BRenderThreadArea::kControlValues, 0.3f);
    std::vector<float> buffer(BRenderThreadArea::kFrames);
    float* outputs[1] = {buffer.data()};
    machine->dcFilterOn = 1;
    machine->fadeFactor = 0.5f;

    testing_support::AllocationScope scope;
    for (const ToneVariant variant : {ToneVariant::kDirect, ToneVariant::kResampled, ToneVariant::kModulated}) {
        for (const bool modulated : {false, true}) {
            Start(vowel, 200, 1.5);
            // Both pointers are set for every note, null included, so a plain note does not keep
            // the buffers of the modulated one before it.
            machine->pitchModulation = modulated ? pitchFactors.data() : nullptr;
            machine->speedModulation = modulated ? speedModulation.data() : nullptr;
            for (int32_t block = 0; block < 200 && machine->finished == 0; ++block) {
                int32_t left = 333;
                switch (variant) {
                case ToneVariant::kDirect: machine->RenderDirect(*area, voice, outputs, left); break;
                case ToneVariant::kResampled: machine->RenderResampled(*area, voice, outputs, 1.2f, left); break;
                case ToneVariant::kModulated:
                    machine->RenderModulated(*area, voice, outputs, pitch.data(), 0.9f, left);
                    break;
                }
                // The render call lowers left by the frames it wrote, so a block that ends early
                // with 300 left has just 33 frames filtered.
                machine->RunDcFilter(*area, 333 - left, 1, outputs);
            }
            EXPECT_NE(machine->finished, 0);
        }
    }
    EXPECT_EQ(scope.count(), 0u);
}

} // namespace

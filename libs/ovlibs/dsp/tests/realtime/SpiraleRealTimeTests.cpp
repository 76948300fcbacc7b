/*
 * Runs one core per sample rate through 400 short blocks and checks that the heap and lock counts
 * stay at zero. Parameters, tempo and song position change between blocks, before
 * updateParameters() and process() run.
 */
#include "AllocationCounter.h"
#include "LockCounter.h"

#include "dsp/Spirale.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

// Rendering at every internal rate, knob moves that glide, stage, mode and
// sync switches, tempo changes and a fresh restart allocate nothing and take
// no lock.
TEST(SpiraleRealTime, ProcessingAndParameterChangesAllocateAndLockNothing)
{
    using ov::fxweave::dsp::Spirale;
    for (const float rate : {44100.0f, 48000.0f, 192000.0f}) {
        Spirale core;
        core.init();
        core.setSampleRate(rate, 32);
        core.suspend();
        core.reset();
        core.resume();
        std::vector<float> buffer[2] = {std::vector<float>(32, 0.25f), std::vector<float>(32, -0.25f)};
        const float* inputs[2] = {buffer[0].data(), buffer[1].data()};
        // Input and output share the same memory, so each block processes the output of the one
        // before.
        float* outputs[2] = {buffer[0].data(), buffer[1].data()};

        testing_support::AllocationScope scope;
        testing_support::LockScope locks;
        for (int32_t block = 0; block < 400; ++block) {
            if (block % 16 == 0) {
                // Takes the values 0, 0.25, 0.5 and 0.75 in turn; odd rows get the complement.
                const float x = static_cast<float>(block % 64) / 64.0f;
                for (uint32_t row = 0; row < Spirale::kRowCount; ++row)
                    core.setParameter(row, row % 2 == 0 ? x : 1.0f - x);
                core.setTempo(90.0 + block);
                core.setSongPosition(block * 0.1, true);
            }
            // 200 is no multiple of 16, so the restart runs without parameter changes in the same
            // block.
            if (block == 200) {
                core.suspend();
                core.reset();
                core.resume();
            }
            core.updateParameters();
            core.process(inputs, outputs, block % 3 == 0 ? 17u : 32u, nullptr, 0);
        }
        EXPECT_EQ(scope.count(), 0u) << rate;
        EXPECT_EQ(locks.count(), 0u) << rate;
    }
}

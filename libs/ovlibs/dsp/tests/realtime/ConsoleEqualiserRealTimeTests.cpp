/*
 * Drives the equaliser through 512 blocks of 32 frames while counters watch for allocations and
 * locks. Setup and buffers come before the counters, so only control changes and processing are
 * measured.
 */
#include "AllocationCounter.h"
#include "LockCounter.h"

#include "dsp/G_EQ.h"

#include <gtest/gtest.h>

#include <vector>

// Processing in every chain, knob moves that glide, switch and type changes
// and rate changes allocate nothing and take no lock.
TEST(ConsoleEqualiserRealTime, ProcessingAndParameterChangesAllocateAndLockNothing)
{
    using OV::DSP::CSL::G_EQ;
    G_EQ core(true);
    core.setNumInputs(3);
    core.setNumOutputs(3);
    core.init();
    core.setSampleRate(44100.0f, 32);
    core.reset();
    core.resume();
    std::vector<float> buffer[3] = {std::vector<float>(32, 0.25f), std::vector<float>(32, -0.25f),
                                    std::vector<float>(32, 0.1f)};
    // Inputs and outputs point to the same buffers, so processing runs in place and each block's
    // result is the next block's input.
    const float* inputs[3] = {buffer[0].data(), buffer[1].data(), buffer[2].data()};
    float* outputs[3] = {buffer[0].data(), buffer[1].data(), buffer[2].data()};

    testing_support::AllocationScope scope;
    testing_support::LockScope locks;
    for (int32_t block = 0; block < 64 * 8; ++block) {
        // The key changes every eight blocks and its bits choose the settings. Key 22, binary
        // 10110, turns on LPFOn, HFBell and the type switch, with HMFGain at 0.1, LFFreq at 0.9
        // and the output level at 0.6.
        const int32_t key = block / 8;
        if (block % 8 == 0) {
            const uint32_t switches[4] = {G_EQ::HPFOn, G_EQ::LPFOn, G_EQ::HFBell, G_EQ::LFBell};
            for (int32_t bit = 0; bit < 4; ++bit)
                core.setParameter(switches[bit], float((key >> bit) & 1));
            core.setParameter(G_EQ::kTypeSwitch, float((key >> 4) & 1));
            core.setParameter(G_EQ::HMFGain, (key & 1) ? 0.9f : 0.1f);
            core.setParameter(G_EQ::LFFreq, (key & 2) ? 0.9f : 0.1f);
            core.setParameter(G_EQ::kOutputLevel, (key & 4) ? 0.6f : 0.5f);
        }
        // Block 300 falls in the middle of key 37, so the rate changes between two parameter
        // changes and inside the counted region.
        if (block == 300)
            core.setSampleRate(96000.0f, 32);
        core.updateParameters();
        core.process(inputs, outputs, 32, nullptr, 0);
    }
    EXPECT_EQ(scope.count(), 0u);
    EXPECT_EQ(locks.count(), 0u);
}

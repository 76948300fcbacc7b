/*
 * Takes the delay through 960 short blocks at each of two sample rates, changing modes, routing,
 * effects and tempo on the way, and expects no allocation and no lock. A fresh core is built and
 * prepared for each rate before the counters start.
 */
#include "AllocationCounter.h"
#include "LockCounter.h"

#include "dsp/echora/FXFDelay.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// Rendering every mode and routing, with every in-loop effect, mode switches
// and their fades, tempo changes and gliding parameter changes allocates
// nothing and takes no lock, at 44.1 kHz and through the converters at 96 kHz.
TEST(EchoraDelayRealTime, RenderSwitchesFadesAndTempoChangesAllocateAndLockNothing)
{
    for (const float rate : {44100.0f, 96000.0f}) {
        SCOPED_TRACE(rate);
        auto core = std::make_unique<OV::DSP::FXFDelay>();
        core->init();
        core->setSampleRate(rate, 32);
        core->reset();
        // Only the first entry spells out std::pair. It fixes the element type of the list, which
        // the bare braces after it could not supply by themselves.
        for (const auto& [index, value] :
             {std::pair{0u, 0.76f}, {1u, 0.76f}, {4u, 0.5f}, {5u, 0.6f}, {10u, 0.02f}, {44u, 1.0f}})
            core->setParameter(index, value);
        core->resume();
        std::vector<float> left(32, 0.25f);
        std::vector<float> right(32, -0.25f);
        const float* inputs[2] = {left.data(), right.data()};
        float* outputs[2] = {left.data(), right.data()};

        testing_support::AllocationScope scope;
        testing_support::LockScope locks;
        for (int32_t block = 0; block < 40 * 24; ++block) {
            // A step holds its settings for 24 blocks, or 768 frames: about 17 ms at 44.1 kHz and
            // 8 ms at 96 kHz.
            const int32_t step = block / 24;
            if (block % 24 == 0) {
                // Adding 0.1 puts the value in the middle of a fifth, away from its edges. Step 17
                // gives mode value 0.5, dual chains and parallel both on, effect type 0.135 and a
                // tempo of 107.
                core->setParameter(89, static_cast<float>(step % 5) / 5.0f + 0.1f);      // mode
                core->setParameter(9, static_cast<float>((step / 5) % 2));              // dual chains
                core->setParameter(6, static_cast<float>((step / 10) % 2));             // parallel
                core->setParameter(46, static_cast<float>(step % 8) / 8.0f + 0.01f);    // effect type
                for (const uint32_t placement : {53u, 60u, 67u, 71u, 80u, 85u, 88u})
                    core->setParameter(placement, static_cast<float>((step / 2) % 2));
                core->setParameter(16, (step % 3) * 0.5f);                             // spread
                core->setParameter(3, (step % 4) * 0.25f);                              // high cut
                core->setTempo(90.0 + step);
                core->setParameter(13, static_cast<float>(step % 4) * 0.25f);          // sync type
            }
            // The buffers also receive the output, so they are refilled for each block. Assigning
            // 32 values to a vector that already holds 32 reuses its storage, which keeps the
            // pointers valid and the allocation count untouched.
            left.assign(32, block % 2 == 0 ? 0.25f : -0.25f);
            right.assign(32, 0.1f);
            core->updateParameters();
            core->process(inputs, outputs, 32, nullptr, 0);
        }
        EXPECT_EQ(scope.count(), 0u);
        EXPECT_EQ(locks.count(), 0u);
    }
}

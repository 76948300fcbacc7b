/*
 * Runs echo lines and an echo unit sample by sample while their settings change, and expects no
 * allocation, no lock and finite output. The modulation sources are shared by pointer and advanced
 * once per sample, before the lines use them. Sound passes from a line on the shared buffers to
 * one with its own, then through the unit, so a bad value in one stage reaches the final check.
 */
#include "AllocationCounter.h"
#include "LockCounter.h"

#include "dsp/echora/EchoLine.h"
#include "dsp/echora/EchoUnit.h"
#include "dsp/echora/SineOscillator.h"
#include "dsp/echora/TriangleLfo.h"
#include "dsp/echora/WowFlutterSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>

// The echo lines of every kind and a unit with every in-loop effect render,
// re-time, switch kinds, bypass and take their settings without allocating
// or locking: the rings and the sub-cores' lines are sized by setSampleRate.
TEST(EchoBlocksRealTime, LinesAndUnitsAllocateAndLockNothingWhileRendering)
{
    using namespace OV::DSP;
    TriangleLfo lfo1;
    TriangleLfo lfo2;
    SineOscillator sine;
    WowFlutterSource wow;
    // The lines are declared after the sources and the shared buffers, so they are destroyed first
    // and never outlive what they refer to.
    const EchoModulationSources sources{&lfo1, &lfo2, &sine, &wow};
    EchoBufferPair shared;
    auto first = std::make_unique<EchoLine>(shared, sources);
    auto second = std::make_unique<EchoLine>(shared, sources);
    auto owning = std::make_unique<EchoLine>(sources);
    auto unit = std::make_unique<EchoUnit>();
    for (EchoLine* line : {first.get(), second.get(), owning.get()})
        ASSERT_TRUE(line->setSampleRate(0.0, 5500.0, 44100.0, 50.0));
    ASSERT_TRUE(unit->setSampleRate(44100.0f, 32));
    lfo1.setRate(2.0f, 44100.0f);
    lfo2.setRate(3.0f, 44100.0f);
    sine.setFrequency(1.5, 44100.0);
    wow.setSpeed(0.2, 44100.0);

    testing_support::AllocationScope scope;
    testing_support::LockScope locks;
    float phase = 0.0f;
    for (int32_t block = 0; block < 400; ++block) {
        // Each step lasts 50 blocks, so the 400 blocks visit the four line kinds twice.
        const int32_t step = block / 50;
        for (EchoLine* line : {first.get(), owning.get()}) {
            line->setKind(step % 4);
            line->setPosition(0.01 + 0.004 * (block % 7), 0.5);
            line->setModernDepth(0.3f);
            line->setAnalogueDepth(0.5f);
            line->setTapeDepth(0.4f);
            line->setTapeAge(0.6f);
            line->setBbdType(block % 4, block % 2 ? 0.5 : 1.0);
            line->setVintageQuality(0.25, 0.1f, block % 3 == 0);
            // The last 20 of every 60 blocks are bypassed. As 60 is no multiple of the 50-block
            // step, bypass edges drift against the kind changes and meet different kinds.
            line->setBypass(block % 60 >= 40);
        }
        // The different divisors vary the mix of effects: step 3 has chorus, pitch and filter on,
        // while step 6 has phaser, chorus and micro. Chorus and flanger use different remainders
        // of 3, so they are never on together.
        unit->setPhaser(step % 2 == 0);
        unit->setChorus(step % 3 == 0);
        unit->setFlanger(step % 3 == 1);
        unit->setPitch(step % 2 == 1);
        unit->setMicro(step % 4 == 2);
        unit->setFreqShifter(step % 4 == 1);
        unit->setFilter(step % 4 == 3);
        unit->setLowCut(0.1f * static_cast<float>(step % 3));
        unit->setHighCut(1.0f - 0.2f * static_cast<float>(step % 3));
        unit->setBypass(block % 100 >= 90);
        // Control runs once per block of 32 samples, after the unit's setters and before its
        // audio.
        unit->updateControl();
        for (int32_t n = 0; n < 32; ++n) {
            lfo1.step();
            lfo2.step();
            sine.step();
            wow.step();
            phase += 0.05f;
            const float x = 0.3f * std::sin(phase);
            float l = 0.0f;
            float r = 0.0f;
            first->write(x, -x);
            first->read(l, r);
            owning->write(l, r);
            owning->read(l, r);
            unit->process(l, r);
            ASSERT_TRUE(std::isfinite(l) && std::isfinite(r));
        }
    }
    EXPECT_EQ(scope.count(), 0u);
    EXPECT_EQ(locks.count(), 0u);
}

/*
 * Drives three different shifter cores through one shared sequence of parameter moves and renders,
 * and checks that nothing in that sequence reaches the heap or a lock. The cores are held by their
 * common interface, so a parallel table supplies how many parameters each has. Preparation runs
 * before the counting scopes open; from then on a running offset walks through one long buffer.
 */
#include "AllocationCounter.h"
#include "LockCounter.h"
#include "CoreHostLoop.h"

#include "dsp/FreqShifter.h"
#include "dsp/MicroShifter.h"
#include "dsp/PitchShifter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

// Once prepared, rendering, every parameter moved both ways (the pitch
// shifter's character sets and voices brought together among them), bad
// samples, suspend, resume and reset allocate and lock nothing.
TEST(ShifterRealTime, ControlAndProcessingAllocateAndLockNothing)
{
    std::vector<std::unique_ptr<OV::FXPLUGIN::IDSPCore>> cores;
    cores.push_back(std::make_unique<OV::DSP::PitchShifter>());
    cores.push_back(std::make_unique<OV::DSP::MicroShifter>());
    cores.push_back(std::make_unique<OV::DSP::FreqShifter>());
    // Must stay in the order of the cores above, since both are indexed by k.
    const uint32_t counts[] = {OV::DSP::PitchShifter::kParameterCount, OV::DSP::MicroShifter::kParameterCount,
                               OV::DSP::FreqShifter::kParameterCount};
    for (size_t k = 0; k < cores.size(); ++k) {
        SCOPED_TRACE(k);
        OV::FXPLUGIN::IDSPCore& core = *cores[k];
        core.init();
        for (uint32_t index = 0; index < counts[k]; ++index)
            core.setParameter(index, 0.6f);
        ASSERT_TRUE(core.setSampleRate(44100.0f, core_test::kControlBlock));
        core.reset();
        core.resume();
        // Each parameter takes 1400 samples and the fixed steps after the loop take 9000, so 60000
        // samples suffice for up to 36 parameters; a core with more needs a longer buffer.
        std::vector<std::vector<float>> audio(2, std::vector<float>(60000));
        for (size_t i = 0; i < audio[0].size(); ++i)
            audio[0][i] = audio[1][i] = 0.5f * std::sin(0.03f * static_cast<float>(i));
        // With 700-sample renders, index 1500 falls in the third one, after parameter 1 has moved
        // up.
        audio[0][1500] = std::numeric_limits<float>::quiet_NaN();
        core_test::CoreHostLoop host;

        testing_support::AllocationScope scope;
        testing_support::LockScope locks;
        int32_t at = 0;
        for (uint32_t index = 0; index < counts[k]; ++index) {
            core.setParameter(index, 0.9f);
            host.render(core, audio, at, 700);
            at += 700;
            core.setParameter(index, 0.1f);
            host.render(core, audio, at, 700);
            at += 700;
        }
        // Two voice pitches brought together.
        core.setParameter(2, 0.3f);
        host.render(core, audio, at, 3000);
        at += 3000;
        core.setParameter(2, 0.5f);
        core.setParameter(1, 0.5f);
        host.render(core, audio, at, 5000);
        at += 5000;
        core.suspend();
        core.setParameter(0, 0.7f);
        core.reset();
        core.resume();
        host.render(core, audio, at, 1000);
        EXPECT_EQ(scope.count(), 0u);
        EXPECT_EQ(locks.count(), 0u);
    }
}

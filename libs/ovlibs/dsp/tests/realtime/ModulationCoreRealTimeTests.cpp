#include "AllocationCounter.h"
#include "LockCounter.h"
#include "ModulationCoreRig.h"

#include <gtest/gtest.h>

#include <limits>

// Once prepared, the three LFO cores render, take every parameter (mode,
// type and section changes with their fades among them), tempo and song
// position changes, a NaN block, a suspend and a resume without allocating
// or locking.
TEST(ModulationCoreRealTime, RenderAndControlAllocateAndLockNothing)
{
    for (const modulation_test::ModulationCoreKind& kind : modulation_test::kModulationCores) {
        SCOPED_TRACE(kind.name);
        auto core = kind.make();
        modulation_test::Prepare(*core, 48000.0f, kind.voice);
        modulation_test::Channels audio = modulation_test::Chord(48000.0f, 40000);
        audio[0][1500] = std::numeric_limits<float>::quiet_NaN();
        core_test::CoreHostLoop host;

        testing_support::AllocationScope scope;
        testing_support::LockScope locks;
        int32_t at = 0;
        for (uint32_t index = 0; index < static_cast<uint32_t>(kind.parameterCount); ++index) {
            core->setParameter(index, 0.9f);
            host.render(*core, audio, at, 700);
            at += 700;
            core->setParameter(index, 0.1f);
            host.render(*core, audio, at, 700);
            at += 700;
        }
        core->setParameter(kind.syncIndex, 1.0f);
        for (double bpm : {90.0, 0.0, 174.0}) {
            core->setTempo(bpm);
            core->setSongPosition(at / 24000.0, true);
            host.render(*core, audio, at, 1000);
            at += 1000;
        }
        core->suspend();
        core->reset();
        core->resume();
        host.render(*core, audio, at, 2000);
        EXPECT_EQ(scope.count(), 0u);
        EXPECT_EQ(locks.count(), 0u);
    }
}

/*
 * Renders a chorus and a flanger in three stretches, with parameter changes after the first and a
 * state copy, reset and restart after the second, and expects no allocation and no lock. Each core
 * has its own host loop, and the whole run is repeated at a second sample rate.
 */
#include "AllocationCounter.h"
#include "CoreHostLoop.h"
#include "LockCounter.h"

#include "dsp/Cantilo.h"
#include "dsp/Zephlan.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using ov::fxweave::dsp::Zephlan;
using ov::fxweave::dsp::cantilo::Cantilo;
using RealTimeChannels = std::vector<std::vector<float>>;

} // namespace

// Once prepared, rendering, parameter ramps, mode and chord changes, tempo
// and song position, a clear and a restart allocate and lock nothing, with
// and without the rate converters.
TEST(ModulatedDelayRealTime, ChorusAndFlangerAllocateAndLockNothing)
{
    for (const float rate : {44100.0f, 96000.0f}) {
        SCOPED_TRACE(rate);
        auto chorus = std::make_unique<Cantilo>();
        auto flanger = std::make_unique<Zephlan>();
        // This flanger is only the source for copyStateFrom, so it is never prepared or rendered.
        // It is built here because creating it later would be counted as an allocation.
        auto other = std::make_unique<Zephlan>();
        // The casts give both pointers the common interface type, without which the braced list
        // would have no single element type.
        for (OV::FXPLUGIN::IDSPCore4Tessaro* core : {static_cast<OV::FXPLUGIN::IDSPCore4Tessaro*>(chorus.get()),
                                                     static_cast<OV::FXPLUGIN::IDSPCore4Tessaro*>(flanger.get())}) {
            core->init();
            ASSERT_TRUE(core->setSampleRate(rate, core_test::kControlBlock));
            core->reset();
            core->resume();
        }
        // The 4096 frames are exactly the sum of the three stretches, 1000 + 1000 + 2096.
        RealTimeChannels audio(2, std::vector<float>(4096, 0.25f));
        core_test::CoreHostLoop chorusHost;
        core_test::CoreHostLoop flangerHost;

        testing_support::AllocationScope scope;
        testing_support::LockScope locks;
        chorusHost.render(*chorus, audio, 0, 1000);
        flangerHost.render(*flanger, audio, 0, 1000);
        // The new values arrive between two renders of running cores, so any ramps they start play
        // out in the next stretch.
        for (uint32_t index = 0; index < 18; ++index) {
            chorus->setParameter(index, 0.9f);
            flanger->setParameter(index, 0.6f);
        }
        flanger->setTempo(90.0);
        flanger->setSongPosition(3.5, true);
        chorusHost.render(*chorus, audio, 1000, 1000);
        flangerHost.render(*flanger, audio, 1000, 1000);
        flanger->copyStateFrom(*other);
        chorus->reset();
        flanger->reset();
        chorus->suspend();
        flanger->suspend();
        chorus->resume();
        flanger->resume();
        chorusHost.render(*chorus, audio, 2000, 2096);
        flangerHost.render(*flanger, audio, 2000, 2096);
        EXPECT_EQ(scope.count(), 0u);
        EXPECT_EQ(locks.count(), 0u);
    }
}

#include "AllocationCounter.h"

#include "ab/InterfaceBase.h"
#include "ab/MasterClockMidi.h"
#include "gp/RegularAllocator.h"

#include <gtest/gtest.h>

namespace {


// A one-tick loop wraps thousands of times in a long buffer; with clocks to
// the outputs and the engine and tempo events, nothing reaches the heap and
// the transport stays in the loop.
TEST(MasterClockRealTime, ALoopOfOneTickAllocatesNothing)
{
    OV::AB::InterfaceBase host;
    host.setInstrumentSampleRate(48000);
    OV::AB::MasterClockMidi clock(&host, 120.0f);
    clock.sampleRateChanged();
    OV::GP::Atomic::RegularAllocator pool(OV::AB::EventList::kNodeSize, 256);
    OV::AB::EventList input(pool), output(pool), engine(pool);
    clock.setSyncMode(int32_t(OV::AB::SyncMode::Master));
    clock.setLoopStart(OV::AB::MusicalPosition::at(4, 0));
    clock.setLoopEnd(OV::AB::MusicalPosition::at(4, 1));
    clock.setLoopActive(true);
    clock.setPosition(OV::AB::MusicalPosition::at(3, 200000));
    clock.start();

    testing_support::AllocationScope scope;
    uint32_t mostEvents = 0;
    for (int i = 0; i < 1000; ++i) {
        if (i % 100 == 50) clock.setTempo(i % 200 == 50 ? 90.0f : 120.0f);
        clock.process(input, output, engine, 0x0C, 4096, 0);
        mostEvents = std::max(mostEvents, output.count() + engine.count());
        output.clear();
        engine.clear();
    }
    EXPECT_EQ(scope.count(), 0u);
    EXPECT_LT(mostEvents, 16u);
    const auto& running = clock.getRunningPosition();
    EXPECT_EQ(running.beat, 4);
    EXPECT_EQ(running.tick, 0u);
}

} // namespace

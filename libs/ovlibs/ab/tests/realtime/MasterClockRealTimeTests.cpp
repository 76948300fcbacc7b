#include "AllocationCounter.h"
#include "LockCounter.h"

#include "ab/InterfaceBase.h"
#include "ab/MasterClockLink.h"
#include "ab/MasterClockMidi.h"
#include "gp/RegularAllocator.h"

#include <gtest/gtest.h>

#include <tuple>

namespace {

// A MIDI clock at 48 kHz with event lists from one pool.
struct ClockAt48k {
    ClockAt48k()
    {
        host.setInstrumentSampleRate(48000);
        clock.sampleRateChanged();
    }
    auto parts() { return std::tie(clock, input, output, engine); }

    OV::AB::InterfaceBase host;
    OV::AB::MasterClockMidi clock{&host, 120.0f};
    OV::GP::Atomic::RegularAllocator pool{OV::AB::EventList::kNodeSize, 256};
    OV::AB::EventList input{pool}, output{pool}, engine{pool};
};

// A one-tick loop wraps thousands of times in a long buffer; with clocks to
// the outputs and the engine and tempo events, nothing reaches the heap and
// the transport stays in the loop.
TEST(MasterClockRealTime, ALoopOfOneTickAllocatesNothing)
{
    ClockAt48k rig;
    auto [clock, input, output, engine] = rig.parts();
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

// Following a received clock through start, song position, continue and
// stop, with clock events for the engine: nothing reaches the heap and
// nothing waits for a lock.
TEST(MasterClockRealTime, FollowingAReceivedClockAllocatesNothing)
{
    ClockAt48k rig;
    auto [clock, input, output, engine] = rig.parts();
    clock.setSyncMode(int32_t(OV::AB::SyncMode::Slave));
    clock.process(input, output, engine, 0x0C, 0, 0);

    testing_support::AllocationScope scope;
    testing_support::LockScope locks;
    uint64_t time = 1000000;
    for (int i = 0; i < 2000; ++i) {
        const uint8_t transport[] = {0xFA, 0xF2, 0xFB, 0xFC};
        if (i % 100 == 10) {
            OV::AB::MidiEvent event = OV::AB::MidiEvent::makeShort(0, 0, transport[(i / 100) % 4], 5, 0);
            event.hostTime = time;
            input.insert(0, event);
        }
        // A clock every second buffer of 441 frames: about 108 BPM.
        if (i % 2 == 0) {
            OV::AB::MidiEvent event = OV::AB::MidiEvent::makeShort(0, 0, 0xF8, 0, 0);
            event.hostTime = time + 1000;
            input.insert(48, event);
        }
        clock.process(input, output, engine, 0x0C, 441, 0);
        input.clear();
        output.clear();
        engine.clear();
        time += 9188;
    }
    EXPECT_EQ(scope.count(), 0u);
    EXPECT_EQ(locks.count(), 0u);
    EXPECT_NEAR(clock.tempo, 2500000.0 / 18376.0, 0.1);
}

// The Link clock's buffers with requests of every kind, starts, stops and
// the MIDI clocks of a loop: the audio thread allocates nothing and takes no
// lock. (Commits wake the library's own threads, which may allocate.)
TEST(MasterClockRealTime, LinkClockBuffersAllocateNothingAndTakeNoLock)
{
    OV::AB::InterfaceBase host;
    host.setInstrumentSampleRate(48000);
    OV::AB::MasterClockLink clock(&host, 120.0f);
    OV::GP::Atomic::RegularAllocator pool(OV::AB::EventList::kNodeSize, 256);
    OV::AB::EventList input(pool), output(pool), engine(pool);
    clock.setSyncMode(int32_t(OV::AB::SyncMode::Master));
    clock.setLatencyMs(7);
    clock.process(input, output, engine, 0, 441, 0);
    output.clear();

    testing_support::AllocationScope scope;
    testing_support::LockScope locks;
    for (int i = 0; i < 1200; ++i) {
        switch (i % 60) {
        case 0: clock.setPosition(OV::AB::MusicalPosition::at(i / 60, 30000)); break;
        case 5: clock.start(); break;
        case 20: clock.setTempo(i % 120 == 20 ? 90.0f : 133.0f); break;
        case 30: clock.setTimeSignature(i % 120 == 30 ? 7 : 4, i % 120 == 30 ? 8 : 4); break;
        case 40:
            clock.setLoopStart(OV::AB::MusicalPosition::at(1, 0));
            clock.setLoopEnd(OV::AB::MusicalPosition::at(1, 1));
            clock.setLoopActive(i % 120 == 40);
            break;
        case 50: clock.stop(i % 120 == 50); break;
        case 55: clock.resetHostTimeFilter(); break;
        default: break;
        }
        clock.process(input, output, engine, 0, i % 2 == 0 ? 441 : 17, 0);
        output.clear();
    }
    // Read before either check: a failed check takes the framework's lock.
    const uint64_t allocations = scope.countOnThisThread();
    const uint64_t lockCount = locks.count();
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(lockCount, 0u);
}

} // namespace

#include "ab/InterfaceBase.h"
#include "ab/MasterClockMidi.h"
#include "gp/RegularAllocator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <ostream>
#include <thread>

namespace OV::AB {
void PrintTo(const MusicalPosition& p, std::ostream* os) { *os << p.beat << ":" << p.tick; }
} // namespace OV::AB

namespace {

using OV::AB::InterfaceBase;
using OV::AB::MasterClockMidi;
using OV::AB::MusicalPosition;
using OV::AB::SyncMode;

MusicalPosition clockPos(int32_t beat, uint32_t tick)
{
    MusicalPosition p;
    p.set(beat, tick);
    return p;
}

// 120 BPM at 48 kHz: ten ticks a frame, one MIDI clock every 1000 frames.
class MidiClock : public ::testing::Test {
protected:
    MidiClock()
    {
        host.setInstrumentSampleRate(48000);
        clock.sampleRateChanged();
    }
    // One buffer with no received events; the lists are emptied after it.
    void process(uint32_t frames) { processOther(clock, frames); }
    void processOther(MasterClockMidi& other, uint32_t frames)
    {
        other.process(input, output, engine, 0, frames, 0);
        output.clear();
        engine.clear();
    }
    InterfaceBase host;
    MasterClockMidi clock{&host, 120.0f};
    OV::GP::Atomic::RegularAllocator pool{OV::AB::EventList::kNodeSize, 200};
    OV::AB::EventList input{pool}, output{pool}, engine{pool};
};

TEST_F(MidiClock, StoppingTwiceRewindsOnTheSecondStop)
{
    clock.start();
    process(1000);
    process(1000);
    EXPECT_EQ(clock.position, clockPos(0, 10000));
    clock.stop(false);
    process(1000);
    EXPECT_EQ(clock.playing, 0);
    EXPECT_EQ(clock.position, clockPos(0, 10000));
    clock.stop(false);
    process(1000);
    EXPECT_EQ(clock.position, clockPos(0, 0));
    // The grid keeps running while stopped.
    EXPECT_EQ(clock.getRunningPosition(), clockPos(0, 40000));
}

TEST_F(MidiClock, StopWithRewindTakesEffectInOneBuffer)
{
    clock.start();
    process(1000);
    process(1000);
    clock.stop(true);
    process(1000);
    EXPECT_EQ(clock.playing, 0);
    EXPECT_EQ(clock.position, clockPos(0, 0));
}

TEST_F(MidiClock, LocateWithStartLandsOnTheRunningGrid)
{
    struct Case {
        uint32_t latencyMs;
        MusicalPosition afterLocate;
        uint32_t framesToZero;
    };
    // 10 ms at 48 kHz are 480 frames, 4800 ticks later on the grid.
    const Case cases[] = {{0, clockPos(-1, 233000), 700}, {10, clockPos(-1, 228200), 1180}};
    for (const Case& c : cases) {
        MasterClockMidi master(&host, 120.0f);
        master.setSyncMode(int32_t(SyncMode::Master));
        processOther(master, 0);
        master.setLatencyMs(c.latencyMs);
        processOther(master, 300);
        ASSERT_EQ(master.getRunningPosition(), clockPos(0, 3000));
        master.setPosition(clockPos(0, 0));
        master.start();
        processOther(master, 0);
        EXPECT_EQ(master.getRunningPosition(), c.afterLocate) << c.latencyMs;
        EXPECT_EQ(master.playing, 1);
        // The next clock of the old grid (plus latency) falls exactly on zero.
        processOther(master, c.framesToZero);
        EXPECT_EQ(master.getRunningPosition(), clockPos(0, 0)) << c.latencyMs;
    }
}

TEST_F(MidiClock, StartBeforeZeroOwesStartUntilTheRunningPositionReachesZero)
{
    clock.setSyncMode(int32_t(SyncMode::Master));
    process(0);
    clock.setPosition(clockPos(-1, 0));
    clock.start();
    process(0);
    EXPECT_TRUE(clock.isOutputStartOwed());
    process(12000);
    EXPECT_EQ(clock.getRunningPosition(), clockPos(-1, 120000));
    EXPECT_TRUE(clock.isOutputStartOwed());
    process(12000);
    EXPECT_EQ(clock.getRunningPosition(), clockPos(0, 0));
    EXPECT_FALSE(clock.isOutputStartOwed());
}

TEST_F(MidiClock, ResumeInMasterModeRoundsTheParkedPositionUpToASixteenth)
{
    clock.setSyncMode(int32_t(SyncMode::Master));
    process(0);
    clock.setPosition(clockPos(5, 70000));
    process(0);
    EXPECT_EQ(clock.position, clockPos(5, 70000));
    EXPECT_EQ(clock.getParkedPosition(), clockPos(5, 70000));
    clock.start();
    process(0);
    // Parked on a clock, so the resume point needs no wait for the grid.
    EXPECT_EQ(clock.position, clockPos(5, 120000));
    process(1000);
    EXPECT_EQ(clock.endPosition, clockPos(5, 130000));

    // Parked between clocks: the resume point is reached when the grid's
    // next clock falls due.
    clock.stop(false);
    clock.setPosition(clockPos(7, 65000));
    process(0);
    clock.start();
    process(0);
    EXPECT_EQ(clock.position, clockPos(7, 115000));
    process(500);
    EXPECT_EQ(clock.endPosition, clockPos(7, 120000));
}

TEST(MidiClockSongPosition, PacksSixteenthsAndRemainder)
{
    struct Case {
        int32_t beat;
        uint32_t tick;
        uint32_t message;
        uint32_t extra;
    };
    const Case cases[] = {
        {0, 0, 0x10F20000, 0},
        {5, 120000, 0x10F21600, 0},      // 22
        {5, 70000, 0x10F21500, 10000},   // 21 and 10000 ticks
        {40, 0, 0x10F22001, 0},          // 160 = 1 * 128 + 32
        {4095, 239999, 0x10F27F7F, 59999}, // 16383, the largest value
        {-1, 233000, 0x10F20000, 0},     // before the start
    };
    for (const Case& c : cases) {
        const auto event = MasterClockMidi::songPositionEvent(clockPos(c.beat, c.tick));
        EXPECT_EQ(event.message, c.message) << c.beat << " " << c.tick;
        EXPECT_EQ(event.extra, c.extra) << c.beat << " " << c.tick;
        EXPECT_EQ(event.size, 40u);
        EXPECT_EQ(event.kind, 1u);
    }
}

TEST_F(MidiClock, SetTempoReplacesAPendingTempoAndIgnoresTheCurrentOne)
{
    clock.setTempo(120.0f);
    process(0);
    EXPECT_EQ(clock.changeFlags, 0u);

    clock.setTempo(90.0f);
    EXPECT_EQ(clock.getTempo(), 90.0f);
    EXPECT_EQ(clock.tempo, 120.0f);
    clock.setTempo(120.0f);
    EXPECT_EQ(clock.getTempo(), 120.0f);
    process(0);
    EXPECT_EQ(clock.tempo, 120.0f);
    EXPECT_EQ(clock.changeFlags & 1u, 0u);

    clock.setTempo(60.0f);
    clock.setTimeSignature(3, 8);
    EXPECT_EQ(clock.getNumerator(), 3u);
    EXPECT_EQ(clock.numerator, 4u);
    process(0);
    EXPECT_EQ(clock.tempo, 60.0f);
    EXPECT_EQ(clock.denominator, 8u);
    EXPECT_EQ(clock.changeFlags, 3u);
    EXPECT_DOUBLE_EQ(clock.getTicksPerSample(), 5.0);
}

TEST_F(MidiClock, ChangingToSlaveWhilePlayingStopsAndRewinds)
{
    clock.start();
    process(1000);
    process(1000);
    ASSERT_EQ(clock.position, clockPos(0, 10000));
    clock.setSyncMode(int32_t(SyncMode::Slave));
    process(1000);
    EXPECT_EQ(clock.getSyncMode(), SyncMode::Slave);
    EXPECT_EQ(clock.playing, 0);
    EXPECT_EQ(clock.position, clockPos(0, 0));
}

TEST_F(MidiClock, LatencyAndTicksFollowTheEngineRate)
{
    struct Case {
        uint32_t rate;
        uint32_t ms;
        double samples;
        double ticksPerSample;
    };
    const Case cases[] = {
        {48000, 10, 480.0, 10.0},
        {96000, 10, 960.0, 5.0},
        {44100, 200, 8820.0, 480000.0 / 44100.0},
        {48000, 0, 0.0, 10.0},
    };
    for (const Case& c : cases) {
        host.setInstrumentSampleRate(c.rate);
        clock.setLatencyMs(c.ms);
        EXPECT_DOUBLE_EQ(clock.getLatencySamples(), c.samples) << c.rate << " " << c.ms;
        clock.sampleRateChanged();
        EXPECT_DOUBLE_EQ(clock.getLatencySamples(), c.samples) << c.rate << " " << c.ms;
        EXPECT_DOUBLE_EQ(clock.getTicksPerSample(), c.ticksPerSample) << c.rate;
        EXPECT_EQ(clock.getLatencyMs(), c.ms);
    }
}

TEST_F(MidiClock, TheFractionalCarryKeepsLongRunsExact)
{
    host.setInstrumentSampleRate(44100);
    clock.sampleRateChanged();
    clock.setTempo(100.0f);
    process(0);
    const double ticksPerSample = 100.0 * 4000.0 / 44100.0;
    for (int i = 0; i < 10000; ++i) process(64);
    const double expected = std::nearbyint(640000.0 * ticksPerSample);
    const MusicalPosition& p = clock.getRunningPosition();
    EXPECT_EQ(int64_t(p.beat) * 240000 + p.tick, int64_t(expected));
}

TEST_F(MidiClock, TakeOverCarriesTheTransportAsRequests)
{
    MasterClockMidi previous(&host, 90.0f);
    previous.setTimeSignature(6, 8);
    previous.setLoopStart(clockPos(2, 0));
    previous.setLoopEnd(clockPos(6, 0));
    previous.setLoopActive(true);
    previous.setReferencePosition(clockPos(1, 5));
    previous.setLatencyMs(20);
    previous.setSyncMode(int32_t(SyncMode::Master));
    previous.start();
    processOther(previous, 1000);
    ASSERT_EQ(previous.playing, 1);

    clock.takeOver(previous);
    EXPECT_EQ(clock.getTempo(), 90.0f);
    EXPECT_EQ(clock.getDenominator(), 8u);
    EXPECT_EQ(clock.getLatencyMs(), 20u);
    process(0);
    EXPECT_EQ(clock.tempo, 90.0f);
    EXPECT_EQ(clock.numerator, 6u);
    EXPECT_EQ(clock.loopActive, 1);
    EXPECT_EQ(clock.loopStart, clockPos(2, 0));
    EXPECT_EQ(clock.loopEnd, clockPos(6, 0));
    EXPECT_EQ(clock.referencePosition, clockPos(1, 5));
    EXPECT_EQ(clock.getSyncMode(), SyncMode::Master);
    EXPECT_EQ(clock.playing, 1);
}

// A setter on another thread never hands the audio thread half a position.
TEST_F(MidiClock, PositionsArePublishedWhole)
{
    std::atomic<bool> done{false};
    std::thread setter([&] {
        for (uint32_t k = 1; !done.load(); k = k % 200000 + 1) clock.setPosition(clockPos(int32_t(k), k));
    });
    int applied = 0;
    int torn = 0;
    for (int i = 0; i < 200000; ++i) {
        clock.changeFlags = 0;
        process(0);
        if (clock.changeFlags & 16u) {
            ++applied;
            if (clock.position.tick != uint32_t(clock.position.beat)) ++torn;
        }
    }
    done = true;
    setter.join();
    EXPECT_GT(applied, 0);
    EXPECT_EQ(torn, 0);
}

} // namespace

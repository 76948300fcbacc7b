#include "SentClockEvents.h"

#include "ab/InterfaceBase.h"
#include "ab/MasterClockMidi.h"
#include "gp/LogChannel.h"
#include "gp/RegularAllocator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <thread>
#include <vector>

namespace {

using OV::AB::InterfaceBase;
using OV::AB::MasterClockMidi;
using OV::AB::MusicalPosition;
using OV::AB::SyncMode;
using SeenEvent = ab_testing::ClockEvent;
using ab_testing::kContinue;
using ab_testing::kSongPositionZero;
using ab_testing::kStart;
using ab_testing::kStop;
using ab_testing::kTimingClock;

constexpr uint32_t kEngineFlags = MasterClockMidi::kClockEventsToEngine;

// 120 BPM at 48 kHz: ten ticks a frame, one MIDI clock every 1000 frames.
class MidiClock : public ::testing::Test {
protected:
    MidiClock()
    {
        host.setInstrumentSampleRate(48000);
        clock.sampleRateChanged();
    }
    // One buffer with no received events; what it sent is kept in sent and
    // sentToEngine, and the lists are emptied after it.
    void process(uint32_t frames, uint32_t flags = 0) { processOther(clock, frames, flags); }
    void processOther(MasterClockMidi& other, uint32_t frames, uint32_t flags = 0)
    {
        other.process(input, output, engine, flags, frames, 0);
        sent = ab_testing::clockEvents(output);
        sentToEngine = ab_testing::clockEvents(engine);
        output.clear();
        engine.clear();
    }
    InterfaceBase host;
    MasterClockMidi clock{&host, 120.0f};
    OV::GP::Atomic::RegularAllocator pool{OV::AB::EventList::kNodeSize, 200};
    OV::AB::EventList input{pool}, output{pool}, engine{pool};
    std::vector<SeenEvent> sent, sentToEngine;
};

TEST_F(MidiClock, StoppingTwiceRewindsOnTheSecondStop)
{
    clock.start();
    process(1000);
    process(1000);
    EXPECT_EQ(clock.position, MusicalPosition::at(0, 10000));
    clock.stop(false);
    process(1000);
    EXPECT_EQ(clock.playing, 0);
    EXPECT_EQ(clock.position, MusicalPosition::at(0, 10000));
    clock.stop(false);
    process(1000);
    EXPECT_EQ(clock.position, MusicalPosition::at(0, 0));
    // The grid keeps running while stopped.
    EXPECT_EQ(clock.getRunningPosition(), MusicalPosition::at(0, 40000));
}

TEST_F(MidiClock, StopWithRewindTakesEffectInOneBuffer)
{
    clock.start();
    process(1000);
    process(1000);
    clock.stop(true);
    process(1000);
    EXPECT_EQ(clock.playing, 0);
    EXPECT_EQ(clock.position, MusicalPosition::at(0, 0));
}

TEST_F(MidiClock, LocateWithStartLandsOnTheRunningGrid)
{
    struct Case {
        uint32_t latencyMs;
        MusicalPosition afterLocate;
        uint32_t framesToZero;
    };
    // 10 ms at 48 kHz are 480 frames, 4800 ticks later on the grid.
    const Case cases[] = {{0, MusicalPosition::at(-1, 233000), 700}, {10, MusicalPosition::at(-1, 228200), 1180}};
    for (const Case& c : cases) {
        MasterClockMidi master(&host, 120.0f);
        master.setSyncMode(int32_t(SyncMode::Master));
        processOther(master, 0);
        master.setLatencyMs(c.latencyMs);
        processOther(master, 300);
        ASSERT_EQ(master.getRunningPosition(), MusicalPosition::at(0, 3000));
        master.setPosition(MusicalPosition::at(0, 0));
        master.start();
        processOther(master, 0);
        EXPECT_EQ(master.getRunningPosition(), c.afterLocate) << c.latencyMs;
        EXPECT_EQ(master.playing, 1);
        // The next clock of the old grid (plus latency) falls exactly on zero.
        processOther(master, c.framesToZero);
        EXPECT_EQ(master.getRunningPosition(), MusicalPosition::at(0, 0)) << c.latencyMs;
    }
}

TEST_F(MidiClock, StartBeforeZeroOwesStartUntilTheRunningPositionReachesZero)
{
    clock.setSyncMode(int32_t(SyncMode::Master));
    process(0);
    clock.setPosition(MusicalPosition::at(-1, 0));
    clock.start();
    process(0, kEngineFlags);
    // The song position goes out at once, as zero before the song start.
    EXPECT_EQ(sent, (std::vector<SeenEvent>{{0, -1, kSongPositionZero}}));
    EXPECT_EQ(sentToEngine, (std::vector<SeenEvent>{{0, 0, kSongPositionZero}}));
    EXPECT_TRUE(clock.isOutputStartOwed());
    EXPECT_TRUE(clock.isEngineStartOwed());
    process(12000, kEngineFlags);
    EXPECT_EQ(clock.getRunningPosition(), MusicalPosition::at(-1, 120000));
    EXPECT_TRUE(clock.isOutputStartOwed());
    EXPECT_EQ(sent.size(), 12u);
    EXPECT_EQ(sent.back(), (SeenEvent{11000, -1, kTimingClock}));
    EXPECT_TRUE(sentToEngine.empty());
    process(12000, kEngineFlags);
    EXPECT_EQ(clock.getRunningPosition(), MusicalPosition::at(0, 0));
    EXPECT_FALSE(clock.isOutputStartOwed());
    EXPECT_FALSE(clock.isEngineStartOwed());
    ASSERT_EQ(sent.size(), 13u);
    EXPECT_EQ(sent.front(), (SeenEvent{0, -1, kContinue}));
    EXPECT_EQ(sentToEngine, (std::vector<SeenEvent>{{0, 0, kContinue}}));
}

TEST_F(MidiClock, ResumeInMasterModeRoundsTheParkedPositionUpToASixteenth)
{
    clock.setSyncMode(int32_t(SyncMode::Master));
    process(0);
    clock.setPosition(MusicalPosition::at(5, 70000));
    process(0);
    EXPECT_EQ(clock.position, MusicalPosition::at(5, 70000));
    EXPECT_EQ(clock.getParkedPosition(), MusicalPosition::at(5, 70000));
    clock.start();
    process(0);
    // 5 * 4 + 2 sixteenths, nothing left over.
    EXPECT_EQ(sent, (std::vector<SeenEvent>{{0, -1, 0x10F21600}, {0, -1, kContinue}}));
    // Parked on a clock, so the resume point needs no wait for the grid.
    EXPECT_EQ(clock.position, MusicalPosition::at(5, 120000));
    process(1000);
    EXPECT_EQ(clock.endPosition, MusicalPosition::at(5, 130000));

    // Parked between clocks: the resume point is reached when the grid's
    // next clock falls due.
    clock.stop(false);
    clock.setPosition(MusicalPosition::at(7, 65000));
    process(0);
    EXPECT_EQ(sent, (std::vector<SeenEvent>{{0, -1, 0x10F21D00, 5000}, {0, -1, kStop}}));
    clock.start();
    process(0);
    EXPECT_EQ(clock.position, MusicalPosition::at(7, 115000));
    process(500);
    EXPECT_EQ(clock.endPosition, MusicalPosition::at(7, 120000));
}

// 3000 ticks past a clock, the old grid's next clock falls exactly on the
// located zero, 700 frames on; with latency the clocks lead the transport by
// it, so the engine reaches zero 480 frames later, in the next buffer.
TEST_F(MidiClock, LocateToZeroWithStartSendsPositionContinueAndAClockAtZero)
{
    struct Case {
        uint32_t latencyMs;
        std::vector<SeenEvent> sentToEngine;
    };
    const Case cases[] = {
        {0, {{0, 0, kSongPositionZero}, {0, 0, kContinue}, {700, -1, kTimingClock}}},
        {10, {{480, 0, kSongPositionZero}, {480, 0, kContinue}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.latencyMs);
        MasterClockMidi master(&host, 120.0f);
        master.setSyncMode(int32_t(SyncMode::Master));
        processOther(master, 0);
        master.setLatencyMs(c.latencyMs);
        processOther(master, 300);
        master.setPosition(MusicalPosition::at(0, 0));
        master.start();
        processOther(master, 1000, kEngineFlags);
        EXPECT_EQ(sent, (std::vector<SeenEvent>{{0, -1, kSongPositionZero}, {0, -1, kContinue}, {700, -1, kTimingClock}}));
        EXPECT_EQ(sentToEngine, c.sentToEngine);
    }
}

// With Start asked for at the song's beginning: a start from zero sends
// Start, a stop between two clocks leaves the clocks on their grid (the next
// one 700 frames on, not moved by the stop), and playing on from there sends
// the next sixteenth as the song position, then Continue.
TEST_F(MidiClock, StartFromTheBeginningStopBetweenClocksAndContinueFromThere)
{
    clock.sendStartAtSongStart(true);
    clock.setSyncMode(int32_t(SyncMode::Master));
    process(0);
    clock.start();
    process(1300);
    EXPECT_EQ(sent, (std::vector<SeenEvent>{{0, -1, kSongPositionZero}, {0, -1, kStart}, {0, -1, kTimingClock},
                                            {1000, -1, kTimingClock}}));
    clock.stop(false);
    process(1000);
    EXPECT_EQ(sent, (std::vector<SeenEvent>{{0, -1, kStop}, {700, -1, kTimingClock}}));
    EXPECT_EQ(clock.getParkedPosition(), MusicalPosition::at(0, 13000));
    clock.start();
    process(1000);
    // The parked 13000 ticks go up to the first sixteenth, 60000, which the
    // grid's next clock reaches 700 frames on.
    EXPECT_EQ(sent, (std::vector<SeenEvent>{{0, -1, 0x10F20100}, {0, -1, kContinue}, {700, -1, kTimingClock}}));
    EXPECT_EQ(clock.endPosition, MusicalPosition::at(0, 63000));
}

TEST_F(MidiClock, StopSendsStopToBothListsAtTheirOffsets)
{
    clock.setSyncMode(int32_t(SyncMode::Master));
    clock.setLatencyMs(10);
    clock.start();
    process(0, kEngineFlags);
    clock.stop(false);
    process(0, kEngineFlags);
    EXPECT_EQ(sent, (std::vector<SeenEvent>{{0, -1, kStop}}));
    EXPECT_EQ(sentToEngine, (std::vector<SeenEvent>{{480, 0, kStop}}));
    // Outside master mode only the engine hears the transport.
    clock.setSyncMode(int32_t(SyncMode::Internal));
    clock.start();
    process(0, kEngineFlags);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(sentToEngine, (std::vector<SeenEvent>{{0, 0, kContinue}}));
}

TEST_F(MidiClock, TempoRequestsSendOneTempoEventWhenAsked)
{
    const auto tempoEvent = [](uint32_t offset, float bpm, uint32_t num, uint32_t den) {
        return SeenEvent{offset, 0, (den << 16) | (num << 8), std::bit_cast<uint32_t>(bpm),
                         OV::AB::MidiEvent::kTempoEvent};
    };
    const uint32_t tempoFlags = MasterClockMidi::kTempoEventsToEngine;
    // A pending tempo replaced by the current one still asks for the event.
    clock.setTempo(90.0f);
    clock.setTempo(120.0f);
    process(0, tempoFlags);
    EXPECT_EQ(sentToEngine, (std::vector<SeenEvent>{tempoEvent(0, 120.0f, 4, 4)}));
    process(0, tempoFlags);
    EXPECT_TRUE(sentToEngine.empty());
    clock.setTempo(60.0f);
    clock.setTimeSignature(3, 8);
    process(0);
    EXPECT_TRUE(sentToEngine.empty());
    clock.setSyncMode(int32_t(SyncMode::Master));
    clock.setLatencyMs(10);
    clock.setTimeSignature(7, 8);
    process(0, tempoFlags);
    // 10 ms at 48 kHz.
    EXPECT_EQ(sentToEngine, (std::vector<SeenEvent>{tempoEvent(480, 60.0f, 7, 8)}));
}

// Taking over as master mid-song sends where the song is and keeps the
// transport there, whatever the last locate was.
TEST_F(MidiClock, BecomingMasterWhilePlayingSendsThePositionWithoutAJump)
{
    clock.setPosition(MusicalPosition::at(2, 0));
    clock.start();
    process(0);
    for (int i = 0; i < 3; ++i) process(1500);
    ASSERT_EQ(clock.getRunningPosition(), MusicalPosition::at(2, 45000));
    clock.setSyncMode(int32_t(SyncMode::Master));
    process(1000);
    // Sent as the position of the next clock, 500 frames on.
    EXPECT_EQ(sent, (std::vector<SeenEvent>{{0, -1, 0x10F20800, 50000}, {500, -1, kTimingClock}}));
    EXPECT_EQ(clock.position, MusicalPosition::at(2, 45000));
    EXPECT_EQ(clock.endPosition, MusicalPosition::at(2, 55000));
}

// Two threads leave together once both arrived. A sleeping wait: the
// standard barrier spins and yields first, and a thread that yields on two
// busy cores gets almost no time.
class Meeting {
public:
    void Attend()
    {
        std::unique_lock lock(mutex_);
        const uint64_t round = round_;
        if (++arrived_ == 2) {
            arrived_ = 0;
            ++round_;
            met_.notify_one();
            return;
        }
        met_.wait(lock, [&] { return round_ != round; });
    }

private:
    std::mutex mutex_;
    std::condition_variable met_;
    int arrived_ = 0;
    uint64_t round_ = 0;
};

// While a buffer takes a tempo request, a setter asking for the tempo that
// was current before it must not be dropped as "no change". Each round the
// setter's two calls and a few buffers leave a meeting together, so that
// they overlap, and the tempo is looked at once both attended the next. The
// setter starts a little later from round to round, so that its calls meet
// every step of a buffer's take.
TEST_F(MidiClock, ATempoSetDuringATakenRequestIsKept)
{
    constexpr int kRounds = 20000;
    constexpr int kBuffersPerRound = 8;
    constexpr int kLaterSteps = 64;
    Meeting together;
    std::thread setter([&] {
        volatile int delay = 0; // touched, so that the steps are not left out
        for (int r = 0; r < kRounds; ++r) {
            together.Attend();
            for (int step = 0; step < r % kLaterSteps; ++step)
                delay = delay + 1;
            clock.setTempo(121.0f);
            clock.setTempo(120.0f);
            together.Attend();
        }
    });
    int lost = 0;
    for (int r = 0; r < kRounds; ++r) {
        together.Attend();
        for (int b = 0; b < kBuffersPerRound; ++b)
            process(0);
        together.Attend();
        process(0);
        if (clock.tempo != 120.0f) {
            ++lost;
            clock.setTempo(120.0f);
            process(0);
        }
    }
    setter.join();
    EXPECT_EQ(lost, 0);
}

TEST_F(MidiClock, ReportsOnItsLogChannelWhenEnabled)
{
    testing::internal::CaptureStderr();
    clock.setSyncMode(int32_t(SyncMode::Master));
    process(0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    OV::GP::setLogChannelSelection(1, {"HAF.MIDI.Clock"});
    testing::internal::CaptureStderr();
    clock.setSyncMode(int32_t(SyncMode::Internal));
    clock.setTempo(90.0f);
    process(0);
    const std::string log = testing::internal::GetCapturedStderr();
    OV::GP::setLogChannelSelection(0, {});
    EXPECT_NE(log.find("HAF.MIDI.Clock: sync mode master -> internal\n"), std::string::npos) << log;
    EXPECT_NE(log.find("HAF.MIDI.Clock: requests 0x1: tempo 90 "), std::string::npos) << log;
}

// Clock output over ten minutes of odd-sized buffers: every clock within a
// sample of where the tempo puts it, none lost or doubled.
TEST_F(MidiClock, MasterClocksDoNotDriftOverLongRuns)
{
    struct Case {
        uint32_t rate;
        float bpm;
    };
    const Case cases[] = {{48000, 120.0f}, {44100, 97.3f}};
    const uint32_t sizes[] = {61, 127, 509, 1021, 33, 257, 4095};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        host.setInstrumentSampleRate(c.rate);
        MasterClockMidi master(&host, c.bpm);
        master.sampleRateChanged();
        master.setSyncMode(int32_t(SyncMode::Master));
        processOther(master, 0);
        const double framesPerClock = 10000.0 / master.getTicksPerSample();
        uint64_t bufferStart = 0;
        uint64_t clocks = 0;
        double lastFrame = -1.0;
        int misplaced = 0;
        for (size_t i = 0; bufferStart < uint64_t(c.rate) * 600; ++i) {
            const uint32_t frames = sizes[i % std::size(sizes)];
            processOther(master, frames);
            for (const SeenEvent& e : sent) {
                const double frame = double(bufferStart + e.offset);
                if (e.message != kTimingClock || std::abs(frame - clocks * framesPerClock) > 1.0 || frame <= lastFrame)
                    ++misplaced;
                lastFrame = frame;
                ++clocks;
            }
            bufferStart += frames;
        }
        EXPECT_EQ(misplaced, 0);
        const MusicalPosition& end = master.getRunningPosition();
        const int64_t ticks = int64_t(end.beat) * 240000 + end.tick;
        EXPECT_EQ(clocks, uint64_t((ticks + 9999) / 10000));
        EXPECT_GE(clocks, uint64_t(600 * c.bpm / 60 * 24) - 1);
    }
}

// 480 frames are 4800 ticks: every 50th buffer ends exactly on the loop end.
TEST_F(MidiClock, ALoopHoldsWhenBuffersEndOnItsEnd)
{
    clock.setLoopStart(MusicalPosition::at(0, 0));
    clock.setLoopEnd(MusicalPosition::at(1, 0));
    clock.setLoopActive(true);
    clock.start();
    int outside = 0;
    int engineClocks = 0;
    for (int i = 0; i < 200; ++i) {
        process(480, kEngineFlags);
        if (!(clock.position < MusicalPosition::at(1, 0))) ++outside;
        for (const SeenEvent& e : sentToEngine)
            if ((e.message & 0xFFFF0000u) == kTimingClock && (e.message & 0xFFFFu) < 0x0400u) ++engineClocks;
    }
    EXPECT_EQ(outside, 0);
    // Four times round the loop, 24 clocks each, all inside it.
    EXPECT_EQ(engineClocks, 96);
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
        const auto event = MasterClockMidi::songPositionEvent(MusicalPosition::at(c.beat, c.tick));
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
    ASSERT_EQ(clock.position, MusicalPosition::at(0, 10000));
    clock.setSyncMode(int32_t(SyncMode::Slave));
    process(1000);
    EXPECT_EQ(clock.getSyncMode(), SyncMode::Slave);
    EXPECT_EQ(clock.playing, 0);
    EXPECT_EQ(clock.position, MusicalPosition::at(0, 0));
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
    previous.setLoopStart(MusicalPosition::at(2, 0));
    previous.setLoopEnd(MusicalPosition::at(6, 0));
    previous.setLoopActive(true);
    previous.setReferencePosition(MusicalPosition::at(1, 5));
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
    EXPECT_EQ(clock.loopStart, MusicalPosition::at(2, 0));
    EXPECT_EQ(clock.loopEnd, MusicalPosition::at(6, 0));
    EXPECT_EQ(clock.referencePosition, MusicalPosition::at(1, 5));
    EXPECT_EQ(clock.getSyncMode(), SyncMode::Master);
    EXPECT_EQ(clock.playing, 1);
}

// A setter on another thread never hands the audio thread half a position.
TEST_F(MidiClock, PositionsArePublishedWhole)
{
    std::atomic<bool> done{false};
    std::thread setter([&] {
        for (uint32_t k = 1; !done.load(); k = k % 200000 + 1) clock.setPosition(MusicalPosition::at(int32_t(k), k));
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

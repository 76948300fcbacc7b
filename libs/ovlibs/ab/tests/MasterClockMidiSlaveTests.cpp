#include "ab/InterfaceBase.h"
#include "ab/MasterClockMidi.h"
#include "gp/LogChannel.h"
#include "gp/RegularAllocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace OV::AB {
void PrintTo(const MusicalPosition& p, std::ostream* os); // MasterClockMidiTests.cpp
} // namespace OV::AB

namespace {

using OV::AB::MasterClockMidi;
using OV::AB::MidiEvent;
using OV::AB::MusicalPosition;
using OV::AB::SyncMode;

constexpr uint32_t kRate = 48000;
constexpr uint64_t kStreamStartUs = 7000000;
constexpr uint32_t kTimingClockToEngine = 0x10F80000;

int64_t ticksOf(const MusicalPosition& p) { return int64_t(p.beat) * MusicalPosition::kTicksPerQuarter + p.tick; }

double samplesPerClock(double bpm) { return 60.0 * kRate / bpm / 24.0; }

// A MIDI clock sender and the host's buffers over one stream of samples:
// every message carries the time stamp of its sample in the stream and is
// handed to the clock in the buffer that holds it, at its sample offset.
class SlaveClock : public ::testing::Test {
protected:
    SlaveClock()
    {
        host.setInstrumentSampleRate(kRate);
        restart();
    }
    // A new clock in slave mode and a new stream, for each case of a table.
    void restart()
    {
        clock = std::make_unique<MasterClockMidi>(&host, 120.0f);
        clock->sampleRateChanged();
        clock->setSyncMode(int32_t(SyncMode::Slave));
        clock->process(input, output, engine, 0, 0, 0);
        sample = 0;
        nextClock_ = 1e18;
        scheduled_.clear();
    }

    // Timing clocks at `bpm`, the first at sample `from`, none from `until` on.
    void sendClocks(double bpm, double from, double until = 1e18)
    {
        clockBpm_ = bpm;
        nextClock_ = from;
        clocksUntil_ = until;
    }
    void send(uint64_t at, uint8_t status, uint8_t data1 = 0, uint8_t data2 = 0)
    {
        scheduled_.push_back({at, MidiEvent::makeShort(0, 0, status, data1, data2)});
    }
    static uint64_t stampOf(double at) { return kStreamStartUs + uint64_t(std::llround(at * 1e6 / kRate)); }

    // One buffer; messages before clocks at the same sample.
    void runBuffer(uint32_t frames, uint32_t flags = 0)
    {
        const uint64_t end = sample + frames;
        for (const Scheduled& s : scheduled_) {
            if (s.at < sample || s.at >= end) continue;
            MidiEvent event = s.event;
            event.hostTime = stampOf(double(s.at));
            input.insert(uint32_t(s.at - sample), event);
        }
        for (; nextClock_ < double(end) && nextClock_ < clocksUntil_; nextClock_ += samplesPerClock(clockBpm_)) {
            MidiEvent event = MidiEvent::makeShort(0, 0, 0xF8, 0, 0);
            event.hostTime = stampOf(nextClock_);
            input.insert(uint32_t(uint64_t(nextClock_) - sample), event);
        }
        clock->process(input, output, engine, flags, frames, 0);
        sentToEngine.clear();
        for (const auto* node = engine.head(); node != nullptr; node = node->next)
            sentToEngine.push_back(node->event);
        input.clear();
        output.clear();
        engine.clear();
        sample = end;
    }
    // Buffers until the stream reaches `until`; calls check after each.
    template <class Check>
    void runUntil(uint64_t until, uint32_t frames, Check&& check)
    {
        while (sample < until) {
            runBuffer(frames);
            check();
        }
    }
    void runUntil(uint64_t until, uint32_t frames)
    {
        runUntil(until, frames, [] {});
    }

    struct Scheduled {
        uint64_t at;
        MidiEvent event;
    };
    OV::AB::InterfaceBase host;
    std::unique_ptr<MasterClockMidi> clock;
    OV::GP::Atomic::RegularAllocator pool{OV::AB::EventList::kNodeSize, 200};
    OV::AB::EventList input{pool}, output{pool}, engine{pool};
    std::vector<MidiEvent> sentToEngine;
    uint64_t sample = 0; // the next buffer's first sample
    double clockBpm_ = 120.0;
    double nextClock_ = 1e18;
    double clocksUntil_ = 1e18;
    std::vector<Scheduled> scheduled_;
};

struct FollowCase {
    double bpm;
    uint32_t frames;
};

// From Start on, the transport follows the sender: after two beats the tempo
// is within a tenth of a BPM and every buffer ends where the sender's song
// position is, each buffer starting where the last one ended.
TEST_F(SlaveClock, FollowsTheSendersTempoAndSongPosition)
{
    const FollowCase cases[] = {{90.0, 100}, {90.0, 441}, {150.0, 100}, {150.0, 441}};
    for (const FollowCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bpm << " BPM, buffers of " << c.frames);
        restart();
        const double firstClock = 250.3;
        send(200, 0xFA);
        sendClocks(c.bpm, firstClock);
        const double samplesPerQuarter = 24 * samplesPerClock(c.bpm);
        const auto songTicksAt = [&](uint64_t at) { return (double(at) - firstClock) * c.bpm * 4000.0 / kRate; };
        runUntil(uint64_t(firstClock + 2 * samplesPerQuarter), c.frames);
        EXPECT_EQ(clock->playing, 1);
        EXPECT_NEAR(clock->tempo, c.bpm, 0.1);

        MusicalPosition lastEnd = clock->endPosition;
        int misplaced = 0;
        runUntil(uint64_t(firstClock + 4 * samplesPerQuarter), c.frames, [&] {
            if (!(clock->position == lastEnd) || std::abs(double(ticksOf(clock->endPosition)) - songTicksAt(sample)) > 50)
                ++misplaced;
            lastEnd = clock->endPosition;
            if (std::abs(clock->tempo - c.bpm) >= 0.1) ++misplaced;
        });
        EXPECT_EQ(misplaced, 0);
        EXPECT_EQ(clock->getReceivedClockCount(), uint32_t((double(sample) - firstClock) / samplesPerClock(c.bpm)));
    }
}

// With the clock running, Start begins playback at the next clock, at the
// song start placed on that clock's sample: the buffer starts before the
// song start, and the engine's first clock falls on that sample.
TEST_F(SlaveClock, StartWithClocksRunningBeginsAtTheNextClocksSample)
{
    sendClocks(120.0, 0.0); // a clock every 1000 samples
    send(5300, 0xFA);
    runUntil(5292, 441);
    runBuffer(441); // 5292 to 5733
    EXPECT_EQ(clock->playing, 0);
    runBuffer(441, MasterClockMidi::kClockEventsToEngine); // 5733 to 6174: the clock at 6000
    EXPECT_EQ(clock->playing, 1);
    EXPECT_NEAR(double(ticksOf(clock->position)), -267 * 10.0, 1.0);
    EXPECT_NEAR(double(ticksOf(clock->endPosition)), 174 * 10.0, 1.0);
    ASSERT_EQ(sentToEngine.size(), 1u);
    EXPECT_EQ(sentToEngine[0].frameOffset, 267u);
    EXPECT_EQ(sentToEngine[0].message, kTimingClockToEngine);
    EXPECT_EQ(clock->getReceivedClockCount(), 0u);
}

// A song position pointer of 10 sixteenths while stopped, then Continue:
// playback begins at beat 2, tick 120000 at the next clock, and the clock
// after it is 2:130000.
TEST_F(SlaveClock, SongPositionThenContinueStartsThere)
{
    sendClocks(120.0, 0.0);
    send(3050, 0xF2, 10, 0);
    send(3060, 0xFB);
    runUntil(4000, 100);
    EXPECT_EQ(clock->playing, 0);
    runBuffer(100); // the clock at 4000, at offset 0
    EXPECT_EQ(clock->playing, 1);
    EXPECT_EQ(clock->position, MusicalPosition::at(2, 120000));
    EXPECT_NEAR(double(ticksOf(clock->endPosition)), double(ticksOf(MusicalPosition::at(2, 121000))), 1.0);
    runUntil(5000, 100);
    runBuffer(100); // the next clock
    EXPECT_NEAR(double(ticksOf(clock->position)), double(ticksOf(MusicalPosition::at(2, 130000))), 2.0);
    EXPECT_NEAR(double(ticksOf(clock->endPosition)), double(ticksOf(MusicalPosition::at(2, 131000))), 1.0);
    EXPECT_EQ(clock->getReceivedClockCount(), 61u);
}

// Stop takes effect at the end of the buffer that holds it: that buffer
// still plays to its end, and the transport stands there afterwards while
// the clock runs on, also through a second stop.
TEST_F(SlaveClock, StopTakesEffectAtTheEndOfItsBuffer)
{
    sendClocks(120.0, 0.0);
    send(10, 0xFA);
    send(20050, 0xFC); // 205 frames into the buffer from 19845
    send(25000, 0xFC);
    runUntil(19845, 441);
    EXPECT_EQ(clock->playing, 1);
    runBuffer(441);
    EXPECT_EQ(clock->playing, 0);
    EXPECT_NEAR(double(ticksOf(clock->endPosition) - ticksOf(clock->position)), 4410.0, 2.0);
    const MusicalPosition stoppedAt = clock->endPosition;
    runUntil(30000, 441, [&] {
        EXPECT_EQ(clock->position, stoppedAt);
        EXPECT_EQ(clock->playing, 0);
    });
}

struct ContinueCase {
    const char* name;
    uint64_t silence;
    bool resets;
};

// A continue after more than half a second without clocks starts the tempo
// estimate again from the current tempo, and says so; a shorter pause keeps it.
TEST_F(SlaveClock, ContinueAfterSilenceStartsTheEstimateAgain)
{
    const ContinueCase cases[] = {{"1 s", kRate, true}, {"0.4 s", kRate * 4 / 10, false}};
    for (const ContinueCase& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        sendClocks(120.0, 0.0, 10000.5); // the last at 10000
        const uint64_t continueAt = 10000 + c.silence + 1;
        send(continueAt, 0xFB);
        runUntil(continueAt - continueAt % 441, 441);
        ASSERT_FALSE(clock->getEstimator().isEmpty());
        OV::GP::setLogChannelSelection(1, {"HAF.MIDI.Clock"});
        testing::internal::CaptureStderr();
        runBuffer(441);
        const std::string log = testing::internal::GetCapturedStderr();
        OV::GP::setLogChannelSelection(0, {});
        EXPECT_EQ(log, c.resets ? "HAF.MIDI.Clock: No sync on start/continue, using Tempo of 120!\n" : "");
        EXPECT_EQ(clock->getEstimator().isEmpty(), c.resets);
        EXPECT_EQ(clock->getEstimator().getTempo(), clock->tempo);
        // Playback begins with the next clock.
        sendClocks(90.0, double(sample + 100));
        runBuffer(441);
        EXPECT_EQ(clock->playing, 1);
    }
}

// The mended fault: a clock that resumes long after a Stop is not measured
// from the last clock before it, so the pause never shows as a tempo; the
// tempo moves to the resumed clock's with its second clock.
TEST_F(SlaveClock, AClockResumingLongAfterStopTakesNoTempoFromThePause)
{
    sendClocks(120.0, 0.0, 48000.0);
    send(10, 0xFA);
    send(40000, 0xFC);
    const double resumeAt = 48000.0 + 10 * kRate;
    send(uint64_t(resumeAt) + 5000, 0xFA);
    runUntil(uint64_t(resumeAt), 441);
    ASSERT_EQ(clock->playing, 0);
    sendClocks(90.0, resumeAt);
    float lowest = clock->tempo;
    float highest = clock->tempo;
    runUntil(uint64_t(resumeAt) + kRate, 441, [&] {
        lowest = std::min(lowest, clock->tempo);
        highest = std::max(highest, clock->tempo);
    });
    EXPECT_GT(lowest, 89.9f);
    EXPECT_LT(highest, 120.1f);
    EXPECT_NEAR(clock->tempo, 90.0, 0.1);
    EXPECT_EQ(clock->playing, 1);
}

// The other mended fault: two clocks with one time stamp (in one frame)
// measure no interval; the tempo stays finite and where it was.
TEST_F(SlaveClock, TwoClocksInOneFrameKeepTheTempo)
{
    MidiEvent tick = MidiEvent::makeShort(0, 0, 0xF8, 0, 0);
    tick.hostTime = stampOf(30.0);
    input.insert(30, tick);
    input.insert(30, tick);
    clock->process(input, output, engine, 0, 441, 0);
    input.clear();
    EXPECT_EQ(clock->tempo, 120.0f);
    EXPECT_TRUE(std::isfinite(clock->getTicksPerSample()));
    EXPECT_EQ(clock->getTempo(), 120.0f);
}

// The received tempo is what the setters and getters see; a follower has no
// grid of its own, so a locate while stopped lands exactly; entering slave
// mode again forgets the clock heard before, starting from the tempo it set.
TEST_F(SlaveClock, SlaveModeKeepsTheReceivedTempoAndLocatesExactly)
{
    sendClocks(90.0, 0.0, 20000.0);
    send(10, 0xFA);
    send(17777, 0xFC);
    runUntil(22050, 441);
    ASSERT_EQ(clock->playing, 0);
    EXPECT_NEAR(clock->getTempo(), 90.0, 0.1);
    ASSERT_NE(clock->endPosition.tick % 10000, 0u);
    clock->setPosition(MusicalPosition::at(4, 0));
    runBuffer(441);
    EXPECT_EQ(clock->position, MusicalPosition::at(4, 0));
    EXPECT_EQ(clock->endPosition, MusicalPosition::at(4, 0));

    const float heard = clock->tempo;
    clock->setSyncMode(int32_t(SyncMode::Internal));
    runBuffer(441);
    clock->setSyncMode(int32_t(SyncMode::Slave));
    runBuffer(441);
    EXPECT_TRUE(clock->getEstimator().isEmpty());
    EXPECT_EQ(clock->getEstimator().getTempo(), heard);
}

} // namespace

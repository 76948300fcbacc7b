/*
 * Drives a Link-based master clock through single audio buffers and checks the MIDI events it
 * sends and the positions it reports. Most setters queue a request that the next process call
 * applies, so the tests set up, run a buffer, then look. The fixture clock has no peers, which
 * makes its results exact. The last test lets two live sessions meet on a private loopback, paces
 * its buffers in real time and judges the collected outcome afterwards.
 */
#include "PrivateLoopback.h"
#include "SentClockEvents.h"

#include "ab/InterfaceBase.h"
#include "ab/MasterClockLink.h"
#include "ab/MasterClockMidi.h"
#include "gp/RegularAllocator.h"
#include "platform/HostClock.h"
#include "platform/LinkSession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace {

using ab_testing::ClockEvent;
using ab_testing::kContinue;
using ab_testing::kStart;
using ab_testing::kStop;
using ab_testing::kTimingClock;
using OV::AB::InterfaceBase;
using OV::AB::MasterClockLink;
using OV::AB::MasterClockMidi;
using OV::AB::MusicalPosition;
using OV::AB::SyncMode;

// Song position pointer 13 (beat 3, second sixteenth).
constexpr uint32_t kSongPosition13 = 0x10F20D00;

// The session has no peers (it is never enabled), so a requested beat lands
// exactly at the output time of the buffer that applies it: what happens in
// that buffer does not depend on how fast the test runs. At 120 BPM and
// 48 kHz a frame is ten ticks and a MIDI clock falls every 1000 frames.
class LinkClock : public ::testing::Test {
protected:
    // The members exist before this body runs, so clock is built before the rate is set, unlike
    // the clocks that tests construct themselves.
    LinkClock() { host.setInstrumentSampleRate(48000); }
    // One buffer; what it sent to the MIDI outputs is kept in sent, with
    // the offsets of its timing clocks from the first buffer in clockFrames.
    void process(MasterClockLink& target, uint32_t frames)
    {
        // Nothing is ever put into input, so what the clock sends comes from its own grid and the
        // requests made before the buffer.
        target.process(input, output, engine, 0x0C, frames, 0);
        sent = ab_testing::clockEvents(output);
        // Offsets count from the start of their buffer, so framesSoFar must still hold that start
        // here. In the third buffer of 441 frames a clock at offset 118 is recorded as 882 + 118 =
        // 1000. A wrap clock carries a song position in its message and so does not match
        // kTimingClock.
        for (const ClockEvent& e : sent)
            if (e.message == kTimingClock) clockFrames.push_back(framesSoFar + e.offset);
        framesSoFar += frames;
        // The engine list is checked but not cleared, so one stray event would also fail the later
        // buffers of the test.
        EXPECT_TRUE(engine.empty());
        output.clear();
    }
    void process(uint32_t frames) { process(clock, frames); }

    // Order matters: the clock keeps company with the host it is given, and the lists below draw
    // their nodes from pool, so each is declared after what it depends on and destroyed before it.
    InterfaceBase host;
    MasterClockLink clock{&host, 120.0f};
    OV::GP::Atomic::RegularAllocator pool{OV::AB::EventList::kNodeSize, 200};
    OV::AB::EventList input{pool}, output{pool}, engine{pool};
    std::vector<ClockEvent> sent;
    std::vector<uint64_t> clockFrames;
    uint64_t framesSoFar = 0;
};

TEST_F(LinkClock, MasterStartWithoutPeersGoesOutOnTheNextSixteenthInTheSameBuffer)
{
    clock.setPosition(MusicalPosition::at(3, 10000));
    process(441);
    EXPECT_EQ(clock.position, MusicalPosition::at(3, 10000));
    EXPECT_TRUE(sent.empty()) << "not master yet";

    clock.setSyncMode(int32_t(SyncMode::Master));
    clock.start();
    // Counting restarts at the buffer that applies the start; otherwise the first clock would be
    // recorded at frame 441.
    clockFrames.clear();
    framesSoFar = 0;
    process(441);
    // The start is rounded up to the next multiple of 60000 ticks, a sixteenth: 10000 becomes
    // 60000.
    EXPECT_EQ(clock.getRequestedStart(), MusicalPosition::at(3, 60000));
    EXPECT_EQ(clock.playing, 1);
    EXPECT_FALSE(clock.isStartPending());
    EXPECT_FALSE(clock.isMidiStartPending());
    EXPECT_EQ(clock.position, MusicalPosition::at(3, 60000));
    // 441 frames of ten ticks are 4410, so the buffer that begins at 60000 ends at 64410.
    EXPECT_EQ(clock.endPosition, MusicalPosition::at(3, 64410));
    EXPECT_EQ(sent, (std::vector<ClockEvent>{{0, -1, kSongPosition13}, {0, -1, kContinue}, {0, -1, kTimingClock}}));
    // The clocks run on from the start, every 1000 frames.
    for (int i = 0; i < 9; ++i) process(441);
    // Ten buffers cover 4410 frames, which hold five clocks, the one at frame 0 included.
    EXPECT_EQ(clockFrames, (std::vector<uint64_t>{0, 1000, 2000, 3000, 4000}));
}

// With a MIDI latency the session is put a latency early, so the MIDI
// Start leaves at once and the transport follows that many frames later.
TEST_F(LinkClock, MasterStartWithLatencyLeadsTheTransportByTheLatency)
{
    // The transport follows 480 frames after the MIDI start: a buffer of 441 ends before that, one
    // of 1000 passes it. Both hold just one clock, since the next falls on frame 1000, outside the
    // longer buffer too.
    struct Case {
        uint32_t frames;
        bool playingAfter;
    };
    // 10 ms at 48 kHz: 480 frames, 4800 ticks.
    for (const Case c : {Case{441, false}, Case{1000, true}}) {
        MasterClockLink master(&host, 120.0f);
        master.setSyncMode(int32_t(SyncMode::Master));
        master.setLatencyMs(10);
        master.setPosition(MusicalPosition::at(3, 10000));
        master.start();
        process(master, c.frames);
        EXPECT_EQ(master.getRequestedStart(), MusicalPosition::at(3, 60000)) << c.frames;
        // The buffer begins a latency before the requested start: 60000 - 4800 = 55200.
        EXPECT_EQ(master.getBufferStartPosition(), MusicalPosition::at(3, 55200)) << c.frames;
        EXPECT_EQ(master.playing != 0, c.playingAfter) << c.frames;
        EXPECT_EQ(master.isStartPending(), !c.playingAfter) << c.frames;
        // The first clock stands for the start, shifted by the latency.
        EXPECT_EQ(sent, (std::vector<ClockEvent>{{0, -1, kSongPosition13}, {0, -1, kContinue}, {0, -1, kTimingClock}}))
            << c.frames;
    }
}

TEST_F(LinkClock, LocatesMapTheSessionBeatToTheSongPosition)
{
    // Beats may be negative while ticks still count upwards within the beat, so beat -1 with tick
    // 180000 lies a quarter of a beat before zero. The last case crosses into beat 1001 during its
    // buffer.
    const MusicalPosition cases[] = {MusicalPosition::at(3, 10000), MusicalPosition::at(-1, 180000),
                                     MusicalPosition::at(0, 0), MusicalPosition::at(-3, 0),
                                     MusicalPosition::at(1000, 239999)};
    for (const MusicalPosition& p : cases) {
        clock.setPosition(p);
        process(17);
        EXPECT_EQ(clock.getBufferStartPosition(), p);
        // One tick is about 4.2e-6 quarters, so this tolerance stays below half a tick.
        EXPECT_NEAR(clock.getBufferStartPosition().quarters, p.quarters, 2e-6);
        EXPECT_EQ(clock.getBufferEndPosition(), OV::AB::shiftedPosition(p, 170));
        // Stopped: the song position is the locate, the clocks start from it.
        EXPECT_EQ(clock.position, p);
        // The MIDI position advances by 17 frames, 170 ticks, although the transport stands still.
        EXPECT_EQ(clock.getMidiRunningPosition(), OV::AB::shiftedPosition(p, 170));
    }
}

TEST_F(LinkClock, StopSendsStopAtOnceAndASecondStopRewinds)
{
    clock.setSyncMode(int32_t(SyncMode::Master));
    clock.setPosition(MusicalPosition::at(2, 0));
    clock.start();
    // The start is only a request until a buffer takes it; without this one there would be no
    // playing clock to stop.
    process(100);
    ASSERT_EQ(clock.playing, 1);
    clock.stop(false);
    process(100);
    EXPECT_EQ(clock.playing, 0);
    EXPECT_EQ(sent.front(), (ClockEvent{0, -1, kStop}));
    EXPECT_EQ(clock.position, MusicalPosition::at(2, 0));
    // The argument is the same as before; the rewind comes from the clock being stopped already.
    clock.stop(false);
    process(100);
    EXPECT_EQ(clock.position, MusicalPosition::at(0, 0));
    // In master mode timing clocks go on while stopped, so the list may hold one, but it must not
    // begin with a Stop.
    EXPECT_TRUE(sent.empty() || sent.front().message != kStop) << "a stopped clock sends no second Stop";
}

TEST_F(LinkClock, RequestsBeyondTheQueueAreLost)
{
    // No buffer runs in between, so the requests pile up. The first 128, beats 0 to 127, are kept
    // and the two newest are dropped; applied in order, the last kept one decides the position.
    for (int32_t beat = 0; beat < 130; ++beat) clock.setPosition(MusicalPosition::at(beat, 0));
    process(33);
    EXPECT_EQ(clock.position, MusicalPosition::at(127, 0));
    // The drained nodes serve again.
    clock.setPosition(MusicalPosition::at(200, 0));
    process(33);
    EXPECT_EQ(clock.position, MusicalPosition::at(200, 0));
}

TEST_F(LinkClock, TheLoopChangesAtOnceTheTempoAtTheNextBuffer)
{
    clock.setLoopActive(true);
    EXPECT_EQ(clock.loopActive, 1);
    EXPECT_EQ(clock.changeFlags & OV::AB::SyncedClock::kLoopSwitch, uint32_t(OV::AB::SyncedClock::kLoopSwitch));
    clock.setLoopStart(MusicalPosition::at(4, 0));
    EXPECT_EQ(clock.loopStart, MusicalPosition::at(4, 0));

    // Neither the getter nor the field shows the new tempo before a buffer takes it.
    // MasterClockMidi differs here: its getter returns the pending tempo.
    clock.setTempo(90.0f);
    EXPECT_EQ(clock.getTempo(), 120.0f);
    EXPECT_EQ(clock.tempo, 120.0f);
    process(100);
    // The session keeps whole microseconds per beat.
    EXPECT_NEAR(clock.getTempo(), 90.0f, 1e-3);
    // 90 BPM is 666666.67 microseconds per beat, kept as a whole number, hence the tolerance. The
    // ticks per frame are 90 * 4000 / 48000 = 7.5.
    EXPECT_NEAR(clock.getTicksPerSample(), 7.5, 1e-4);
    EXPECT_EQ(clock.changeFlags & OV::AB::SyncedClock::kTempo, uint32_t(OV::AB::SyncedClock::kTempo));
}

TEST_F(LinkClock, MasterClocksWrapAtTheLoopEndTheSetterJustStored)
{
    clock.setSyncMode(int32_t(SyncMode::Master));
    clock.setLoopStart(MusicalPosition::at(4, 0));
    clock.setLoopEnd(MusicalPosition::at(8, 0));
    clock.setLoopActive(true);
    // Tick 236000 lies between two clocks, and the next one, at 240000, coincides with the loop
    // end, so the wrap clock is the only event of the buffer.
    clock.setPosition(MusicalPosition::at(7, 236000));
    process(441);
    // 4000 ticks to the loop end are 400 frames; the wrap clock carries the
    // loop start's song position, 16.
    EXPECT_EQ(sent, (std::vector<ClockEvent>{{400, -1, kTimingClock | (16u << 8)}}));
    // The 41 frames left after the wrap at frame 400 run on from the loop start: 410 ticks.
    EXPECT_EQ(clock.getMidiRunningPosition(), MusicalPosition::at(4, 410));
}

TEST_F(LinkClock, MasterClocksRunWhileStoppedAtEveryRate)
{
    for (uint32_t rate : {44100u, 48000u, 96000u}) {
        host.setInstrumentSampleRate(rate);
        MasterClockLink master(&host, 120.0f);
        master.setSyncMode(int32_t(SyncMode::Master));
        clockFrames.clear();
        framesSoFar = 0;
        for (int i = 0; i < 100; ++i) process(master, 441);
        EXPECT_EQ(master.playing, 0);
        // 120 BPM gives 48 clocks a second: one every 918.75, 1000 or 2000 frames at the three
        // rates.
        const double framesPerClock = rate / 48.0;
        // The clock at frame 0 counts, hence the rounding up: 44100 frames hold 48, 45 and 23
        // clocks. At 44100 Hz the 49th would fall on the first frame after the run.
        ASSERT_EQ(clockFrames.size(), size_t(std::ceil(100 * 441 / framesPerClock))) << rate;
        // Each clock is held against its absolute place, not its distance from the last, so small
        // errors that add up would show.
        for (size_t k = 0; k < clockFrames.size(); ++k)
            EXPECT_LE(std::fabs(double(clockFrames[k]) - k * framesPerClock), 1.0) << rate << " clock " << k;
    }
}

TEST_F(LinkClock, TakeOverFromAPlayingMidiClockPlaysAtOnceAndKeepsTheSessionTempo)
{
    // The tempo differs from the Link clock's 120 on purpose, so that the check below can tell
    // which one survives.
    MasterClockMidi midi(&host, 100.0f);
    midi.sampleRateChanged();
    midi.setTimeSignature(3, 4);
    midi.setLoopStart(MusicalPosition::at(8, 0));
    midi.setLoopEnd(MusicalPosition::at(16, 0));
    midi.setLoopActive(true);
    midi.setLatencyMs(5);
    midi.setSyncMode(int32_t(SyncMode::Master));
    midi.setPosition(MusicalPosition::at(2, 30000));
    midi.start();
    midi.process(input, output, engine, 0, 441, 0);
    // The MIDI clock shares the output list; its events would otherwise show up in sent for the
    // Link clock.
    output.clear();
    ASSERT_EQ(midi.playing, 1);

    clock.takeOver(midi);
    // Playing, loop, latency and mode are already there before any buffer has run.
    EXPECT_EQ(clock.playing, 1);
    EXPECT_EQ(clock.loopActive, 1);
    EXPECT_EQ(clock.loopStart, MusicalPosition::at(8, 0));
    EXPECT_EQ(clock.loopEnd, MusicalPosition::at(16, 0));
    EXPECT_EQ(clock.getLatencyMs(), 5u);
    EXPECT_EQ(clock.getSyncMode(), SyncMode::Master);

    process(441);
    EXPECT_EQ(clock.getTempo(), 120.0f);
    EXPECT_EQ(clock.numerator, 3u);
    EXPECT_EQ(clock.position, midi.position);
    // 441 frames advance 4410 ticks at the session's 120 BPM; at the old clock's 100 BPM they
    // would be 3675.
    EXPECT_EQ(clock.getMidiRunningPosition(), OV::AB::shiftedPosition(midi.position, 4410));
}

TEST_F(LinkClock, TakeOverFromAStoppedClockKeepsItsPosition)
{
    MasterClockMidi midi(&host, 120.0f);
    midi.sampleRateChanged();
    midi.setSyncMode(int32_t(SyncMode::Slave));
    // An empty buffer applies the mode change before the locate is requested.
    midi.process(input, output, engine, 0, 0, 0);
    midi.setPosition(MusicalPosition::at(5, 0));
    midi.process(input, output, engine, 0, 441, 0);
    output.clear();
    ASSERT_EQ(midi.position, MusicalPosition::at(5, 0));

    // A stop of a stopped clock rewinds it; a playing one stops in place.
    for (bool wasPlaying : {false, true}) {
        MasterClockLink link(&host, 120.0f);
        if (wasPlaying) link.start();
        process(link, 100);
        ASSERT_EQ(link.playing != 0, wasPlaying);
        // Both cases must end at beat 5: the takeover has to stop a playing link, yet must not
        // leave a stopped one rewound to zero.
        link.takeOver(midi);
        EXPECT_EQ(link.getSyncMode(), SyncMode::Internal) << "a Link clock never follows MIDI";
        process(link, 100);
        EXPECT_EQ(link.playing, 0);
        EXPECT_EQ(link.position, MusicalPosition::at(5, 0)) << wasPlaying;
    }
}

TEST_F(LinkClock, AReferencePositionCountsOnlyBesideALocate)
{
    clock.setReferencePosition(MusicalPosition::at(9, 0));
    process(100);
    EXPECT_EQ(clock.referencePosition, MusicalPosition::at(0, 0));
    // The same request as before, now followed by a locate within one buffer, takes effect.
    clock.setReferencePosition(MusicalPosition::at(9, 0));
    clock.setPosition(MusicalPosition::at(1, 0));
    process(100);
    EXPECT_EQ(clock.referencePosition, MusicalPosition::at(9, 0));
}

TEST_F(LinkClock, SignaturesWithAZeroPartAreRefused)
{
    // 7/8 differs from the 4/4 a clock starts with, so a refused request is visible as no change.
    // A refusal covers both parts: 3/0 must not leave a numerator of 3.
    clock.setTimeSignature(7, 8);
    process(100);
    clock.setTimeSignature(0, 4);
    clock.setTimeSignature(3, 0);
    process(100);
    EXPECT_EQ(clock.numerator, 7u);
    EXPECT_EQ(clock.denominator, 8u);
    EXPECT_EQ(clock.getNumerator(), 7u);
}

// With a peer a start waits for the shared bar line: a start at beat 3
// tick 10000 asks for beat 4, the next bar of 4/4, and MIDI Start goes out,
// without a song position, in the buffer in which the session reaches it.
TEST(LinkClockWithPeer, StartWaitsForTheSharedBarLine)
{
    // Filled inside the callback and judged after it; an early return leaves the defaults, with
    // met false.
    struct Outcome {
        bool met = false;
        MusicalPosition requested;
        std::vector<ClockEvent> startBuffer;
        MusicalPosition startBufferEnd;
        bool playing = false;
        double barPhase = 0, peerPhase = 0;
    } outcome;
    const std::string why = testing_support::runOnPrivateLoopback([&outcome] {
        InterfaceBase host;
        host.setInstrumentSampleRate(48000);
        MasterClockLink clock(&host, 120.0f);
        platform::link::LinkSession peer(120.0);
        clock.getSession().enable(true);
        peer.enable(true);
        // Both sides must see each other, or the start would not wait for a shared bar.
        outcome.met = testing_support::pollUntil(
            [&] { return clock.getSession().numPeers() == 1 && peer.numPeers() == 1; }, std::chrono::seconds(30));
        if (!outcome.met) return;

        OV::GP::Atomic::RegularAllocator pool(OV::AB::EventList::kNodeSize, 200);
        OV::AB::EventList input(pool), output(pool), engine(pool);
        clock.setSyncMode(int32_t(SyncMode::Master));
        clock.setPosition(MusicalPosition::at(3, 10000));
        clock.start();
        // Buffers of 441 frames at a device's pace, for at most three bars.
        auto due = std::chrono::steady_clock::now();
        // A bar lasts 2 s and 700 buffers about 6.4 s, so a bar line comes well before the loop
        // gives up. It ends early once the start buffer is captured.
        for (int i = 0; i < 700 && outcome.startBuffer.empty(); ++i) {
            clock.process(input, output, engine, 0, 441, 0);
            // The first buffer takes the start request, so the requested beat is known only after
            // it.
            if (i == 0) outcome.requested = clock.getRequestedStart();
            if (!clock.isMidiStartPending()) {
                // Copied before the list is cleared below, in the first buffer that leaves no MIDI
                // start pending.
                outcome.startBuffer = ab_testing::clockEvents(output);
                outcome.startBufferEnd = clock.getBufferEndPosition();
                outcome.playing = clock.playing != 0;
            }
            output.clear();
            // 441 frames at 48 kHz last 9187.5 microseconds. The deadline advances from the
            // previous deadline, not from the wake-up time, so late wake-ups do not add up.
            due += std::chrono::microseconds(9188);
            std::this_thread::sleep_until(due);
        }
        // Both sessions are read for the same instant, from freshly captured states, so that their
        // phases can be compared.
        const int64_t t = int64_t(platform::currentTimeUs());
        clock.getSession().captureAudioState();
        peer.captureAudioState();
        // fmod keeps the sign of its operand, so 100 bars are added to bring a negative beat above
        // zero: -1 becomes 399, phase 3.
        outcome.barPhase = std::fmod(clock.getSession().beatAtTime(t, 4.0) + 400.0, 4.0);
        outcome.peerPhase = peer.phaseAtTime(t, 4.0);
        clock.getSession().enable(false);
        peer.enable(false);
    });
    // A loopback that cannot be set up skips the test; peers that do not meet on a working one
    // fail it.
    if (!why.empty()) GTEST_SKIP() << "Link peers cannot meet here (" << why << ")";

    ASSERT_TRUE(outcome.met) << "the peers did not see each other within 30 s";
    EXPECT_EQ(outcome.requested, MusicalPosition::at(4, 0));
    ASSERT_FALSE(outcome.startBuffer.empty()) << "no MIDI start within three bars";
    EXPECT_EQ(outcome.startBuffer.front(), (ClockEvent{0, -1, kStart}));
    for (const ClockEvent& e : outcome.startBuffer)
        EXPECT_NE(e.message & 0xFFFF0000u, 0x10F20000u) << "no song position";
    EXPECT_FALSE(outcome.startBufferEnd < MusicalPosition::at(4, 0));
    EXPECT_TRUE(outcome.playing);
    // The clock's bars are the session's bars.
    double apart = std::fabs(outcome.barPhase - outcome.peerPhase);
    // Phases wrap at the bar, so the shorter way round counts: 3.999 and 0.001 are 0.002 beats
    // apart, not 3.998.
    apart = std::min(apart, 4.0 - apart);
    // A beat is 500 ms at 120 BPM, so the bars must agree within a millisecond.
    EXPECT_LT(apart * 500.0, 1.0) << outcome.barPhase << " " << outcome.peerPhase;
}

} // namespace

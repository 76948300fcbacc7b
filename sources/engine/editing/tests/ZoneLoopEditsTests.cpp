// Loop and slice edits of a zone through a hosted rack: the loop editor's
// clamps and snaps, the machines that drop the alternating option, the keys
// a sliced zone's export takes, clicked boundaries and nudges, and each loop
// edit heard as the loop's period while a note holds.

#include "engine/editing/GroupSoloEdits.h"
#include "engine/editing/ZoneEnvelopeEdits.h"
#include "engine/editing/ZoneLoopCommands.h"
#include "engine/editing/ZoneLoopEdits.h"
#include "engine/editing/ZoneSliceEdits.h"
#include "engine/patch/BLoop.h"
#include "engine/processing/tests/HostedGroupTest.h"
#include "engine/processing/tests/RenderingThread.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

namespace zone_loop_edits_test {

using sample_signals::Signal;

// Frames that never repeat: a loop's period is the only repetition heard.
Signal Noise(int64_t frames)
{
    // One channel only; the tests read the rendered output back through `heard[0]` in the same
    // way.
    Signal signal(1, std::vector<float>(size_t(frames)));
    // The seed is fixed, so each call returns the same frames for the same length and a failing
    // period or end position can be reproduced.
    uint32_t state = 12345;
    for (float& x : signal[0]) {
        // Unsigned arithmetic wraps modulo 2^32 by definition, so the generator needs no masking.
        // Only the upper 16 bits of the state are used below.
        state = state * 1664525u + 1013904223u;
        // The upper 16 bits run from 0 to 65535, so x runs from -0.5 to just under 0.5. A single
        // frame can come out as exactly 0, for an upper half of 32768.
        x = float(int32_t(state >> 16) - 32768) / 65536.0f;
    }
    return signal;
}

// Builds a fresh hosted group with one looped zone per call of MakeZone, and then edits it through
// the engine by index as the editor would: program 0, zone 0, loop 0. The stored fields (start,
// length, xfadeLength) hold the edit, the live ones hold what the voices play, and the tests
// compare the two.
class ZoneLoopEdits : public engine_test::HostedGroupTest {
protected:
    // Zone 0 over `signal` with loop 0 from `start` over `length` frames.
    BZone& MakeZone(const Signal& signal, int32_t start, int32_t length)
    {
        // Several tests call MakeZone in a loop. The samples of the zones from the round before
        // are released before MakeHostedGroup sets up the next group, so the order of these two
        // calls matters.
        engine_test::ReleaseZoneSamples(program_);
        MakeHostedGroup(44100.0f);
        BZone* zone = AddZone(signal);
        EXPECT_NE(zone, nullptr);
        BLoop& loop = *zone->loops.GetLoop(0);
        // Stored and live bounds start out equal. An edit that leaves the live pair behind, as
        // during a drag on a streamed sample, can then be told from one that updates both.
        loop.start = loop.liveStart = start;
        loop.length = loop.liveLength = length;
        loop.mode = BLoop::kModeUntilEnd;
        zone->loops.SetLoopCount(1);
        program_->RebuildKeyZoneTable();
        return *zone;
    }

    // Looked up on each call and not kept, because MakeZone replaces the zone: a reference held
    // from one round would not belong to the zone of the next.
    BLoop& Loop(int32_t n = 0) { return *program_->GetZone(0)->loops.GetLoop(n); }
    BEngine& Engine() { return *rack_; }
};

TEST_F(ZoneLoopEdits, StartsAndEndsStayInsideTheSample)
{
    // `edit` returns the edit's own result, so one loop can check both the return value and the
    // fields it left behind.
    struct Case {
        const char* name;
        std::function<int32_t(BEngine&)> edit;
        int32_t start, length;
    };
    // The loop starts as 100 to 1100 in 10000 frames. A start at 9500 leaves 10000 - 9500 = 500
    // frames; a start at 12000 lies outside, so the loop is moved whole to 10000 - 1000 = 9000.
    // The value given to SetZoneLoopEnd counts from the loop's start: 20000 would reach 20100 and
    // is cut to 10000 - 100 = 9900, and 2 is raised to the shortest length, 4.
    const std::vector<Case> cases = {
        {"a start near the end shortens the loop",
         [](BEngine& e) { return SetZoneLoopStart(e, 0, 0, 0, 9500, true, false, false); }, 9500, 500},
        {"a start past the end keeps the length",
         [](BEngine& e) { return SetZoneLoopStart(e, 0, 0, 0, 12000, true, false, false); }, 9000, 1000},
        {"a negative start is 0", [](BEngine& e) { return SetZoneLoopStart(e, 0, 0, 0, -50, true, false, false); }, 0,
         1000},
        {"an end 2 frames on keeps 4", [](BEngine& e) { return SetZoneLoopEnd(e, 0, 0, 0, 2, true, false, false); },
         100, 4},
        {"an end past the sample ends with it",
         [](BEngine& e) { return SetZoneLoopEnd(e, 0, 0, 0, 20000, true, false, false); }, 100, 9900},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeZone(Noise(10000), 100, 1000);
        // Read after MakeZone, so that building the zone does not count as a change.
        const int32_t counter = program_->changeCounter;
        EXPECT_EQ(c.edit(Engine()), 0);
        EXPECT_EQ(Loop().start, c.start);
        EXPECT_EQ(Loop().length, c.length);
        // A sample in memory plays the edit at once.
        EXPECT_EQ(Loop().liveStart, c.start);
        EXPECT_EQ(Loop().liveLength, c.length);
        // One edit counts as one change, even where it alters both the start and the length.
        EXPECT_EQ(program_->changeCounter, counter + 1);
    }
}

TEST_F(ZoneLoopEdits, PointsSnapToSlicesOrCrossingsAndStayWithoutOne)
{
    // Slices at 0, 480 and 960 with the grid on: an end asked at 700 lands on 480.
    BZone& sliced = MakeZone(Noise(10000), 0, 1000);
    sliced.gridMode = BZone::kGridFixed;
    // The loop starts at 0 here, so the position of its end and its length are the same number and
    // the check on the length reads as a slice position.
    sliced.slices = SliceTable{{0, 0.0f, 0}, {480, 480.0f, 0}, {960, 960.0f, 0}};
    EXPECT_EQ(SetZoneLoopEnd(Engine(), 0, 0, 0, 700, true, true, false), 0);
    EXPECT_EQ(Loop().length, 480);

    // A rising ramp crosses zero once, at frame 500.
    Signal ramp(1, std::vector<float>(4000));
    // Frame 499 is -0.5 / 4000 and frame 500 is +0.5 / 4000. The half-frame offset keeps every
    // sample off exact zero, so the crossing is a change of sign between two frames and 500 is the
    // first frame past it.
    for (size_t f = 0; f < ramp[0].size(); ++f)
        ramp[0][f] = (float(f) - 499.5f) / 4000.0f;
    BZone& crossing = MakeZone(ramp, 2000, 1000);
    crossing.loopSnapMode = zone_loop::kSnapZeroCrossing;
    // The search runs forward from the frame asked for, so 100 ends up 400 frames later, at the
    // ramp's only crossing.
    EXPECT_EQ(SetZoneLoopStart(Engine(), 0, 0, 0, 100, true, false, false), 0);
    EXPECT_EQ(Loop().start, 500);
    // Searching on from 600 finds none before the sample ends: the start
    // stays, it never becomes -1.
    EXPECT_EQ(SetZoneLoopStart(Engine(), 0, 0, 0, 600, true, false, false), 0);
    EXPECT_EQ(Loop().start, 500);
    EXPECT_EQ(Loop().liveStart, 500);
    // Taken as it stands after the start edits, since the check below is only that the end edit
    // leaves it alone.
    const int32_t length = Loop().length;
    // With the start already on the only crossing, the end has none left to snap to. The call
    // still returns 0: finding no crossing is not an error, it just keeps the old end.
    EXPECT_EQ(SetZoneLoopEnd(Engine(), 0, 0, 0, 900, true, false, false), 0);
    EXPECT_EQ(Loop().length, length);
}

TEST_F(ZoneLoopEdits, AStreamedSampleKeepsItsVoicesLoopUntilTheDragEnds)
{
    BZone& zone = MakeZone(Noise(10000), 100, 1000);
    // The flag is set by hand on a sample held in memory. That is enough to put the edits on their
    // streamed path without a file to stream from.
    zone.GetSample()->streaming = 1;
    // The last argument says that the drag is still going on. For these three calls the stored
    // fields take the new values, while the live ones must stay at the 100, 1000 and 0 they had
    // after MakeZone.
    EXPECT_EQ(SetZoneLoopStart(Engine(), 0, 0, 0, 300, true, false, true), 0);
    EXPECT_EQ(SetZoneLoopEnd(Engine(), 0, 0, 0, 500, true, false, true), 0);
    EXPECT_EQ(SetZoneLoopXfade(Engine(), 0, 0, 0, 40, true), 0);
    EXPECT_EQ(Loop().start, 300);
    EXPECT_EQ(Loop().length, 500);
    EXPECT_EQ(Loop().liveStart, 100);
    EXPECT_EQ(Loop().liveLength, 1000);
    EXPECT_EQ(Loop().liveXfadeLength, 0);
    // The same start again, now with the drag over. No closing call names the end, yet liveLength
    // must become 500 as well: ending the drag hands over the stored loop, not just the value
    // passed in.
    EXPECT_EQ(SetZoneLoopStart(Engine(), 0, 0, 0, 300, true, false, false), 0);
    EXPECT_EQ(SetZoneLoopXfade(Engine(), 0, 0, 0, 40, false), 0);
    EXPECT_EQ(Loop().liveStart, 300);
    EXPECT_EQ(Loop().liveLength, 500);
    EXPECT_EQ(Loop().liveXfadeLength, 40);
    // Put back before the fixture takes the zone down, since the sample was in memory all along.
    zone.GetSample()->streaming = 0;
}

// The first part asks for an alternating loop on four source modes and the second stores tuning,
// count and crossfade on the zone left by the last round.
TEST_F(ZoneLoopEdits, ModeTuningCountAndCrossfadeAreStoredAsTheMachineAllows)
{
    struct Case {
        int32_t sourceMode;
        uint8_t alternating;
    };
    // The alternating option is requested as true in every round. kSampler and kDFD keep it;
    // kTimeMachine and kBeatMachine store 0, but the call still succeeds and the loop mode is
    // taken all the same.
    for (const Case c : {Case{BParSrcMode::kSampler, 1}, Case{BParSrcMode::kDFD, 1},
                         Case{BParSrcMode::kTimeMachine, 0}, Case{BParSrcMode::kBeatMachine, 0}}) {
        SCOPED_TRACE(c.sourceMode);
        MakeZone(Noise(10000), 100, 1000);
        // Set after MakeZone, because that call builds a new group and would discard a mode set
        // earlier.
        Group().sourceMode.sourceMode = c.sourceMode;
        EXPECT_EQ(SetZoneLoopMode(Engine(), 0, 0, 0, BLoop::kModeUntilRelease, true), 0);
        EXPECT_EQ(Loop().mode, BLoop::kModeUntilRelease);
        EXPECT_EQ(Loop().alternating, c.alternating);
    }
    // The tuning goes in as octaves and is stored as a ratio: -1 gives 2^-1 = 0.5.
    EXPECT_EQ(SetZoneLoopTuning(Engine(), 0, 0, 0, -1.0f), 0);
    EXPECT_FLOAT_EQ(Loop().tune, 0.5f);
    // A value that is not a number is dropped while the call still reports 0, so the ratio from
    // the edit before must survive.
    EXPECT_EQ(SetZoneLoopTuning(Engine(), 0, 0, 0, std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_FLOAT_EQ(Loop().tune, 0.5f);
    EXPECT_EQ(SetZoneLoopCount(Engine(), 0, 0, 0, 3), 0);
    EXPECT_EQ(Loop().count, 3);
    // With the drag flag off the crossfade reaches the stored and the live field in the same call.
    EXPECT_EQ(SetZoneLoopXfade(Engine(), 0, 0, 0, 250, false), 0);
    EXPECT_EQ(Loop().xfadeLength, 250);
    EXPECT_EQ(Loop().liveXfadeLength, 250);
}

TEST_F(ZoneLoopEdits, BadIndexesAndZonesWithoutSampleChangeNothing)
{
    MakeZone(Noise(10000), 100, 1000);
    // The new zone gets index 1, which the third case below relies on: a zone that exists but has
    // no sample to loop.
    ASSERT_EQ(program_->AddZone(0), 1); // no sample
    // Read after the second zone was added, so only the refused edits could still move it.
    const int32_t counter = program_->changeCounter;
    struct Case {
        int32_t program, zone, loop;
    };
    // Loops run from 0 to 7, so 8 is the first index past them. Zone 1 has no sample, zone 2 is
    // one past the last zone, and the remaining cases have a bad zone or program index with the
    // others in order.
    for (const Case c : {Case{0, 0, 8}, Case{0, 0, -1}, Case{0, 1, 0}, Case{0, 2, 0}, Case{0, -1, 0}, Case{1, 0, 0},
                         Case{-1, 0, 0}, Case{8192, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << c.program << "/" << c.zone << "/" << c.loop);
        EXPECT_EQ(SetZoneLoopStart(Engine(), c.program, c.zone, c.loop, 10, true, false, false), -1);
        EXPECT_EQ(SetZoneLoopEnd(Engine(), c.program, c.zone, c.loop, 10, true, false, false), -1);
        EXPECT_EQ(SetZoneLoopCount(Engine(), c.program, c.zone, c.loop, 1), -1);
        EXPECT_EQ(SetZoneLoopTuning(Engine(), c.program, c.zone, c.loop, 1.0f), -1);
        EXPECT_EQ(SetZoneLoopMode(Engine(), c.program, c.zone, c.loop, 3, false), -1);
        EXPECT_EQ(SetZoneLoopXfade(Engine(), c.program, c.zone, c.loop, 10, false), -1);
        EXPECT_EQ(ResetZoneLoop(Engine(), c.program, c.zone, c.loop), -1);
    }
    // Eight cases with seven calls each make 56 refused edits, and together they must leave the
    // counter and loop 0 as they were.
    EXPECT_EQ(program_->changeCounter, counter);
    EXPECT_EQ(Loop().start, 100);
    EXPECT_EQ(Loop().length, 1000);
}

// A reset loop is a cleared record; the note held in it plays on to the
// sample's end from where it was, and ends there.
TEST_F(ZoneLoopEdits, AResetLoopIsClearedAndTheHeldNotePlaysOutToTheSamplesEnd)
{
    constexpr int32_t kFrames = 6000;
    constexpr int32_t kStart = 2000;
    constexpr int32_t kLength = 3000;
    MakeZone(Noise(kFrames), kStart, kLength);
    // These edits move mode, alternating, count, tuning and crossfade away from their cleared
    // values. Without them the checks after the reset would pass on fields that had never been
    // set.
    ASSERT_EQ(SetZoneLoopMode(Engine(), 0, 0, 0, BLoop::kModeUntilRelease, true), 0);
    ASSERT_EQ(SetZoneLoopCount(Engine(), 0, 0, 0, 40), 0);
    ASSERT_EQ(SetZoneLoopTuning(Engine(), 0, 0, 0, -1.0f), 0);
    ASSERT_EQ(SetZoneLoopXfade(Engine(), 0, 0, 0, 120, false), 0);
    Loop().storedVersion = 7;
    const int32_t counter = program_->changeCounter;
    ASSERT_EQ(ResetZoneLoop(Engine(), 0, 0, 0), 0);
    EXPECT_EQ(program_->changeCounter, counter + 1);
    const BLoop& loop = Loop();
    EXPECT_EQ(loop.start, 0);
    EXPECT_EQ(loop.length, 0);
    EXPECT_EQ(loop.liveStart, 0);
    EXPECT_EQ(loop.liveLength, 0);
    EXPECT_EQ(loop.count, 0);
    EXPECT_EQ(loop.alternating, 0);
    EXPECT_EQ(loop.mode, BLoop::kModeNone);
    // The cleared ratio is 1, not 0: it is a factor on the pitch, and 1 leaves the loop
    // untransposed.
    EXPECT_FLOAT_EQ(loop.tune, 1.0f);
    EXPECT_EQ(loop.xfadeLength, 0);
    EXPECT_EQ(loop.liveXfadeLength, 0);
    // The version is the other field that does not go to zero; the 7 written above must be
    // replaced by the current one.
    EXPECT_EQ(loop.storedVersion, BLoop::kVersion);

    for (const uint32_t block : {1u, 17u, 33u, 441u}) {
        SCOPED_TRACE(testing::Message() << "blocks of " << block);
        MakeZone(Noise(kFrames), kStart, kLength);
        NoteOn(0);
        // 0 stands for "not reset yet", so the callback resets the loop once, at the first block
        // boundary from 11500 on. That boundary differs with the block size, which is why the
        // actual frame is kept.
        size_t resetAt = 0;
        const Signal heard = Render(20000, block, [&](size_t done) {
            // Inside the loop, not on its turn.
            if (resetAt == 0 && done >= 11500) {
                EXPECT_EQ(ResetZoneLoop(Engine(), 0, 0, 0), 0);
                resetAt = done;
            }
        });
        // The note starts at output frame 0 and reads one sample frame per output frame, entering
        // the loop at 2000 and going round every 3000. For a reset at 11500 this gives 2000 + 9500
        // % 3000 = 2500.
        const auto position = int32_t(size_t(kStart) + (resetAt - size_t(kStart)) % size_t(kLength));
        // From 2500 there are 6000 - 2500 = 3500 frames left, so the sound ends at 11500 + 3500 =
        // 15000, well inside the 20000 rendered.
        const size_t end = resetAt + size_t(kFrames - position);
        size_t last = 0;
        for (size_t f = 0; f < heard[0].size(); ++f)
            if (heard[0][f] != 0.0f) last = f;
        // The last frame that is not zero marks the end. Two frames of tolerance allow for the
        // index being one before the end and for noise that happens to be 0 there.
        EXPECT_NEAR(double(last), double(end), 2.0) << "reset at " << resetAt;
    }
}

// The lag at which the output repeats itself best over `window` frames from `first`.
int32_t PeriodAt(const std::vector<float>& x, size_t first, size_t window, int32_t maxLag)
{
    // The caller must supply at least first + window + maxLag frames, as the comparison reads that
    // far ahead.
    int32_t best = 0;
    double bestError = std::numeric_limits<double>::max();
    // Small lags are left out: at lag 0 any signal matches itself perfectly.
    for (int32_t lag = 64; lag <= maxLag; ++lag) {
        double error = 0.0;
        for (size_t f = first; f < first + window; ++f)
            error += std::fabs(double(x[f]) - double(x[f + size_t(lag)]));
        // A strict comparison keeps the shortest lag when several match equally well. A period of
        // 1500 also repeats at 3000, and the first one found must win.
        if (error < bestError) {
            bestError = error;
            best = lag;
        }
    }
    return best;
}

TEST_F(ZoneLoopEdits, EachLoopEditIsHeardAsTheLoopsPeriodWhileTheNoteHolds)
{
    constexpr int32_t kFrames = 6000;
    // The note has entered the loop at 2000 and gone round it several times by then.
    constexpr int32_t kEditAt = 11000;
    struct Case {
        const char* name;
        std::function<void(BEngine&)> edit;
        int32_t period;
    };
    // The loop is 2000 to 5000, a period of 3000. Setting the end gives 1500 directly; a start at
    // 6000 - 1200 = 4800 leaves only 1200 frames before the sample's end; one octave up plays the
    // same 3000 frames twice as fast, in 1500.
    const std::vector<Case> cases = {
        {"end", [](BEngine& e) { SetZoneLoopEnd(e, 0, 0, 0, 1500, true, false, false); }, 1500},
        {"start", [](BEngine& e) { SetZoneLoopStart(e, 0, 0, 0, kFrames - 1200, true, false, false); }, 1200},
        {"tuning", [](BEngine& e) { SetZoneLoopTuning(e, 0, 0, 0, 1.0f); }, 1500},
    };
    for (const uint32_t block : {1u, 17u, 33u, 441u}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", blocks of " << block);
            MakeZone(Noise(kFrames), 2000, 3000);
            NoteOn(0);
            bool edited = false;
            const Signal heard = Render(kEditAt + 10000, block, [&](size_t done) {
                // The callback comes between blocks, so the edit lands on the first boundary from
                // 11000 on, and the flag keeps it from being repeated at later ones.
                if (!edited && done >= size_t(kEditAt)) {
                    c.edit(Engine());
                    edited = true;
                }
            });
            // Reads up to frame 6000 + 1000 + 3500 = 10500, which is still before the edit, so
            // only the old period can be heard.
            EXPECT_EQ(PeriodAt(heard[0], 6000, 1000, 3500), 3000);
            // Starts 5000 frames after kEditAt, more than one pass of the old loop, so that the
            // pass under way at the edit is over. It reads up to 20500 of the 21000 frames
            // rendered.
            EXPECT_EQ(PeriodAt(heard[0], size_t(kEditAt) + 5000, 1000, 3500), c.period);
        }
    }
}

TEST_F(ZoneLoopEdits, SlicesTakeTheLowestFreeRunOfKeys)
{
    // A table of n slices needs n + 1 boundaries, the last being the end; 8 slices give entries at
    // 0, 100, and so on up to 800.
    const auto slices = [](int32_t count) {
        std::vector<SliceTable::Entry> entries;
        for (int32_t i = 0; i <= count; ++i)
            entries.push_back({i * 100, float(i * 100), 0});
        return SliceTable(entries);
    };
    struct Case {
        const char* name;
        int32_t slices;
        int16_t low, high;
        bool findFree;
        int32_t first, count;
    };
    // The zone keeps at least one key for itself, so 127 slices fit beside it and 128 cannot.
    // Without the search the run begins at the start key, even on keys the zone covers: from 50 up
    // to 127 there are 78 keys, so 79 slices get none at all instead of a shortened run.
    const std::vector<Case> cases = {
        {"8 slices beside keys 36-60", 8, 36, 60, true, 0, 8},
        {"127 slices on an empty keyboard", 127, 127, 127, true, 0, 127},
        {"128 slices never", 128, 127, 127, true, 0, 0},
        {"without the search from the start key", 8, 0, 60, false, 50, 8},
        {"from the start key up to 127", 78, 0, 60, false, 50, 78},
        {"from the start key past 127: none", 79, 0, 60, false, 50, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BZone& zone = MakeZone(Noise(20000), 0, 0);
        zone.lowKey = c.low;
        zone.highKey = c.high;
        zone.rootKey = c.low;
        zone.slices = slices(c.slices);
        // Filled beforehand with a key that belongs to no result, so the size check also shows
        // that the call replaces the list and does not append to it.
        std::vector<int16_t> keys = {99};
        uint8_t room = 7;
        AllocateSliceKeys(Engine(), 0, 0, 50, c.findFree, keys, false, &room);
        ASSERT_EQ(int32_t(keys.size()), c.count);
        for (int32_t i = 0; i < c.count; ++i)
            EXPECT_EQ(keys[size_t(i)], c.first + i);
    }

    // Every key taken, the roots above: room can be made by raising the zone.
    BZone& zone = MakeZone(Noise(20000), 0, 0);
    zone.lowKey = 0;
    zone.rootKey = 60;
    zone.slices = slices(8);
    std::vector<int16_t> keys;
    uint8_t room = 0;
    // With the flag before `room` off, the call only reports: no keys are handed out, and room
    // says that raising the zone would free enough.
    AllocateSliceKeys(Engine(), 0, 0, 50, true, keys, false, &room);
    EXPECT_TRUE(keys.empty());
    EXPECT_EQ(room, 1);
    // With the flag on, the zone gives up exactly the 8 keys needed: its low key goes from 0 to 8,
    // still below the root at 60, and the slices take 0 to 7.
    AllocateSliceKeys(Engine(), 0, 0, 50, true, keys, true, &room);
    ASSERT_EQ(keys.size(), 8u);
    EXPECT_EQ(keys.front(), 0);
    EXPECT_EQ(zone.lowKey, 8);
    EXPECT_EQ(zone.highKey, 127);
}

TEST_F(ZoneLoopEdits, AClickedBoundaryIsAddedOnceAndNudgesMoveByOneFrame)
{
    BZone& zone = MakeZone(Noise(10000), 1000, 2000);
    // The two entries are the sample's start and end, so the table describes one slice before the
    // marker is added.
    zone.slices = SliceTable{{0, 0.0f, 0}, {10000, 10000.0f, 0}};
    AddZoneSliceMarker(Engine(), 0, 0, 4000);
    AddZoneSliceMarker(Engine(), 0, 0, 4000);
    ASSERT_EQ(zone.slices.GetCount(), 3);
    EXPECT_EQ(zone.slices[1].position, 4000);

    zone.slices.clear();
    zone.selected = 1;
    // -1 in place of a zone index addresses the selected zones. With the flag true the end moves:
    // the start stays at 1000 and the length grows to 2001.
    NudgeZoneLoops(Engine(), 0, -1, true, 1);
    EXPECT_EQ(Loop().start, 1000);
    EXPECT_EQ(Loop().length, 2001);
    // With the flag false the start moves and the end is held at 3001, so one frame to the left
    // makes the length 2002.
    NudgeZoneLoops(Engine(), 0, -1, false, -1);
    EXPECT_EQ(Loop().start, 999);
    EXPECT_EQ(Loop().start + Loop().length, 3001);
    // Zones with a grid, and unselected zones, stay.
    zone.gridMode = BZone::kGridFixed;
    NudgeZoneLoops(Engine(), 0, -1, true, 1);
    zone.gridMode = BZone::kGridNone;
    zone.selected = 0;
    NudgeZoneLoops(Engine(), 0, -1, true, 1);
    // Still 2002: neither the nudge under a grid nor the one without a selection counted.
    EXPECT_EQ(Loop().length, 2002);
}

// Every slice locked but the fixed grid's anchor and the end; of the
// unlocked boundaries every one goes but the start, the anchor and the end.
// A zone without slices refuses both; nothing to do changes nothing.
TEST_F(ZoneLoopEdits, WholeTableEditsKeepTheStartTheAnchorTheEndAndLockedBoundaries)
{
    BZone& zone = MakeZone(Noise(10000), 1000, 2000);
    // -1 means that there was no table to work on, unlike the 0 further down for a table with
    // nothing left to change.
    EXPECT_EQ(LockAllZoneSlices(Engine(), 0, 0), -1);
    EXPECT_EQ(RemoveUnlockedZoneSliceMarkers(Engine(), 0, 0), -1);
    constexpr uint32_t kGrid = BEngineTypes::kSliceFromGrid;
    // A locked boundary is stored with the kSliceMuted flag; there is no separate bit for the lock
    // in this test.
    constexpr uint32_t kLocked = BEngineTypes::kSliceMuted;
    // 2000 is the first boundary from the grid and so its anchor, while 4000 is an ordinary grid
    // boundary.
    zone.slices = SliceTable{{0, 0.0f, 0},         {2000, 2000.0f, kGrid},   {4000, 4000.0f, kGrid},
                             {6000, 6000.0f, kLocked}, {8000, 8000.0f, 0}, {10000, 10000.0f, 0}};
    // Both helpers go through program_ on each call, so they read the table as it is after the
    // edit.
    const auto flags = [&] {
        std::vector<uint32_t> all;
        for (const BZone::Slice& slice : program_->GetZone(0)->slices) all.push_back(slice.flags);
        return all;
    };
    const auto positions = [&] {
        std::vector<int32_t> all;
        for (const BZone::Slice& slice : program_->GetZone(0)->slices) all.push_back(slice.position);
        return all;
    };
    // The result counts the removed boundaries: 4000 and 8000. 0, 2000 and 10000 stay by their
    // role, 6000 by its lock.
    EXPECT_EQ(RemoveUnlockedZoneSliceMarkers(Engine(), 0, 0), 2);
    EXPECT_EQ(positions(), (std::vector<int32_t>{0, 2000, 6000, 10000}));
    // Only the boundary at 0 is newly locked: 6000 was already, and the anchor and the end are
    // passed over.
    EXPECT_EQ(LockAllZoneSlices(Engine(), 0, 0), 1);
    EXPECT_EQ(flags(), (std::vector<uint32_t>{kLocked, kGrid, kLocked, 0}));
    EXPECT_EQ(LockAllZoneSlices(Engine(), 0, 0), 0);
    EXPECT_EQ(RemoveUnlockedZoneSliceMarkers(Engine(), 0, 0), 0);
    EXPECT_EQ(positions(), (std::vector<int32_t>{0, 2000, 6000, 10000}));
}

// Loop, slice, envelope and solo edits while another thread renders a held
// chord: run under ThreadSanitizer, nothing may race, and the audio thread
// never meets a freed point list or slice table.
TEST_F(ZoneLoopEdits, EditsWhileAnotherThreadRendersNeverRace)
{
    BZone& zone = MakeZone(Noise(20000), 2000, 3000);
    zone.slices = SliceTable{{0, 0.0f, 0}, {20000, 20000.0f, 0}};
    ASSERT_EQ(AddZoneEnvelope(Engine(), 0, 0, zone_envelope::kVolume), 0);
    SetZoneEnvelopePointLevel(Engine(), 0, 0, 0, 0, 0.5f);
    NoteOn(0, 60);
    NoteOn(1, 64);
    NoteOn(2, 67);
    // Started after the notes are on, so the voices are already using the loop, the envelope and
    // the slice table when the first edit arrives.
    engine_test::RenderingThread audio(*host_, 33);
    for (int32_t round = 0; round < 8; ++round) {
        SetZoneLoopStart(Engine(), 0, 0, 0, 1000 + 100 * round, true, false, false);
        SetZoneLoopEnd(Engine(), 0, 0, 0, 1500 + 50 * round, true, false, false);
        SetZoneLoopTuning(Engine(), 0, 0, 0, 0.1f * float(round));
        SetZoneLoopXfade(Engine(), 0, 0, 0, 10 * round, false);
        SetZoneLoopMode(Engine(), 0, 0, 0, round % 2 == 0 ? BLoop::kModeUntilEnd : BLoop::kModeUntilRelease, true);
        // Waiting for blocks in the middle and later in each round makes the renderer run between
        // the edits, so that they do not all finish before it has seen one.
        audio.WaitForBlocks(2);
        // Each round asks for a different position, so the slice table really changes every time.
        AddZoneSliceMarker(Engine(), 0, 0, 5000 + 32 * round);
        AddZoneEnvelopePoint(Engine(), 0, 0, 0, 3000 + 200 * round, 0.8f, false);
        if (round % 2 == 1)
            DeleteZoneEnvelopePoint(Engine(), 0, 0, 0, 1);
        SetGroupSolo(Engine(), 0, 0, round % 2 == 0);
        SetGroupMute(Engine(), 0, 0, round % 3 == 0);
        audio.WaitForBlocks(2);
        // Goes through loops 1 to 7 and back to 1, and so leaves loop 0 alone, whose start is
        // checked at the end.
        ResetZoneLoop(Engine(), 0, 0, 1 + round % 7);
    }
    // The rendering stops before the fields are read for the checks.
    audio.Stop();
    // The last round is 7: 1000 + 100 * 7 = 1700.
    EXPECT_EQ(Loop().start, 1700);
    // The envelope begins with one point, gains one in each of 8 rounds and loses one in each of
    // the 4 odd rounds: 1 + 8 - 4 = 5.
    EXPECT_EQ(program_->GetZone(0)->levelEnvelopes[0].pointCount, 5);
}

} // namespace zone_loop_edits_test

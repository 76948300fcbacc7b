/*
 * Exercises the slice table of a sample zone: laying a grid, moving, muting and selecting slices,
 * snapping markers, and deriving tempo and length. The fixture builds an engine with one program,
 * one group and one zone around a sample of 48000 frames at 48 kHz. Tests either write the table
 * and grid mode straight into the zone or let the engine compute them, then read the result back
 * from the same zone. Changes to the grid or the sample window lead to a rebuild, which adds
 * boundaries for the zone's start, its end and its playing loops.
 */
#include "EngineTestSupport.h"

#include "engine/core/BInstrument.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"

#include <vector>

namespace {

constexpr int32_t kProgram = 0;
constexpr int32_t kFrames = 48000;
// The 1-second sample is one bar of 2/4, which makes 120 beats per minute:
// 1/16 notes, quarter-note beats, 48 kHz.
constexpr int32_t kSixteenth = 6000;

// The fixture owns the engine and the sample; `program_` and `zone_` are plain pointers into the
// engine and end with it. The zone merely borrows the sample.
class ZoneSliceTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        SetThreads(1);
        engine_ = std::make_unique<BInstrument>(nullptr);
        program_ = engine_->GetRack()->CreateProgram(kProgram);
        ASSERT_NE(program_, nullptr);
        // The zone is added to group 0, so the group has to exist first.
        ASSERT_GE(program_->AddGroup(), 0);
        zoneIndex_ = program_->AddZone(0);
        ASSERT_GE(zoneIndex_, 0);
        zone_ = program_->GetZone(zoneIndex_);
        sample_.info.frameCount = kFrames;
        sample_.info.sampleRate = 48000;
        zone_->SetSample(&sample_);
        zone_->measureNum = 2;
        zone_->measureDenom = 4;
    }
    void TearDown() override
    {
        // The sample belongs to the fixture, so the zone lets go of it while both are still alive;
        // the engine, and the zone with it, goes afterwards.
        zone_->SetSample(nullptr);
        engine_.reset();
        EngineTest::TearDown();
    }

    std::vector<int32_t> Positions() const
    {
        std::vector<int32_t> out;
        for (const BZone::Slice& s : zone_->slices)
            out.push_back(s.position);
        return out;
    }
    // Writes the table directly, without a rebuild, so a test can start from tables the engine
    // would have completed, such as one with no boundary at 0.
    void SetTable(std::vector<int32_t> positions, uint32_t flags = 0)
    {
        zone_->slices.clear();
        for (int32_t p : positions)
            zone_->slices.push_back({p, 0.0f, flags});
    }
    uint32_t Flags(int32_t index) const { return zone_->slices[index].flags; }

    BSamplePoolItem sample_{BPath(), 0};
    std::unique_ptr<BInstrument> engine_;
    BProgram* program_ = nullptr;
    BZone* zone_ = nullptr;
    int32_t zoneIndex_ = -1;
};

TEST_F(ZoneSliceTest, FixedGridComesFromNoneButAutoSlicesAreKept)
{
    ASSERT_EQ(engine_->SetZoneGridMode(kProgram, zoneIndex_, BZone::kGridFixed), 0);
    // The sample's end closes the last slice.
    EXPECT_EQ(Positions(), (std::vector<int32_t>{0, 6000, 12000, 18000, 24000, 30000, 36000, 42000, 48000}));
    // Entry 8 is the closing boundary at 48000 and does not carry the grid mark; entry 3, at
    // 18000, is a grid line and does.
    EXPECT_EQ(Flags(8) & BEngine::kSliceFromGrid, 0u);
    EXPECT_EQ(Flags(3) & BEngine::kSliceFromGrid, BEngine::kSliceFromGrid);

    zone_->gridMode = BZone::kGridAuto;
    // None of these positions is a multiple of 6000, so finding them again shows that no grid was
    // laid over the existing slices.
    SetTable({100, 7777, 30001});
    ASSERT_EQ(engine_->SetZoneGridMode(kProgram, zoneIndex_, BZone::kGridFixed), 0);
    // The rebuild adds the boundary at the sample start.
    EXPECT_EQ(Positions(), (std::vector<int32_t>{0, 100, 7777, 30001}));

    // An unknown mode is refused before anything is stored, so the fixed grid stays set.
    EXPECT_EQ(engine_->SetZoneGridMode(kProgram, zoneIndex_, 3), -1);
    EXPECT_EQ(zone_->gridMode, BZone::kGridFixed);
}

TEST_F(ZoneSliceTest, MutedSlicesSurviveAGridChange)
{
    ASSERT_EQ(engine_->SetZoneGridMode(kProgram, zoneIndex_, BZone::kGridFixed), 0);
    engine_->ToggleSliceMute(kProgram, zoneIndex_, 1); // 6000: not on the 1/8 grid
    engine_->ToggleSliceMute(kProgram, zoneIndex_, 2); // 12000: on it
    // An eighth at 120 beats per minute is 12000 frames. The unmuted 18000, 30000 and 42000 fall
    // away, while 6000 is off the new grid and stays because it is muted.
    ASSERT_EQ(engine_->SetZoneFixedGridUnit(kProgram, zoneIndex_, 1, 8), 0);
    EXPECT_EQ(Positions(), (std::vector<int32_t>{0, 6000, 12000, 24000, 36000, 48000}));
    EXPECT_EQ(Flags(1) & BEngine::kSliceMuted, BEngine::kSliceMuted);
    EXPECT_EQ(Flags(2) & BEngine::kSliceMuted, BEngine::kSliceMuted);
    EXPECT_EQ(Flags(3) & BEngine::kSliceMuted, 0u);

    // A time signature change recomputes too, and keeps them again: one bar
    // of 3/8 in the second makes 90 beats per minute, an eighth 32000 frames.
    ASSERT_EQ(engine_->SetZoneTimeSignature(kProgram, zoneIndex_, 3, 8), 0);
    EXPECT_EQ(Positions(), (std::vector<int32_t>{0, 6000, 12000, 32000, 48000}));
    EXPECT_EQ(Flags(1) & BEngine::kSliceMuted, BEngine::kSliceMuted);
}

TEST_F(ZoneSliceTest, TimeSignatureAndUnitRefusals)
{
    struct Case {
        int32_t gridMode, numerator, denominator, result;
    };
    const Case cases[] = {
        {BZone::kGridFixed, 7, 4, -1}, {BZone::kGridFixed, 3, 4, 0}, {BZone::kGridFixed, 7, 8, 0},
        {BZone::kGridAuto, 4, 4, 0},   {BZone::kGridFixed, 4, 0, -1}, {BZone::kGridFixed, 0, 4, -1},
        {BZone::kGridFixed, 1, 256, -1}, {BZone::kGridNone, 3, 4, -1},
    };
    for (const Case& c : cases) {
        zone_->gridMode = c.gridMode;
        // Each row starts from 2/2, a signature no row requests, so reading 2/2 back proves that a
        // refused call changed nothing.
        zone_->measureNum = 2;
        zone_->measureDenom = 2;
        EXPECT_EQ(engine_->SetZoneTimeSignature(kProgram, zoneIndex_, c.numerator, c.denominator), c.result)
            << c.numerator << "/" << c.denominator;
        int32_t num = 0, denom = 0;
        ASSERT_EQ(engine_->GetZoneTimeSignature(kProgram, zoneIndex_, num, denom), 0);
        EXPECT_EQ(num, c.result == 0 ? c.numerator : 2);
        EXPECT_EQ(denom, c.result == 0 ? c.denominator : 2);
    }
    zone_->gridMode = BZone::kGridFixed;
    // The first call has a fitting mode but a zero denominator; the second has a usable unit, 1/8,
    // but the wrong mode. Either one is enough for a refusal.
    EXPECT_EQ(engine_->SetZoneFixedGridUnit(kProgram, zoneIndex_, 1, 0), -1);
    zone_->gridMode = BZone::kGridAuto;
    EXPECT_EQ(engine_->SetZoneFixedGridUnit(kProgram, zoneIndex_, 1, 8), -1);
}

TEST_F(ZoneSliceTest, MovesStopShortOfNeighboursAndTheSample)
{
    zone_->gridMode = BZone::kGridAuto;
    struct Case {
        int32_t slice, to, expected;
    };
    const Case cases[] = {
        {1, 1010, 1032},   // within 10 frames of the previous
        {1, 1990, 1968},   // within 10 frames of the next
        {0, -500, 0},      // first slice: not before the start
        {2, 90000, kFrames}, // last slice: not past the end
        {1, 1500, 1500},
    };
    for (const Case& c : cases) {
        // A move and its rebuild alter the table, so each row starts from a fresh one.
        SetTable({1000, 1500, 2000});
        std::vector<int32_t> expected{1000, 1500, 2000};
        expected[c.slice] = c.expected;
        if (c.slice == 2)
            expected = {1000, 1500, kFrames};
        // The rebuild puts a boundary at the sample start.
        if (expected.front() != 0)
            expected.insert(expected.begin(), 0);
        engine_->MoveSlice(kProgram, zoneIndex_, c.slice, c.to, false);
        EXPECT_EQ(Positions(), expected) << "slice " << c.slice << " to " << c.to;
    }
    // No room between the neighbours: nothing moves.
    SetTable({1000, 1040, 1060});
    engine_->MoveSlice(kProgram, zoneIndex_, 1, 1050, false);
    EXPECT_EQ(Positions(), (std::vector<int32_t>{1000, 1040, 1060}));
}

TEST_F(ZoneSliceTest, GridRunsMoveTogetherInsideTheSample)
{
    ASSERT_EQ(engine_->SetZoneGridMode(kProgram, zoneIndex_, BZone::kGridFixed), 0);
    engine_->ToggleSliceMute(kProgram, zoneIndex_, 4); // 24000 stays put
    // The move is 100 frames, and the unmuted grid slices after it follow: 18000 becomes 18100,
    // 30000 becomes 30100. The muted 24000 and the closing 48000 do not.
    engine_->MoveSlice(kProgram, zoneIndex_, 2, 12100, true);
    EXPECT_EQ(Positions(), (std::vector<int32_t>{0, 6000, 12100, 18100, 24000, 30100, 36100, 42100, 48000}));

    // Far past the end: the run stops with its last slice a gap before the
    // end, which stays.
    engine_->MoveSlice(kProgram, zoneIndex_, 2, 1000000, false);
    for (int32_t p : Positions()) {
        EXPECT_GE(p, 0);
        EXPECT_LE(p, kFrames);
    }
    ASSERT_GE(Positions().size(), 2u);
    EXPECT_EQ(Positions().back(), kFrames);
    // With a gap of 32 the last moving slice lands on 47968. It stood at 42100, so that slice
    // limits the run to 5868 frames however far the request goes.
    EXPECT_EQ(Positions()[Positions().size() - 2], kFrames - BEngine::kMinSliceGap);

    // And not onto the slice before it.
    engine_->MoveSlice(kProgram, zoneIndex_, 2, -1000000, false);
    EXPECT_EQ(Positions()[2], 6000 + BEngine::kMinSliceGap);
}

TEST_F(ZoneSliceTest, SelectionKinds)
{
    SetTable({0, 100, 200, 300, 400, 500, 600, 700});
    // Kind 0 selects one slice and drops the rest, so 7 is gone once 2 is chosen. Kind 2 then
    // extends from 2 to 5, which leaves 2, 3, 4 and 5 selected.
    engine_->SelectSlices(kProgram, zoneIndex_, 7, 0);
    engine_->SelectSlices(kProgram, zoneIndex_, 2, 0);
    engine_->SelectSlices(kProgram, zoneIndex_, 5, 2);
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_EQ((Flags(i) & BEngine::kSliceSelected) != 0, i >= 2 && i <= 5) << i;

    // Kind 1 flips a single slice: 3 was selected by the range and is now taken out.
    engine_->SelectSlices(kProgram, zoneIndex_, 3, 1);
    EXPECT_EQ(Flags(3) & BEngine::kSliceSelected, 0u);
    engine_->SelectSlices(kProgram, zoneIndex_, 99, 1); // outside: ignored
}

TEST_F(ZoneSliceTest, TempoFollowsTheRequestUnlessTheFileHasOne)
{
    zone_->gridMode = BZone::kGridFixed;
    ASSERT_EQ(engine_->SetZoneTempo(kProgram, zoneIndex_, 60.0f), 0);
    float tempo = 0.0f;
    ASSERT_EQ(engine_->GetZoneTempo(kProgram, zoneIndex_, tempo), 0);
    EXPECT_FLOAT_EQ(tempo, 60.0f);
    // At 60 beats per minute a quarter note lasts 48000 frames and a sixteenth 12000, twice the
    // length at the natural 120.
    EXPECT_EQ(Positions()[1], 2 * kSixteenth);

    zone_->fileTempo = 90.0f;
    zone_->tempoScaling = 1.0f;
    // With a tempo from the file the call still reports success but leaves the scaling alone, so
    // the return value does not tell whether the tempo changed.
    EXPECT_EQ(engine_->SetZoneTempo(kProgram, zoneIndex_, 140.0f), 0);
    EXPECT_FLOAT_EQ(zone_->tempoScaling, 1.0f);

    zone_->gridMode = BZone::kGridNone;
    EXPECT_EQ(engine_->SetZoneTempo(kProgram, zoneIndex_, 140.0f), -1);
}

TEST_F(ZoneSliceTest, MarkersSnapToTheNearestSliceFirstOnTies)
{
    zone_->gridMode = BZone::kGridAuto;
    SetTable({0, 6000, 12000});
    engine_->SetZoneSelectionStart(kProgram, zoneIndex_, 3000, true); // tie: the first
    EXPECT_EQ(zone_->editSelectionStart, 0);
    engine_->SetZoneSelectionStart(kProgram, zoneIndex_, 6100, true);
    EXPECT_EQ(zone_->editSelectionStart, 6000);
    // The end is what snaps, and the length follows from it: 6000 + 5000 = 11000 goes to 12000,
    // less the start 6000.
    engine_->SetZoneSelectionLength(kProgram, zoneIndex_, 5000, true); // end 11000 -> 12000
    EXPECT_EQ(zone_->editSelectionLength, 6000);
    // Without snapping the position is taken as given, although the nearest slice is at 0.
    engine_->SetZoneCursor(kProgram, zoneIndex_, 7, false);
    EXPECT_EQ(zone_->editCursor, 7);

    zone_->slices.clear();
    // Snapping with an empty table has no target, so the cursor keeps 7 and does not fall back to
    // the requested 9000.
    engine_->SetZoneCursor(kProgram, zoneIndex_, 9000, true);
    EXPECT_EQ(zone_->editCursor, 7);
}

TEST_F(ZoneSliceTest, ZonesWithoutSampleStayUntouched)
{
    zone_->SetSample(nullptr);
    EXPECT_EQ(engine_->SetZoneGridMode(kProgram, zoneIndex_, BZone::kGridFixed), -1);
    // The refusal comes before any write: neither the mode nor the table shows a trace of the
    // request.
    EXPECT_EQ(zone_->gridMode, BZone::kGridNone);
    EXPECT_TRUE(zone_->slices.empty());
    engine_->SetZoneCursor(kProgram, zoneIndex_, 50, false);
    EXPECT_EQ(zone_->editCursor, 0);
    EXPECT_EQ(engine_->SetZoneGridMode(kProgram, 999, BZone::kGridFixed), -1);
}

TEST_F(ZoneSliceTest, LengthLongerThanTheSampleDoublesTheTempo)
{
    zone_->gridMode = BZone::kGridFixed;
    // A bar of 2/4 has beats 0 and 1, hence the clamp. Two bars, one beat and 999 ticks are 5.999
    // beats. The sample holds 2 beats at scaling 1, 4 at scaling 2 and 8 at scaling 4, so doubling
    // stops at 4.
    ASSERT_EQ(engine_->SetZoneLength(kProgram, zoneIndex_, 2, 9, 5000), 0);
    // Beats clamp to 1 and ticks to 999: 5.999 beats take 3 s at 120, the
    // sample lasts 1 s.
    EXPECT_FLOAT_EQ(zone_->tempoScaling, 4.0f);
    // `sampleEnd` is an offset back from the sample's end, zero or negative; the remaining window
    // must keep at least 4 frames.
    EXPECT_GE(kFrames + zone_->sampleEnd - zone_->sampleStart, 4);
    EXPECT_LE(zone_->sampleEnd, 0);
}

// What a length is set to reads back, also once it had to speed the zone up;
// the length counts from the zone's start.
TEST_F(ZoneSliceTest, ALengthSetReadsBackInBarsBeatsAndTicks)
{
    // A beat is 24000 frames and a tick 24, so 0.1.500 is 36000 frames. The row starting at 12000
    // ends at 36000. The last two rows need more than the two beats the sample holds and force a
    // higher scaling.
    struct Case {
        int32_t start, bars, beats, ticks;
    } const cases[] = {{0, 0, 1, 500}, {0, 0, 0, 250}, {0, 1, 0, 0}, {12000, 0, 1, 0}, {0, 2, 1, 0}, {0, 3, 1, 999}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bars) + "." + std::to_string(c.beats) + "." + std::to_string(c.ticks));
        // The longer rows raise the scaling, so it goes back to 1 each time and no row inherits
        // another's speed.
        zone_->tempoScaling = 1.0f;
        zone_->sampleStart = c.start;
        ASSERT_EQ(engine_->SetZoneLength(kProgram, zoneIndex_, c.bars, c.beats, c.ticks), 0);
        int32_t bars = -1, beats = -1, ticks = -1;
        ASSERT_EQ(engine_->GetZoneLength(kProgram, zoneIndex_, bars, beats, ticks), 0);
        EXPECT_EQ(bars, c.bars);
        EXPECT_EQ(beats, c.beats);
        EXPECT_EQ(ticks, c.ticks);
    }
    zone_->SetSample(nullptr);
    int32_t bars = -1, beats = -1, ticks = -1;
    EXPECT_EQ(engine_->GetZoneLength(kProgram, zoneIndex_, bars, beats, ticks), 0);
    EXPECT_EQ(bars + beats + ticks, 0) << "no sample, no length";
    // An unknown zone answers 0 here, unlike SetZoneGridMode, which answers -1 for the same index.
    EXPECT_EQ(engine_->GetZoneLength(kProgram, 999, bars, beats, ticks), 0);
}

// The rebuild's boundaries: the sample start, the end before the end offset,
// and the loops that play on (mode above 2), cut to the sample first.
TEST_F(ZoneSliceTest, RebuildPutsBoundariesAtTheWindowAndThePlayingLoops)
{
    struct Loop {
        int32_t mode, start, length;
    };
    // `end` counts back from the sample's end, so -8000 puts a boundary at 40000. A loop of 30000
    // from 30000 would reach 60000 and is cut to 18000. With the grid off nothing is touched: the
    // table stays and the same loop keeps its 30000.
    struct Case {
        const char* what;
        int32_t gridMode, start, end;
        std::vector<int32_t> table;
        Loop loop;
        std::vector<int32_t> want;
        int32_t wantLoopLength;
    } cases[] = {
        {"start and end", BZone::kGridAuto, 1000, -8000, {0, 20000, 48000}, {0, 0, 0}, {0, 1000, 20000, 40000, 48000}, 0},
        {"boundaries there already", BZone::kGridAuto, 0, 0, {0, 24000, 48000}, {0, 0, 0}, {0, 24000, 48000}, 0},
        // Nothing lies past the sample's end: no boundary goes there.
        {"end past the last entry", BZone::kGridAuto, 0, 0, {0, 24000}, {0, 0, 0}, {0, 24000}, 0},
        {"loop past the end is cut", BZone::kGridAuto, 0, 0, {0, 10000, 48000}, {BLoop::kModeUntilEnd, 30000, 30000},
         {0, 10000, 30000, 48000}, 18000},
        {"loop until release", BZone::kGridFixed, 0, 0, {0, 40000, 48000}, {BLoop::kModeUntilRelease, 5000, 2000},
         {0, 5000, 7000, 40000, 48000}, 2000},
        {"one-shot loop left out", BZone::kGridAuto, 0, 0, {0, 48000}, {BLoop::kModeOneShot, 5000, 2000}, {0, 48000},
         2000},
        {"grid off", BZone::kGridNone, 1000, -8000, {500, 48000}, {BLoop::kModeUntilEnd, 30000, 30000}, {500, 48000},
         30000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zone_->gridMode = c.gridMode;
        zone_->sampleStart = c.start;
        zone_->sampleEnd = c.end;
        zone_->loops.Reset();
        BLoop& loop = *zone_->loops.GetLoop(0);
        loop.mode = c.loop.mode;
        // Stored and live loop values are set alike, so a row does not depend on which of them the
        // rebuild reads.
        loop.start = loop.liveStart = c.loop.start;
        loop.length = loop.liveLength = c.loop.length;
        SetTable(c.table);
        zone_->slices.SetHeaderValue(48000);
        zone_->RebuildSlices(false);
        EXPECT_EQ(Positions(), c.want);
        EXPECT_EQ(loop.length, c.wantLoopLength);
        // The table carries a header value beside its slices, and the rebuild has to leave it as
        // it was.
        EXPECT_EQ(zone_->slices.GetHeaderValue(), 48000u);
    }

    // The fixed grid always has an anchor: the first slice when none is marked.
    zone_->loops.Reset();
    zone_->sampleStart = 0;
    zone_->sampleEnd = 0;
    zone_->gridMode = BZone::kGridFixed;
    SetTable({0, 6000, 12000});
    zone_->RebuildSlices(true);
    EXPECT_EQ(Flags(0), BEngine::kSliceFromGrid);
    EXPECT_EQ(Flags(1), 0u);
}

// Region edits of a sample in memory: a zone with slices moves its start once
// the drag ends and rebuilds the slices around it.
TEST_F(ZoneSliceTest, RegionEditsRebuildTheSlicesOnceTheDragEnds)
{
    zone_->gridMode = BZone::kGridAuto;
    SetTable({0, 24000, 48000});
    // While the drag flag is true the call reports success but moves nothing; the same position
    // with the flag off is what gets applied.
    ASSERT_EQ(engine_->SetZoneSampleStart(kProgram, zoneIndex_, 5000, true, false), 0);
    EXPECT_EQ(zone_->sampleStart, 0);
    EXPECT_EQ(Positions(), (std::vector<int32_t>{0, 24000, 48000}));
    ASSERT_EQ(engine_->SetZoneSampleStart(kProgram, zoneIndex_, 5000, false, false), 0);
    EXPECT_EQ(zone_->sampleStart, 5000);
    EXPECT_EQ(Positions(), (std::vector<int32_t>{0, 5000, 24000, 48000}));
    // The offset -18000 puts the window's end at 48000 - 18000 = 30000, and the earlier boundary
    // at 5000 survives this second rebuild.
    ASSERT_EQ(engine_->SetZoneSampleEnd(kProgram, zoneIndex_, -18000, false, false), 0);
    EXPECT_EQ(Positions(), (std::vector<int32_t>{0, 5000, 24000, 30000, 48000}));
    // Slicing a new grid keeps the window's boundaries too.
    zone_->gridMode = BZone::kGridNone;
    zone_->slices.clear();
    ASSERT_EQ(engine_->SetZoneGridMode(kProgram, zoneIndex_, BZone::kGridFixed), 0);
    // The new grid begins at the zone's start, 5000, and not at the sample's, and this first slice
    // carries the grid mark.
    EXPECT_EQ(Positions().front(), 5000);
    EXPECT_EQ(Flags(0) & BEngine::kSliceFromGrid, BEngine::kSliceFromGrid);
    // Any lock the edits took on the program's slot must be released again by the time they
    // return.
    EXPECT_EQ(engine_->GetRack()->GetSlot(0)->lockCount.load(), 0);
}

// The tempo a sample implies is the one at which it lasts one bar.
TEST_F(ZoneSliceTest, TempoComesFromTheSampleAsOneBar)
{
    // 96000 frames last 2 s, so a 4/4 bar of four beats gives 120. A 7/8 bar is 3.5 quarter notes,
    // and in 1 s that makes 210. The scaling multiplies the tempo and the beats that fit: 0.5
    // gives 60 and two beats instead of four.
    struct Case {
        int64_t frames;
        int32_t num, denom;
        float scaling;
        float want;
        int32_t bars, beats, thousandths;
    } cases[] = {
        {96000, 4, 4, 1.0f, 120.0f, 1, 0, 0},
        {144000, 4, 4, 1.0f, 80.0f, 1, 0, 0},
        {48000, 3, 4, 1.0f, 180.0f, 1, 0, 0},
        {48000, 7, 8, 1.0f, 210.0f, 0, 3, 500},
        {96000, 4, 4, 0.5f, 60.0f, 0, 2, 0},
        {96000, 4, 4, 1.5f, 180.0f, 1, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames);
        // The zone reads the frame count through its sample pointer when asked, so no new
        // SetSample is needed.
        sample_.info.frameCount = c.frames;
        zone_->measureNum = uint8_t(c.num);
        zone_->measureDenom = uint8_t(c.denom);
        zone_->tempoScaling = c.scaling;
        EXPECT_NEAR(zone_->GetNaturalTempo(), c.want, 0.01f);
        int32_t bars = -1, beats = -1, thousandths = -1;
        zone_->GetLengthInBars(bars, beats, thousandths, false);
        EXPECT_EQ(bars, c.bars);
        EXPECT_EQ(beats, c.beats);
        EXPECT_EQ(thousandths, c.thousandths);
        EXPECT_NEAR(zone_->GetTempo(false), c.want, 0.01f);
        float tempo = 0.0f;
        EXPECT_EQ(engine_->GetZoneTempo(kProgram, zoneIndex_, tempo), 0);
        EXPECT_NEAR(tempo, c.want, 0.01f);
    }
    // A length that counts as nothing: no tempo, unless forced.
    zone_->tempoScaling = 1e-6f;
    EXPECT_EQ(zone_->GetTempo(false), 0.0f);
    float tempo = 1.0f;
    EXPECT_EQ(engine_->GetZoneTempo(kProgram, zoneIndex_, tempo), -1);
    zone_->SetSample(nullptr);
    // With no sample at all both calls fall back to 120, which keeps this case apart from the 0 of
    // an empty length.
    EXPECT_EQ(zone_->GetTempo(false), 120.0f);
    EXPECT_EQ(zone_->GetNaturalTempo(), 120.0f);
}

// A time signature or rate read from a damaged file yields no tempo, never a
// division by zero.
TEST_F(ZoneSliceTest, DamagedTimeSignatureOrRateGivesNoTempo)
{
    // Each row spoils one value and leaves the others usable, so each check is needed on its own:
    // denominator, numerator, zero rate, negative rate and frame count.
    const struct {
        int32_t num, denom, rate;
        int64_t frames;
    } cases[] = {
        {4, 0, 48000, 96000},
        {0, 4, 48000, 96000},
        {4, 4, 0, 96000},
        {4, 4, -44100, 96000},
        {4, 4, 48000, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.num << "/" << c.denom << " " << c.rate << " " << c.frames);
        zone_->measureNum = uint8_t(c.num);
        zone_->measureDenom = uint8_t(c.denom);
        zone_->tempoScaling = 1.0f;
        sample_.info.sampleRate = c.rate;
        sample_.info.frameCount = c.frames;
        EXPECT_EQ(zone_->GetNaturalTempo(), 0.0f);
        // The starting -1 shows that the first call writes its outputs even though there is no
        // length to report.
        int32_t bars = -1, beats = -1, thousandths = -1;
        for (bool region : {false, true}) {
            zone_->GetLengthInBars(bars, beats, thousandths, region);
            EXPECT_EQ(bars + beats + thousandths, 0);
            EXPECT_EQ(zone_->GetTempo(region), 0.0f);
        }
    }
}

} // namespace

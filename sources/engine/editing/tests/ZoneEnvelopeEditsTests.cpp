// Zone envelopes drawn through the engine's edits on a hosted rack: the
// group's zone-envelope slot shared between zones, the limits of 16
// envelopes and 32 modulation slots, the 32-frame spacing of points, and an
// envelope drawn while a note holds heard in dB at its points' frames.

#include "engine/editing/BSlotOperations.h"
#include "engine/editing/BZoneEnvelopeClipboard.h"
#include "engine/editing/EffectSlotEdits.h"
#include "engine/editing/ZoneEnvelopeEdits.h"
#include "engine/parameters/ParameterDescriptorTable.h"
#include "engine/parblocks/BParFX.h"
#include "engine/patch/BZoneLevelEnv.h"
#include "engine/processing/tests/HostedGroupTest.h"
#include "memory/BPoolMem.h"
#include "memory/SampleMemory.h"
#include "platform/Clipboard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

namespace zone_envelope_edits_test {

using sample_signals::Signal;

constexpr float kLevel = 0.5f;

class ZoneEnvelopeEdits : public engine_test::HostedGroupTest {
protected:
    void TearDown() override
    {
        for (int32_t i = 0; program_ != nullptr && i < program_->GetZoneCount(); ++i)
            for (BZoneLevelEnv& envelope : program_->GetZone(i)->levelEnvelopes)
                envelope.Reset();
        HostedGroupTest::TearDown();
    }

    void MakeZones(int32_t zones)
    {
        for (int32_t i = 0; program_ != nullptr && i < program_->GetZoneCount(); ++i)
            for (BZoneLevelEnv& envelope : program_->GetZone(i)->levelEnvelopes)
                envelope.Reset();
        engine_test::ReleaseZoneSamples(program_);
        MakeHostedGroup(44100.0f);
        for (int32_t z = 0; z < zones; ++z)
            ASSERT_NE(AddZone(sample_signals::Constant(60000, kLevel)), nullptr);
        program_->RebuildKeyZoneTable();
    }

    BZoneLevelEnv& Envelope(int32_t zone, int32_t e) { return program_->GetZone(zone)->levelEnvelopes[e]; }

    std::vector<int32_t> Positions(int32_t zone, int32_t e)
    {
        std::vector<int32_t> positions;
        const BZoneLevelEnv& envelope = Envelope(zone, e);
        for (int32_t i = 0; i < envelope.pointCount; ++i)
            positions.push_back(envelope.points[i].position);
        return positions;
    }

    int32_t BoundSlots()
    {
        int32_t count = 0;
        for (int32_t m = 0; m < BGroup::kExternalModulators; ++m)
            if (const BParExternalMod* block = Group().externalModulators.Get(m);
                block != nullptr && BParExternalMod::IsPresentInArray(*block))
                ++count;
        return count;
    }

    BEngine& Engine() { return *rack_; }
};

TEST_F(ZoneEnvelopeEdits, ZonesOfOneGroupShareItsEnvelopeSlotWithinTheLimits)
{
    MakeZones(2);
    EXPECT_EQ(AddZoneEnvelope(Engine(), 0, 0, zone_envelope::kVolume), 0);
    EXPECT_EQ(Positions(0, 0), std::vector<int32_t>{0});
    EXPECT_EQ(Envelope(0, 0).points[0].value, 0.0f);
    EXPECT_EQ(program_->GetZone(0)->zleIdxDisplayed, 0);
    EXPECT_TRUE(HasZoneEnvelope(Engine(), 0, 0, 0));
    // Again: nothing new.
    EXPECT_EQ(AddZoneEnvelope(Engine(), 0, 0, zone_envelope::kVolume), 0);
    EXPECT_FALSE(HasZoneEnvelope(Engine(), 0, 0, 1));
    EXPECT_EQ(BoundSlots(), 1);
    // The second zone reuses the group's slot; pan takes another.
    EXPECT_EQ(AddZoneEnvelope(Engine(), 0, 1, zone_envelope::kVolume), 0);
    EXPECT_EQ(Envelope(1, 0).target, Envelope(0, 0).target);
    EXPECT_EQ(AddZoneEnvelope(Engine(), 0, 1, zone_envelope::kPan), 0);
    EXPECT_EQ(BoundSlots(), 2);
    EXPECT_EQ(AddZoneEnvelope(Engine(), 0, 1, 3), -1);
    for (const int32_t bad : {-1, 2, 128})
        EXPECT_EQ(AddZoneEnvelope(Engine(), 0, bad, zone_envelope::kVolume), -1);

    // Removing one of two users keeps the slot; the last takes it along.
    EXPECT_EQ(RemoveZoneEnvelope(Engine(), 0, 1, 0), 0);
    EXPECT_EQ(BoundSlots(), 2);
    EXPECT_EQ(RemoveZoneEnvelope(Engine(), 0, 1, 1), 0);
    EXPECT_EQ(BoundSlots(), 1);
    EXPECT_EQ(RemoveZoneEnvelope(Engine(), 0, 0, 0), 0);
    EXPECT_EQ(BoundSlots(), 0);

    // Sixteen envelopes on other slots leave no room for a 17th.
    const BZoneEnvPoint point{0, 0.5f, 0.0f};
    for (int32_t e = 0; e < BZone::kLevelEnvelopes; ++e) {
        ASSERT_TRUE(Envelope(0, e).SetPoints(&point, 1));
        Envelope(0, e).target = int16_t(20 + e);
    }
    EXPECT_EQ(AddZoneEnvelope(Engine(), 0, 0, zone_envelope::kVolume), -1);
    // Every modulation slot in use leaves none to bind to.
    for (int32_t m = 0; m < BGroup::kExternalModulators; ++m) {
        BParExternalMod* block = Group().externalModulators.ResetSlot(m);
        ASSERT_NE(block, nullptr);
        block->sourceClass = BParExternalMod::kSource;
        block->sourceKind = BParExternalMod::kVelocity;
        block->assignments[0].targetKind = 2;
        block->assignmentCount = 1;
    }
    EXPECT_EQ(AddZoneEnvelope(Engine(), 0, 1, zone_envelope::kPan), -1);
    EXPECT_FALSE(HasZoneEnvelope(Engine(), 0, 1, 0));
}

// The last touched parameter's envelope: only one of the zone's own group,
// bound per target and module slot.
TEST_F(ZoneEnvelopeEdits, ALastTouchedParameterOfTheZonesGroupGetsAnEnvelopeOfItsModule)
{
    MakeZones(1);
    int32_t cutoff = -1, none = -1;
    for (int32_t id = 1; id < ParameterDescriptorTable::kCount && (cutoff < 0 || none < 0); ++id) {
        if (cutoff < 0 && GetModTargetKind(id) == 27)
            cutoff = id;
        if (none < 0 && GetModTargetKind(id) <= 0)
            none = id;
    }
    ASSERT_GT(cutoff, 0);
    ASSERT_GT(none, 0);
    BLastTouchedParameter& last = Engine().SlotOperations().LastTouched();
    const auto touch = [&](int32_t program, int32_t group, int32_t slot, int32_t id) {
        last.programIndex = program;
        last.groupIndex = group;
        last.slotIndex = slot;
        last.id = id;
        last.touched = 1;
    };
    struct Refused {
        const char* what;
        int32_t program, group, slot, id;
    } refused[] = {
        {"another instrument", 1, 0, 2, cutoff},
        {"another group", 0, 1, 2, cutoff},
        {"the instrument's own parameter", 0, -1, 2, cutoff},
        {"no modulation target", 0, 0, 2, none},
        {"no parameter", 0, 0, 2, -1},
    };
    for (const Refused& r : refused) {
        touch(r.program, r.group, r.slot, r.id);
        EXPECT_EQ(AddZoneEnvelope(Engine(), 0, 0, zone_envelope::kLastTouched), -1) << r.what;
    }
    EXPECT_EQ(BoundSlots(), 0);
    touch(0, 0, 2, cutoff);
    ASSERT_EQ(AddZoneEnvelope(Engine(), 0, 0, zone_envelope::kLastTouched), 0);
    const BZoneLevelEnv& envelope = Envelope(0, 0);
    ASSERT_GE(envelope.target, 0);
    const BParExternalMod* binding = Group().externalModulators.Get(envelope.target);
    ASSERT_NE(binding, nullptr);
    EXPECT_EQ(binding->assignments[0].targetKind, 27);
    EXPECT_EQ(binding->assignments[0].qualifier, 2);
    EXPECT_EQ(envelope.envelopeByte, 2);
    EXPECT_EQ(Positions(0, 0), std::vector<int32_t>{0});
    EXPECT_EQ(AddZoneEnvelope(Engine(), 0, 0, zone_envelope::kLastTouched), 0) << "again: nothing new";
    EXPECT_FALSE(HasZoneEnvelope(Engine(), 0, 0, 1));
    // The same parameter of the effect in slot 3 is another target.
    touch(0, 0, 3, cutoff);
    ASSERT_EQ(AddZoneEnvelope(Engine(), 0, 0, zone_envelope::kLastTouched), 0);
    EXPECT_TRUE(HasZoneEnvelope(Engine(), 0, 0, 1));
    EXPECT_EQ(BoundSlots(), 2);
}

TEST_F(ZoneEnvelopeEdits, PointsKeep32FramesApartAndAnEditDropsTheReleasePoint)
{
    MakeZones(1);
    ASSERT_EQ(AddZoneEnvelope(Engine(), 0, 0, zone_envelope::kVolume), 0);
    struct Case {
        int32_t position;
        std::vector<int32_t> positions;
    };
    const std::vector<Case> cases = {
        {1000, {0, 1000}},
        {1040, {0, 1000, 1040}},
        // 10 frames after a point: 32 after it, and the next is pushed on.
        {1010, {0, 1000, 1032, 1064}},
        // At a point's position: one more point.
        {0, {0, 32, 1000, 1032, 1064}},
        {-5, {0, 32, 1000, 1032, 1064}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        EXPECT_EQ(AddZoneEnvelopePoint(Engine(), 0, 0, 0, c.position, 0.5f, false), 0);
        EXPECT_EQ(Positions(0, 0), c.positions);
    }
    SetZoneEnvelopeReleasePoint(Engine(), 0, 0, 0, 4);
    EXPECT_EQ(Envelope(0, 0).releasePoint, -1);
    SetZoneEnvelopeReleasePoint(Engine(), 0, 0, 0, 2);
    EXPECT_EQ(Envelope(0, 0).releasePoint, 2);
    SetZoneEnvelopePointLevel(Engine(), 0, 0, 0, 2, 3.0f);
    EXPECT_EQ(Envelope(0, 0).points[2].value, 1.0f);
    EXPECT_EQ(Envelope(0, 0).releasePoint, 2);
    DeleteZoneEnvelopePoint(Engine(), 0, 0, 0, 0);
    EXPECT_EQ(Envelope(0, 0).pointCount, 5);
    DeleteZoneEnvelopePoint(Engine(), 0, 0, 0, 1);
    EXPECT_EQ(Positions(0, 0), (std::vector<int32_t>{0, 1000, 1032, 1064}));
    EXPECT_EQ(Envelope(0, 0).releasePoint, -1);
}

// With the engine's pool used up an edit of the points changes nothing: the
// envelope keeps its points (none is lost on the way) and the instrument
// does not count as changed; once there is room the same edit goes in.
TEST_F(ZoneEnvelopeEdits, AnEditWithThePoolUsedUpLeavesThePointsAsTheyWere)
{
    MakeZones(1);
    ASSERT_EQ(AddZoneEnvelope(Engine(), 0, 0, zone_envelope::kVolume), 0);
    ASSERT_EQ(AddZoneEnvelopePoint(Engine(), 0, 0, 0, 1000, 0.5f, false), 0);
    ASSERT_EQ(Positions(0, 0), (std::vector<int32_t>{0, 1000}));
    const int32_t changes = program_->changeCounter;

    BPoolMem* pool = GetGlobalEnginePool();
    pool->SetFixed(true);
    std::vector<void*> filler;
    for (size_t size = 64 * 1024; size >= 16; size /= 2)
        while (void* taken = pool->Allocate(size))
            filler.push_back(taken);
    EXPECT_EQ(AddZoneEnvelopePoint(Engine(), 0, 0, 0, 2000, 0.25f, false), 0);
    EXPECT_EQ(SetZoneEnvelopePointLevel(Engine(), 0, 0, 0, 1, 0.75f), 0);
    DeleteZoneEnvelopePoint(Engine(), 0, 0, 0, 1);
    EXPECT_EQ(Positions(0, 0), (std::vector<int32_t>{0, 1000}));
    EXPECT_EQ(Envelope(0, 0).points[1].value, 0.5f);
    EXPECT_EQ(program_->changeCounter, changes);

    for (void* taken : filler)
        pool->Free(taken);
    pool->SetFixed(false);
    EXPECT_EQ(AddZoneEnvelopePoint(Engine(), 0, 0, 0, 2000, 0.25f, false), 0);
    EXPECT_EQ(Positions(0, 0), (std::vector<int32_t>{0, 1000, 2000}));
    EXPECT_GT(program_->changeCounter, changes);
}

TEST_F(ZoneEnvelopeEdits, MovedPointsKeepTheirNeighboursAndSnappedLoopsKeep32Frames)
{
    MakeZones(1);
    ASSERT_EQ(AddZoneEnvelope(Engine(), 0, 0, zone_envelope::kVolume), 0);
    for (const int32_t position : {1000, 2000, 3000})
        AddZoneEnvelopePoint(Engine(), 0, 0, 0, position, 0.5f, false);
    struct Case {
        int32_t point, position;
        bool shift;
        std::vector<int32_t> positions;
    };
    const std::vector<Case> cases = {
        {0, 5000, false, {968, 1000, 2000, 3000}},
        {0, 0, false, {0, 1000, 2000, 3000}},
        {2, 900, false, {0, 1000, 1032, 3000}},
        {1, 1500, true, {0, 1500, 1532, 3500}},
        {3, 100, false, {0, 1500, 1532, 1564}},
        {4, 100, false, {0, 1500, 1532, 1564}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point << " to " << c.position);
        MoveZoneEnvelopePoint(Engine(), 0, 0, 0, c.point, c.position, c.shift, false);
        EXPECT_EQ(Positions(0, 0), c.positions);
    }

    BZone& zone = *program_->GetZone(0);
    zone.gridMode = BZone::kGridFixed;
    zone.slices = SliceTable{{0, 0.0f, 0}, {4000, 4000.0f, 0}, {8000, 8000.0f, 0}};
    SetZoneEnvelopeLoopRange(Engine(), 0, 0, 0, 3900, 1000, true);
    EXPECT_EQ(Envelope(0, 0).loopStart, 4000);
    EXPECT_EQ(Envelope(0, 0).loopLength, 32);
    SetZoneEnvelopeLoopRange(Engine(), 0, 0, 0, 100, 7000, true);
    EXPECT_EQ(Envelope(0, 0).loopStart, 0);
    EXPECT_EQ(Envelope(0, 0).loopLength, 8000);
    SetZoneEnvelopeLoopRange(Engine(), 0, 0, 0, 100, 7000, false);
    EXPECT_EQ(Envelope(0, 0).loopStart, 100);
    EXPECT_EQ(Envelope(0, 0).loopLength, 7000);
}

// A drag's moves and levels stay in the working copy, the zone and what it
// plays untouched, until the commit puts the last state in place at once;
// another edit of the envelope drops a working copy not yet committed.
TEST_F(ZoneEnvelopeEdits, ADeferredDragIsHeardOnlyOnceCommitted)
{
    MakeZones(2);
    ASSERT_EQ(AddZoneEnvelope(Engine(), 0, 0, zone_envelope::kVolume), 0);
    for (const int32_t position : {1000, 2000, 3000})
        AddZoneEnvelopePoint(Engine(), 0, 0, 0, position, 0.5f, false);
    const std::vector<int32_t> before = Positions(0, 0);
    const int32_t counter = program_->changeCounter;
    NoteOn(0);
    RenderLeft(441, 441);
    for (const int32_t position : {1200, 1400, 1600}) {
        MoveZoneEnvelopePoint(Engine(), 0, 0, 0, 1, position, false, false, true);
        RenderLeft(17, 17);
    }
    SetZoneEnvelopePointLevel(Engine(), 0, 0, 0, 1, 0.25f, true);
    EXPECT_EQ(Positions(0, 0), before);
    EXPECT_EQ(Envelope(0, 0).points[1].value, 0.5f);
    EXPECT_EQ(program_->changeCounter, counter);
    CommitZoneEnvelopeEdit(Engine(), 1);
    EXPECT_EQ(Positions(0, 0), before) << "another instrument's commit";
    CommitZoneEnvelopeEdit(Engine(), 0);
    EXPECT_EQ(Positions(0, 0), (std::vector<int32_t>{0, 1600, 2000, 3000}));
    EXPECT_EQ(Envelope(0, 0).points[1].value, 0.25f);
    EXPECT_EQ(program_->changeCounter, counter + 1) << "one change for the whole drag";
    // The copy stays loaded: the next drag starts from what is in place.
    MoveZoneEnvelopePoint(Engine(), 0, 0, 0, 2, 2500, false, false, true);
    CommitZoneEnvelopeEdit(Engine(), 0);
    EXPECT_EQ(Positions(0, 0), (std::vector<int32_t>{0, 1600, 2500, 3000}));

    // Not committed, then a point added: the drag is dropped.
    MoveZoneEnvelopePoint(Engine(), 0, 0, 0, 3, 3500, false, false, true);
    AddZoneEnvelopePoint(Engine(), 0, 0, 0, 5000, 0.5f, false);
    CommitZoneEnvelopeEdit(Engine(), 0);
    EXPECT_EQ(Positions(0, 0), (std::vector<int32_t>{0, 1600, 2500, 3000, 5000}));
    // A working copy of zone 0 is not put into another zone's envelope.
    ASSERT_EQ(AddZoneEnvelope(Engine(), 0, 1, zone_envelope::kPan), 0);
    SetZoneEnvelopePointLevel(Engine(), 0, 1, 0, 0, 0.75f, true);
    Envelope(1, 0).parameterId = 999;
    CommitZoneEnvelopeEdit(Engine(), 0);
    EXPECT_EQ(Envelope(1, 0).points[0].value, 0.0f);
    host_->postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, 60, 0));
    RenderLeft(44100, 441);
}

// A range copied with its edge values, cut out (point 0 stays) and pasted
// at the cursor of another zone; what lands past the sample's end is dropped.
TEST_F(ZoneEnvelopeEdits, ARangeIsCopiedCutAndPastedWithItsEdges)
{
    MakeZones(2);
    ASSERT_EQ(AddZoneEnvelope(Engine(), 0, 0, zone_envelope::kVolume), 0);
    ASSERT_EQ(AddZoneEnvelope(Engine(), 0, 1, zone_envelope::kVolume), 0);
    for (const int32_t position : {1000, 2000, 3000, 4000})
        AddZoneEnvelopePoint(Engine(), 0, 0, 0, position, position / 4000.0f, false);
    BZone& zone = *program_->GetZone(0);
    platform::clipboard::clear(kZoneEnvelopeClipboardFormat);
    program_->GetZone(1)->editCursor = 100;
    EXPECT_FALSE(PasteZoneEnvelope(Engine(), 0, 1, 0)) << "nothing copied";
    EXPECT_FALSE(CopyZoneEnvelopeRange(Engine(), 0, 0, 0)) << "no selection";
    EXPECT_FALSE(CopyZoneEnvelopeRange(Engine(), 0, 0, 3)) << "no envelope";
    zone.editSelectionStart = 1500;
    zone.editSelectionLength = 2000;
    ASSERT_TRUE(CopyZoneEnvelopeRange(Engine(), 0, 0, 0));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(platform::clipboard::getData(kZoneEnvelopeClipboardFormat, bytes));
    ASSERT_EQ(bytes.size(), 4u * 12u);
    const std::vector<BZoneEnvPoint> copied = DecodeZoneEnvelopePoints(bytes);
    std::vector<int32_t> positions;
    for (const BZoneEnvPoint& p : copied)
        positions.push_back(p.position);
    EXPECT_EQ(positions, (std::vector<int32_t>{1500, 2000, 3000, 3500}));
    EXPECT_NEAR(copied.front().value, 0.375f, 1e-5f) << "halfway from 0.25 to 0.5";
    EXPECT_NEAR(copied.back().value, 0.875f, 1e-5f);

    ASSERT_TRUE(CutZoneEnvelopeRange(Engine(), 0, 0, 0));
    EXPECT_EQ(Positions(0, 0), (std::vector<int32_t>{0, 1000, 4000}));

    // Zone 1: cursor at 58000 of 60000 frames: only what fits stays.
    BZone& other = *program_->GetZone(1);
    other.editCursor = 58000;
    ASSERT_TRUE(PasteZoneEnvelope(Engine(), 0, 1, 0));
    EXPECT_EQ(Positions(1, 0), (std::vector<int32_t>{0, 58000, 58500, 59500}));
    // With a selection the paste starts there and replaces what lies under it.
    for (const int32_t position : {10000, 10500, 11000})
        AddZoneEnvelopePoint(Engine(), 0, 1, 0, position, 0.1f, false);
    other.editSelectionStart = 9000;
    other.editSelectionLength = 100;
    ASSERT_TRUE(PasteZoneEnvelope(Engine(), 0, 1, 0));
    EXPECT_EQ(Positions(1, 0), (std::vector<int32_t>{0, 9000, 9500, 10500, 11000, 11032, 58000, 58500, 59500}));
    EXPECT_FALSE(PasteZoneEnvelope(Engine(), 0, 1, 2)) << "no envelope there";
}

TEST_F(ZoneEnvelopeEdits, AnEnvelopeDrawnWhileANoteHoldsShapesItsLevelAtThePoints)
{
    // Drawn: 0 at 0, full at 8000, a quarter from 16000 on.
    struct Point {
        int32_t position;
        double level;
    };
    const std::vector<Point> drawn = {{0, 0.0}, {8000, 1.0}, {16000, 0.25}};
    for (const uint32_t block : {1u, 17u, 33u, 441u}) {
        SCOPED_TRACE(block);
        MakeZones(1);
        ASSERT_EQ(AddZoneEnvelope(Engine(), 0, 0, zone_envelope::kVolume), 0);
        bool edited = false;
        const Signal heard = Play({{0, 0x90, 60, 100}, {30000, 0x80, 60, 0}}, 24000, int32_t(block), [&](int32_t done) {
            if (!edited && done >= 2000) {
                AddZoneEnvelopePoint(Engine(), 0, 0, 0, 8000, 1.0f, false);
                AddZoneEnvelopePoint(Engine(), 0, 0, 0, 16000, 0.25f, false);
                edited = true;
            }
        });
        // Before the edit the envelope's single point at 0 holds the voice silent.
        EXPECT_LT(sample_signals::PeakDb(heard[0], 100, 1900), -120.0);
        // The level at each point's frame (one 32-frame tick of glide around it).
        for (const Point& p : drawn) {
            if (p.position == 0)
                continue;
            SCOPED_TRACE(p.position);
            const double db = 20.0 * std::log10(std::fabs(double(heard[0][size_t(p.position + 32)])));
            EXPECT_NEAR(db, 20.0 * std::log10(double(kLevel) * p.level), 0.1);
        }
        // Half way up the first segment: half the level.
        const double half = 20.0 * std::log10(std::fabs(double(heard[0][4032])));
        EXPECT_NEAR(half, 20.0 * std::log10(double(kLevel) * 0.5), 0.2);
        EXPECT_NEAR(sample_signals::PeakDb(heard[0], 18000, 23000), 20.0 * std::log10(double(kLevel) * 0.25), 0.1);
    }
}

// The level of held voices of a constant sample, one per play speed, summed
// as the envelope gives each (one value per 32-frame tick, glided into over
// the tick) at the group's `gain`. The worst difference in dB between frames
// `from` and `to`, and where it is.
struct LevelError {
    double db = 0.0;
    int32_t frame = -1;
};
LevelError WorstLevelError(const std::vector<float>& heard, const BZoneLevelEnv& envelope,
                           const std::vector<double>& speeds, int32_t from, int32_t to, double gain = 1.0)
{
    const auto voice = [&](int32_t f, double speed) {
        const int32_t k = f / 32;
        const double previous = envelope.GetValue(speed * 32.0 * std::max(k - 1, 0));
        const double current = envelope.GetValue(speed * 32.0 * k);
        return kLevel * (previous + (current - previous) * (f % 32) / 32.0);
    };
    LevelError worst;
    for (int32_t f = from; f < to; ++f) {
        double expected = 0.0;
        for (const double speed : speeds)
            expected += gain * voice(f, speed);
        const double db = std::fabs(20.0 * std::log10(std::fabs(double(heard[size_t(f)])) / expected));
        if (db > worst.db)
            worst = {db, f};
    }
    return worst;
}

// A curve bent while two notes of the zone hold reaches both voices: the sum
// of the two, one an octave up (twice as fast along the envelope), is heard
// where the bent envelope puts each of them, frame by frame.
TEST_F(ZoneEnvelopeEdits, ACurveBentWhileTwoNotesHoldIsHeardInBothVoices)
{
    constexpr int32_t kEditAt = 2000;
    for (const int32_t block : {1, 17, 33, 100, 441}) {
        SCOPED_TRACE(block);
        MakeZones(1);
        ASSERT_EQ(AddZoneEnvelope(Engine(), 0, 0, zone_envelope::kVolume), 0);
        AddZoneEnvelopePoint(Engine(), 0, 0, 0, 8000, 1.0f, false);
        AddZoneEnvelopePoint(Engine(), 0, 0, 0, 16000, 0.25f, false);
        bool edited = false;
        const Signal heard = Play({{0, 0x90, 60, 100}, {0, 0x90, 72, 100}}, 8000, block, [&](int32_t done) {
            if (!edited && done >= kEditAt) {
                ASSERT_EQ(SetZoneEnvelopePointCurve(Engine(), 0, 0, 0, 0, 0.3f), 0);
                edited = true;
            }
        });
        ASSERT_EQ(Envelope(0, 0).points[0].curve, 0.3f);
        // The render bends curves with a fast exponential, within half a percent.
        const LevelError worst = WorstLevelError(heard[0], Envelope(0, 0), {1.0, 2.0}, kEditAt + 600, 8000);
        EXPECT_LT(worst.db, 0.05) << "dB off at frame " << worst.frame;
    }
}

// Eight notes of the zone, enough voices for a block to share them between
// two processing threads, while the first segment's curve is bent one way
// and then the other: every voice follows each edit, and the render is the
// one a single thread makes, bit for bit. Under ThreadSanitizer no voice
// writes what another thread's voice reads.
TEST_F(ZoneEnvelopeEdits, CurvesBentWhileNotesHoldOnTwoProcessingThreadsReachEveryVoice)
{
    std::vector<Event> notes;
    std::vector<double> speeds;
    for (const int32_t key : {48, 53, 55, 60, 65, 67, 72, 77}) {
        notes.push_back({0, 0x90, uint8_t(key), 100});
        speeds.push_back(std::exp2((key - 60) / 12.0));
    }
    const struct {
        int32_t at;
        float curve;
    } edits[] = {{2000, 0.3f}, {4000, -0.3f}};
    constexpr int32_t kFrames = 8000;
    // The chord stays below full scale.
    constexpr float kChordGain = 0.125f;
    for (const int32_t block : {17, 441}) {
        SCOPED_TRACE(block);
        Signal heard[2];
        for (const int32_t threads : {1, 2}) {
            SCOPED_TRACE(threads);
            SetThreads(threads);
            MakeZones(1);
            Group().volume = kChordGain;
            ASSERT_EQ(AddZoneEnvelope(Engine(), 0, 0, zone_envelope::kVolume), 0);
            AddZoneEnvelopePoint(Engine(), 0, 0, 0, 8000, 1.0f, false);
            AddZoneEnvelopePoint(Engine(), 0, 0, 0, 16000, 0.25f, false);
            size_t next = 0;
            heard[threads - 1] = Play(notes, kFrames, block, [&](int32_t done) {
                if (next < std::size(edits) && done >= edits[next].at) {
                    ASSERT_EQ(SetZoneEnvelopePointCurve(Engine(), 0, 0, 0, 0, edits[next].curve), 0);
                    ++next;
                }
            });
            const LevelError worst =
                WorstLevelError(heard[threads - 1][0], Envelope(0, 0), speeds, 4600, kFrames, kChordGain);
            EXPECT_LT(worst.db, 0.05) << "dB off at frame " << worst.frame;
        }
        ASSERT_NO_FATAL_FAILURE(sample_signals::ExpectSameBits(heard[1], heard[0], kFrames));
    }
}

// After the group's modulation changed, an envelope whose slot no longer
// holds a one-entry zone-envelope modulator on its target is cleared, and a
// zone-envelope modulator no zone uses goes; the note is heard without the
// envelope then, at blocks of 17 and 441.
TEST_F(ZoneEnvelopeEdits, APurgeUnbindsEnvelopesTheirModulatorNoLongerFitsAndDropsUnusedOnes)
{
    for (const int32_t block : {17, 441}) {
        SCOPED_TRACE(block);
        MakeZones(0);
        ASSERT_NE(AddZone(sample_signals::Constant(60000, kLevel), 60, 127), nullptr);
        ASSERT_NE(AddZone(sample_signals::Constant(60000, kLevel), 0, 59), nullptr);
        program_->RebuildKeyZoneTable();
        ASSERT_EQ(AddZoneEnvelope(Engine(), 0, 0, zone_envelope::kVolume), 0);
        ASSERT_EQ(SetZoneEnvelopePointLevel(Engine(), 0, 0, 0, 0, 0.25f), 0);
        ASSERT_EQ(AddZoneEnvelope(Engine(), 0, 1, zone_envelope::kPan), 0);
        // A zone-envelope modulator on pitch that no envelope uses.
        int32_t orphan = 0;
        while (Group().externalModulators.Get(orphan) != nullptr &&
               BParExternalMod::IsPresentInArray(*Group().externalModulators.Get(orphan)))
            ++orphan;
        BParExternalMod* unused = Group().externalModulators.ResetSlot(orphan);
        ASSERT_NE(unused, nullptr);
        unused->sourceClass = BParExternalMod::kOtherClass;
        unused->assignmentCount = 1;
        unused->assignments[0].targetKind = 6;
        unused->assignments[0].qualifier = 255;
        ASSERT_EQ(BoundSlots(), 3);

        const auto peakDb = [&] {
            const Signal heard = Play({{0, 0x90, 60, 100}, {6000, 0x80, 60, 0}}, 8000, block);
            return sample_signals::PeakDb(heard[0], 1000, 5000);
        };
        EXPECT_NEAR(peakDb(), 20.0 * std::log10(double(kLevel) * 0.25), 0.1);
        EXPECT_EQ(PurgeZoneEnvelopeModulators(Engine(), 0, 0), 1);
        EXPECT_EQ(BoundSlots(), 2);
        EXPECT_EQ(Envelope(0, 0).pointCount, 1);
        EXPECT_NEAR(peakDb(), 20.0 * std::log10(double(kLevel) * 0.25), 0.1) << "a fitting envelope stays";

        // The volume envelope's modulator gains a second entry: it no longer binds one envelope.
        const int32_t volume = Envelope(0, 0).target;
        ASSERT_GE(volume, 0);
        BParExternalMod& block2 = *Group().externalModulators.Get(volume);
        block2.assignments[1].targetKind = 3;
        block2.assignments[1].qualifier = 255;
        block2.assignments[1].ApplyDefaultIntensity();
        block2.assignmentCount = 2;
        EXPECT_EQ(PurgeZoneEnvelopeModulators(Engine(), 0, 0), 1);
        EXPECT_EQ(BoundSlots(), 1);
        EXPECT_EQ(Envelope(0, 0).pointCount, 0);
        EXPECT_LT(Envelope(0, 0).target, 0);
        EXPECT_EQ(Envelope(1, 0).pointCount, 1) << "the pan envelope of the other zone stays";
        EXPECT_NEAR(peakDb(), 20.0 * std::log10(double(kLevel)), 0.1);
    }
}

// Removing the effect an envelope was drawn on takes the envelope and its
// modulator along; the volume envelope of the same zone plays on.
TEST_F(ZoneEnvelopeEdits, RemovingTheEffectUnderAnEnvelopeClearsThatEnvelopeOnly)
{
    for (const int32_t block : {17, 441}) {
        SCOPED_TRACE(block);
        MakeZones(1);
        constexpr int32_t kLowPass = 8;
        ASSERT_EQ(InsertGroupEffect(Engine(), 0, 2, BParFX::kFilter, kLowPass, 0), 1);
        int32_t cutoff = -1;
        for (int32_t id = 1; id < ParameterDescriptorTable::kCount && cutoff < 0; ++id)
            if (GetModTargetKind(id) == 27)
                cutoff = id;
        ASSERT_GT(cutoff, 0);
        BLastTouchedParameter& last = Engine().SlotOperations().LastTouched();
        last.programIndex = 0;
        last.groupIndex = 0;
        last.slotIndex = 2;
        last.id = cutoff;
        last.touched = 1;
        ASSERT_EQ(AddZoneEnvelope(Engine(), 0, 0, zone_envelope::kVolume), 0);
        ASSERT_EQ(SetZoneEnvelopePointLevel(Engine(), 0, 0, 0, 0, 0.25f), 0);
        ASSERT_EQ(AddZoneEnvelope(Engine(), 0, 0, zone_envelope::kLastTouched), 0);
        ASSERT_EQ(Envelope(0, 1).pointCount, 1);
        ASSERT_EQ(BoundSlots(), 2);

        RemoveGroupEffect(Engine(), 0, 2, 0);
        EXPECT_EQ(Group().insertEffects.Get(2), nullptr);
        EXPECT_EQ(Envelope(0, 1).pointCount, 0);
        EXPECT_LT(Envelope(0, 1).target, 0);
        EXPECT_EQ(BoundSlots(), 1);
        EXPECT_EQ(Envelope(0, 0).pointCount, 1);
        const Signal heard = Play({{0, 0x90, 60, 100}, {6000, 0x80, 60, 0}}, 8000, block);
        EXPECT_NEAR(sample_signals::PeakDb(heard[0], 1000, 5000), 20.0 * std::log10(double(kLevel) * 0.25), 0.1);
    }
}

// Randomise on a grid of three slices: each slice held at the generator's
// next level (seed 1: 0.2016, 0.3100, 0.1513), from its start to 32 frames
// before the next; without the grid or an envelope, -1 and nothing changes.
TEST_F(ZoneEnvelopeEdits, RandomisedSlicesHoldTheGeneratorsLevels)
{
    MakeZones(1);
    BZone& zone = *program_->GetZone(0);
    zone.slices = SliceTable{{0, 0.0f, 0}, {4000, 4000.0f, 0}, {8000, 8000.0f, 0}, {12000, 12000.0f, 0}};
    EXPECT_EQ(RandomizeZoneEnvelope(Engine(), 0, 0, 0, 1u), -1) << "free slot";
    ASSERT_EQ(AddZoneEnvelope(Engine(), 0, 0, zone_envelope::kVolume), 0);
    EXPECT_EQ(RandomizeZoneEnvelope(Engine(), 0, 0, 0, 1u), -1) << "grid off";
    EXPECT_EQ(Positions(0, 0), std::vector<int32_t>{0});
    zone.gridMode = BZone::kGridFixed;
    const int32_t counter = program_->changeCounter;
    ASSERT_EQ(RandomizeZoneEnvelope(Engine(), 0, 0, 0, 1u), 0);
    EXPECT_EQ(Positions(0, 0), (std::vector<int32_t>{0, 3968, 4000, 7968, 8000, 11968}));
    const float levels[] = {0.20163727f, 0.3100307f, 0.15131807f};
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(Envelope(0, 0).points[i].value, levels[i / 2]) << "point " << i;
    EXPECT_EQ(program_->changeCounter, counter + 1);
    EXPECT_EQ(Envelope(0, 0).releasePoint, -1);
}

// The pen on a slice of a held note's zone: the slice sounds at the painted
// level, with 32-frame ramps, silent around it as the envelope was; painted
// again, only its two level points move. At blocks of 17 and 441.
TEST_F(ZoneEnvelopeEdits, APaintedSliceIsHeardAtItsLevelWhileANoteHolds)
{
    for (const uint32_t block : {17u, 441u}) {
        SCOPED_TRACE(block);
        MakeZones(1);
        BZone& zone = *program_->GetZone(0);
        zone.slices = SliceTable{{0, 0.0f, 0}, {4000, 4000.0f, 0}, {8000, 8000.0f, 0}, {12000, 12000.0f, 0}};
        ASSERT_EQ(AddZoneEnvelope(Engine(), 0, 0, zone_envelope::kVolume), 0);
        EXPECT_EQ(PaintZoneEnvelopeSlice(Engine(), 0, 0, 0, 5000, 1.0f), 0) << "grid off";
        EXPECT_EQ(Positions(0, 0), std::vector<int32_t>{0});
        zone.gridMode = BZone::kGridFixed;
        EXPECT_EQ(PaintZoneEnvelopeSlice(Engine(), 0, 0, 1, 5000, 1.0f), -1) << "free slot";
        EXPECT_EQ(PaintZoneEnvelopeSlice(Engine(), 0, 0, 0, 12500, 1.0f), 0) << "past the last slice";
        EXPECT_EQ(Positions(0, 0), std::vector<int32_t>{0});
        bool edited = false;
        const Signal heard = Play({{0, 0x90, 60, 100}, {30000, 0x80, 60, 0}}, 14000, int32_t(block), [&](int32_t done) {
            if (!edited && done >= 1000) {
                ASSERT_EQ(PaintZoneEnvelopeSlice(Engine(), 0, 0, 0, 5000, 2.0f), 0);
                edited = true;
            }
        });
        EXPECT_EQ(Positions(0, 0), (std::vector<int32_t>{0, 3968, 4000, 7968, 8000}));
        EXPECT_LT(sample_signals::PeakDb(heard[0], 100, 3900), -120.0);
        EXPECT_NEAR(sample_signals::PeakDb(heard[0], 4100, 7900), 20.0 * std::log10(double(kLevel)), 0.1);
        EXPECT_LT(sample_signals::PeakDb(heard[0], 8100, 13000), -120.0);
        ASSERT_EQ(PaintZoneEnvelopeSlice(Engine(), 0, 0, 0, 4000, 0.25f), 0);
        EXPECT_EQ(Positions(0, 0), (std::vector<int32_t>{0, 3968, 4000, 7968, 8000}));
        EXPECT_FLOAT_EQ(Envelope(0, 0).points[2].value, 0.25f);
        EXPECT_FLOAT_EQ(Envelope(0, 0).points[3].value, 0.25f);
    }
}

// What the editor draws during a drag: the getters read the working copy,
// so the dragged point shows where it is going while the zone still plays
// the old one; points outside the list, and a free slot, read 0.
TEST_F(ZoneEnvelopeEdits, TheEditorsGettersShowADragBeforeItIsCommitted)
{
    MakeZones(1);
    ASSERT_EQ(AddZoneEnvelope(Engine(), 0, 0, zone_envelope::kVolume), 0);
    AddZoneEnvelopePoint(Engine(), 0, 0, 0, 1000, 1.0f, false);
    AddZoneEnvelopePoint(Engine(), 0, 0, 0, 3000, 0.0f, false);
    MoveZoneEnvelopePoint(Engine(), 0, 0, 0, 1, 2000, false, false, true);
    SetZoneEnvelopePointLevel(Engine(), 0, 0, 0, 1, 0.5f, true);
    EXPECT_EQ(GetZoneEnvelopePointCount(Engine(), 0, 0, 0), 3);
    EXPECT_EQ(GetZoneEnvelopePointPosition(Engine(), 0, 0, 0, 1), 2000);
    EXPECT_FLOAT_EQ(GetZoneEnvelopePointLevel(Engine(), 0, 0, 0, 1), 0.5f);
    EXPECT_FLOAT_EQ(GetZoneEnvelopePointCurve(Engine(), 0, 0, 0, 1), 0.0f);
    EXPECT_EQ(Envelope(0, 0).points[1].position, 1000) << "the zone plays on unchanged";
    // Half way between the dragged point and the last: half its level.
    float scan[2] = {};
    EXPECT_NEAR(GetZoneEnvelopeValueAt(Engine(), 0, 0, 0, 2500.0, scan), 0.25f, 1e-6f);
    EXPECT_NEAR(GetZoneEnvelopeValueAt(Engine(), 0, 0, 0, 1000.0), 0.25f, 1e-6f);
    for (const int32_t point : {-1, 3, 1000})
        EXPECT_EQ(GetZoneEnvelopePointPosition(Engine(), 0, 0, 0, point), 0) << point;
    EXPECT_EQ(GetZoneEnvelopePointCount(Engine(), 0, 0, 5), 0);
    EXPECT_FLOAT_EQ(GetZoneEnvelopeValueAt(Engine(), 0, 7, 0, 10.0), 0.0f);
    // The commit puts the drag the getters showed in place.
    CommitZoneEnvelopeEdit(Engine(), 0);
    EXPECT_EQ(Envelope(0, 0).points[1].position, 2000);
}

} // namespace zone_envelope_edits_test

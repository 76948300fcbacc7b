#include "../../parameters/tests/ParameterAccessTestSupport.h"

#include "engine/editing/BZoneEnvelopeClipboard.h"
#include "engine/patch/BKeyZoneTable.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/patch/BZoneLevelEnv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

int32_t FloatBits(float value)
{
    int32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

class ZoneEditTest : public ParameterAccessTest {
public:
    void SetUp() override
    {
        ParameterAccessTest::SetUp();
        ASSERT_EQ(program_->AddZone(0), 0);
        zone_ = program_->GetZone(0);
    }
    void TearDown() override
    {
        zone_->SetSample(nullptr);
        ParameterAccessTest::TearDown();
    }
    void Set(BEngine::eZonePar which, int32_t value, bool applyNow = false)
    {
        engine_->SetZoneRangeValue(kProgram, 0, which, value, applyNow, &BEngine::NormalizeZoneRange);
    }
    void GiveSample(int64_t frames)
    {
        sample_.info.frameCount = frames;
        zone_->SetSample(&sample_);
    }

    BZone* zone_ = nullptr;
    BSamplePoolItem sample_{BPath("zone.wav", false), 0};
};

struct RangeCase {
    const char* what;
    BEngine::eZonePar which;
    int16_t low, high, lowFade, highFade;
    int32_t value;
    int16_t wantLow, wantHigh, wantLowFade, wantHighFade;
};

TEST_F(ZoneEditTest, RangesStayConsistent)
{
    using E = BEngine;
    const RangeCase cases[] = {
        {"low key above high", E::kZoneLowKey, 10, 60, 0, 0, 100, 60, 60, 0, 0},
        {"negative low key", E::kZoneLowKey, 10, 60, 0, 0, -5, 0, 60, 0, 0},
        {"high key above 127", E::kZoneHighKey, 10, 60, 0, 0, 200, 10, 127, 0, 0},
        {"high key below low", E::kZoneHighKey, 40, 60, 0, 0, 20, 40, 40, 0, 0},
        {"velocity 0", E::kZoneLowVelocity, 1, 127, 0, 0, 0, 1, 127, 0, 0},
        {"low velocity above high", E::kZoneLowVelocity, 1, 90, 0, 0, 100, 90, 90, 0, 0},
        {"high velocity crossing", E::kZoneHighVelocity, 50, 90, 0, 0, 10, 50, 50, 0, 0},
        {"low fade on keys 60-64", E::kZoneLowKeyFade, 60, 64, 0, 0, 10, 60, 64, 5, 0},
        {"low fade beside a high fade", E::kZoneLowKeyFade, 60, 64, 0, 2, 10, 60, 64, 3, 2},
        {"high fade beside a low fade", E::kZoneHighKeyFade, 60, 64, 4, 0, 10, 60, 64, 4, 1},
        {"negative fade", E::kZoneHighVelocityFade, 1, 127, 0, 0, -7, 1, 127, 0, 0},
        // The high fade's limit is negative here: it gives 0, not -4.
        {"narrowed to one key", E::kZoneHighKey, 60, 64, 5, 2, 60, 60, 60, 1, 0},
        {"low velocity fade", E::kZoneLowVelocityFade, 1, 127, 0, 0, 30, 1, 127, 30, 0},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.what);
        const bool key = c.which == E::kZoneLowKey || c.which == E::kZoneHighKey || c.which == E::kZoneLowKeyFade ||
                         c.which == E::kZoneHighKeyFade;
        int16_t& low = key ? zone_->lowKey : zone_->lowVelocity;
        int16_t& high = key ? zone_->highKey : zone_->highVelocity;
        int16_t& lowFade = key ? zone_->fadeLowKey : zone_->fadeLowVelo;
        int16_t& highFade = key ? zone_->fadeHighKey : zone_->fadeHighVelo;
        low = c.low;
        high = c.high;
        lowFade = c.lowFade;
        highFade = c.highFade;
        Set(c.which, c.value);
        EXPECT_EQ(low, c.wantLow);
        EXPECT_EQ(high, c.wantHigh);
        EXPECT_EQ(lowFade, c.wantLowFade);
        EXPECT_EQ(highFade, c.wantHighFade);
    }
}

TEST_F(ZoneEditTest, ModificationCounterAndNoOps)
{
    zone_->highKey = 64;
    const int32_t before = program_->changeCounter;
    Set(BEngine::kZoneHighKey, 64, true);
    EXPECT_EQ(program_->changeCounter, before);
    Set(BEngine::kZoneHighKey, 70, true);
    EXPECT_EQ(program_->changeCounter, before + 1);

    // Fades and pan leave the counter alone.
    Set(BEngine::kZoneHighKeyFade, 2);
    const struct {
        float value;
        float want;
    } pans[] = {{1.5f, 1.0f}, {-3.0f, -1.0f}, {0.25f, 0.25f}, {std::numeric_limits<float>::quiet_NaN(), -1.0f}};
    for (const auto& pan : pans) {
        Set(BEngine::kZonePan, FloatBits(pan.value));
        EXPECT_EQ(zone_->zonePan, pan.want);
    }
    EXPECT_EQ(program_->changeCounter, before + 1);

    Set(BEngine::kZoneRootKey, -5);
    EXPECT_EQ(zone_->rootKey, 0);
    Set(BEngine::kZoneRootKey, 300);
    EXPECT_EQ(zone_->rootKey, 127);
    Set(BEngine::kZoneVolume, FloatBits(0.5f));
    EXPECT_EQ(zone_->zoneVolume, 0.5f);
    EXPECT_EQ(program_->changeCounter, before + 4);

    // An empty callback changes nothing at all.
    engine_->SetZoneRangeValue(kProgram, 0, BEngine::kZoneRootKey, 12, true, {});
    engine_->SetZoneRangeValue(kProgram, 0, BEngine::kZoneLowKey, 12, true, {});
    EXPECT_EQ(zone_->rootKey, 127);
    EXPECT_EQ(zone_->lowKey, 0);
    EXPECT_EQ(program_->changeCounter, before + 4);

    // Unknown values and absent zones are ignored.
    Set(static_cast<BEngine::eZonePar>(99), 5);
    engine_->SetZoneRangeValue(kProgram, 7, BEngine::kZoneRootKey, 5, false, &BEngine::NormalizeZoneRange);
    EXPECT_EQ(program_->changeCounter, before + 4);
}

bool KeyFindsZone(BProgram& program, int32_t key, int32_t zone)
{
    const BKeyZoneTable* table = program.GetKeyZoneTable().Current();
    if (table == nullptr)
        return false;
    for (int32_t z = table->coveredZones; z < program.GetZoneCount(); ++z) {
        if (z == zone)
            return true;
    }
    const int32_t* list = table->ZonesAt(key);
    for (; list != nullptr && *list >= 0; ++list) {
        if (*list == zone)
            return true;
    }
    return false;
}

TEST_F(ZoneEditTest, NotesFollowAChangedKeyRange)
{
    program_->RebuildKeyZoneTable();
    ASSERT_TRUE(KeyFindsZone(*program_, 70, 0));
    Set(BEngine::kZoneHighKey, 64);
    Set(BEngine::kZoneLowKey, 60);
    EXPECT_FALSE(KeyFindsZone(*program_, 70, 0));
    EXPECT_FALSE(KeyFindsZone(*program_, 59, 0));
    EXPECT_TRUE(KeyFindsZone(*program_, 62, 0));
    Set(BEngine::kZoneHighKey, 80);
    EXPECT_TRUE(KeyFindsZone(*program_, 70, 0));
}

TEST_F(ZoneEditTest, MovesIntoExistingGroupsOnly)
{
    ASSERT_EQ(program_->AddZone(0), 1);
    Set(BEngine::kZoneGroup, 2);
    EXPECT_EQ(zone_->groupIndex, 2);
    EXPECT_EQ(Group(0).zoneCount, 1);
    EXPECT_EQ(Group(0).currentZoneIndex, 1);
    EXPECT_EQ(Group(2).zoneCount, 1);
    EXPECT_EQ(Group(2).currentZoneIndex, 0);
    for (int32_t bad : {3, -1, 4096}) {
        Set(BEngine::kZoneGroup, bad);
        EXPECT_EQ(zone_->groupIndex, 2);
    }
    EXPECT_FALSE(engine_->GetProcessingLocks().IsSlotLocked(0));
}

TEST_F(ZoneEditTest, AMovedZoneIsTheOneCurrentZoneOfItsNewGroup)
{
    // Group 2 already holds zones 1 and 2, zone 1 its current one.
    ASSERT_EQ(program_->AddZone(2), 1);
    ASSERT_EQ(program_->AddZone(2), 2);
    ASSERT_EQ(Group(2).currentZoneIndex, 1);
    Set(BEngine::kZoneGroup, 2);
    EXPECT_EQ(Group(2).zoneCount, 3);
    EXPECT_EQ(Group(2).currentZoneIndex, 0);
    EXPECT_EQ(zone_->currentZoneFlag, 1);
    EXPECT_EQ(program_->GetZone(1)->currentZoneFlag, 0);
    EXPECT_EQ(program_->GetZone(2)->currentZoneFlag, 0);
    EXPECT_EQ(Group(0).zoneCount, 0);
    EXPECT_EQ(Group(0).currentZoneIndex, -1);
}

TEST_F(ZoneEditTest, SampleRegionWithoutSampleChangesNothing)
{
    EXPECT_EQ(engine_->SetZoneSampleStart(kProgram, 0, 10, false, false), -1);
    EXPECT_EQ(engine_->SetZoneSampleEnd(kProgram, 0, -10, false, false), -1);
    EXPECT_EQ(engine_->SetZoneSampleStartModRange(kProgram, 0, 10, false, true), -1);
    Set(BEngine::kZoneSampleStart, 10);
    Set(BEngine::kZoneSampleEnd, 10);
    EXPECT_EQ(zone_->sampleStart, 0);
    EXPECT_EQ(zone_->sampleEnd, 0);
    EXPECT_EQ(zone_->sampleStartModRange, -1);
}

struct RegionCase {
    const char* what;
    int64_t length;
    int32_t start, end;  // before the edit
    BEngine::eZonePar which;
    int32_t value;
    int32_t wantStart, wantEnd;
};

TEST_F(ZoneEditTest, SampleRegionKeepsFourFrames)
{
    using E = BEngine;
    const RegionCase cases[] = {
        {"start near the end", 1000, 0, 0, E::kZoneSampleStart, 999, 996, 0},
        {"negative start", 1000, 50, 0, E::kZoneSampleStart, -20, 0, 0},
        {"start against an end offset", 1000, 0, -500, E::kZoneSampleStart, 600, 496, -500},
        {"end near the start", 1000, 0, 0, E::kZoneSampleEnd, -998 + 1000, 0, -996},
        {"end as an absolute frame", 1000, 0, 0, E::kZoneSampleEnd, 700, 0, -300},
        {"end past the sample", 1000, 0, -50, E::kZoneSampleEnd, 1500, 0, 0},
        {"end before a late start", 1000, 800, 0, E::kZoneSampleEnd, 100, 800, -196},
        {"under four frames the start stays 0", 3, 0, 0, E::kZoneSampleStart, 2, 0, 0},
    };
    for (const RegionCase& c : cases) {
        SCOPED_TRACE(c.what);
        GiveSample(c.length);
        zone_->sampleStart = c.start;
        zone_->sampleEnd = c.end;
        Set(c.which, c.value);
        EXPECT_EQ(zone_->sampleStart, c.wantStart);
        EXPECT_EQ(zone_->sampleEnd, c.wantEnd);
        EXPECT_FALSE(engine_->GetProcessingLocks().IsSlotLocked(0));
    }
    // The twin entry takes the offset directly.
    GiveSample(1000);
    zone_->sampleStart = 0;
    EXPECT_EQ(engine_->SetZoneSampleEnd(kProgram, 0, -998, false, false), 0);
    EXPECT_EQ(zone_->sampleEnd, -996);
}

TEST_F(ZoneEditTest, SnapPicksTheNearestSliceAndTheFirstOnATie)
{
    GiveSample(1000);
    zone_->gridMode = 1;
    for (int32_t position : {0, 100, 200})
        zone_->slices.push_back({position, 0.0f, 0});
    ASSERT_EQ(engine_->SetZoneSampleStart(kProgram, 0, 150, false, true), 0);
    EXPECT_EQ(zone_->sampleStart, 100);
    ASSERT_EQ(engine_->SetZoneSampleStart(kProgram, 0, 160, false, true), 0);
    EXPECT_EQ(zone_->sampleStart, 200);
    // The end snaps by its absolute frame: 1000 - 850 = 150, a tie again.
    ASSERT_EQ(engine_->SetZoneSampleEnd(kProgram, 0, -850, false, true), 0);
    EXPECT_EQ(zone_->sampleEnd, -796);  // slice 100 would leave no window after start 200
    zone_->sampleStart = 0;
    ASSERT_EQ(engine_->SetZoneSampleEnd(kProgram, 0, -850, false, true), 0);
    EXPECT_EQ(zone_->sampleEnd, -900);

    // Without the grid the value is taken as given.
    zone_->gridMode = 0;
    zone_->sampleEnd = 0;
    ASSERT_EQ(engine_->SetZoneSampleStart(kProgram, 0, 150, false, true), 0);
    EXPECT_EQ(zone_->sampleStart, 150);
}

TEST_F(ZoneEditTest, StartModulationRange)
{
    GiveSample(1000);
    const struct {
        int32_t frames;
        bool clamp;
        int32_t want;
    } cases[] = {{-5, true, 0}, {400, true, 400}, {5000, true, 1000}, {5000, false, 5000}};
    for (const auto& c : cases) {
        ASSERT_EQ(engine_->SetZoneSampleStartModRange(kProgram, 0, c.frames, false, c.clamp), 0);
        EXPECT_EQ(zone_->sampleStartModRange, c.want);
    }
    Set(BEngine::kZoneStartModRange, 5000);
    EXPECT_EQ(zone_->sampleStartModRange, 1000);
}

// The envelope clipboard takes a zone envelope whole with where it came
// from; a failed copy leaves what the clipboard held.
TEST_F(ZoneEditTest, CopyZoneEnvelopeFillsTheClipboard)
{
    const BZoneEnvPoint points[3] = {{0, 0.25f, 0.1f}, {500, 1.0f, 0.0f}, {900, 0.5f, -0.2f}};
    BZoneLevelEnv& source = *zone_->GetLevelEnvelope(4);
    ASSERT_TRUE(source.SetPoints(points, 3));
    source.target = 2;
    source.releasePoint = 1;

    const BZoneEnvelopeClipboard& clipboard = engine_->GetZoneEnvelopeClipboard();
    EXPECT_EQ(clipboard.GetProgramIndex(), -1);
    ASSERT_TRUE(engine_->CopyZoneEnvelope(kProgram, 0, 4));
    EXPECT_EQ(clipboard.GetProgramIndex(), kProgram);
    EXPECT_EQ(clipboard.GetZoneIndex(), 0);
    EXPECT_EQ(clipboard.GetEnvelopeIndex(), 4);
    const BZoneLevelEnv& held = clipboard.GetEnvelope();
    ASSERT_EQ(held.pointCount, 3);
    EXPECT_NE(held.points, source.points);
    EXPECT_EQ(held.points[2].position, 900);
    EXPECT_EQ(held.points[2].curve, -0.2f);
    EXPECT_EQ(held.target, 2);
    EXPECT_EQ(held.releasePoint, 1);

    struct Refused {
        const char* what;
        int32_t program, zone, envelope;
    } refused[] = {{"no such envelope", kProgram, 0, 16}, {"negative envelope", kProgram, 0, -1},
                   {"no such zone", kProgram, 3, 0}, {"no such program", 77, 0, 0}};
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.what);
        EXPECT_FALSE(engine_->CopyZoneEnvelope(r.program, r.zone, r.envelope));
        EXPECT_EQ(clipboard.GetEnvelopeIndex(), 4);
        EXPECT_EQ(clipboard.GetEnvelope().pointCount, 3);
    }

    BPoolMem* pool = GetGlobalEnginePool();
    pool->SetFixed(true);
    std::vector<void*> filler;
    for (size_t size = 64 * 1024; size >= 16; size /= 2)
        while (void* taken = pool->Allocate(size))
            filler.push_back(taken);
    ASSERT_TRUE(zone_->GetLevelEnvelope(7)->SetPoints(points, 0));
    EXPECT_FALSE(engine_->CopyZoneEnvelope(kProgram, 0, 4));
    // An envelope without points needs no room.
    EXPECT_TRUE(engine_->CopyZoneEnvelope(kProgram, 0, 7));
    EXPECT_EQ(clipboard.GetEnvelopeIndex(), 7);
    EXPECT_EQ(clipboard.GetEnvelope().pointCount, 0);
    for (void* taken : filler)
        pool->Free(taken);
    pool->SetFixed(false);
}

} // namespace

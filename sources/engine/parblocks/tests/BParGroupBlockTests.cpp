#include "engine/parblocks/BParGroupDynamics.h"
#include "engine/parblocks/BParSrcMode.h"
#include "engine/parblocks/BParStartCriteria.h"

#include "formats/serialization/BSerError.h"
#include "gp/IStorage.h"
#include "gp/MemoryStream.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

void ExpectWrite(SER::BSerializable& block, bool accepted)
{
    OV::GP::MemoryStream stream;
    ASSERT_TRUE(stream.open(OV::GP::kModeUpdate, 64, 2.0f));
    if (accepted)
        EXPECT_NO_THROW(block.Write(stream, nullptr));
    else
        EXPECT_THROW(block.Write(stream, nullptr), SER::BWrongValue);
}

TEST(BParSrcMode, ConstructionSetsUpTheSpeedNoteValue)
{
    BParSrcMode source;
    EXPECT_FALSE(source.speedSync.synced);
    EXPECT_EQ(source.speedSync.unit, 1.0f);
    EXPECT_EQ(source.speedSync.minimum, 0.0f);
    EXPECT_EQ(source.speedSync.maximum, 8.0f);
    EXPECT_EQ(source.speedSync.referenceLength, 1000.0f);
    // One quarter note of 1000 ms material at 120 bpm plays twice as fast.
    source.speedSync.SetUnitCode(9);
    EXPECT_FLOAT_EQ(source.speedSync.ToValue(1.0f, 120.0f), 2.0f);
}

TEST(BParSrcMode, GroupResetValues)
{
    BParSrcMode source;
    source.sourceMode = BParSrcMode::kWavetable;
    source.speedSync.SetUnitCode(3);
    source.SetDefaults();

    struct Row
    {
        const char* name;
        float value;
        int32_t id;
        float expected;
    };
    const Row fromDescriptors[] = {{"Smooth", source.smooth, 2, 1}, {"Formant", source.formant, 3, 0},
        {"Form", source.form, 4, 0}, {"Position", source.position, 5, 0}, {"Inharmonic", source.inharmonic, 6, 0.5f},
        {"Phase", source.phase, 7, 0}, {"Ph. Rand", source.phaseRandom, 8, 0}, {"Speed", source.speed, 9, 1},
        {"Grain", source.grain, 10, 6}, {"Sl.Atk", source.sliceAttack, 11, 3},
        {"Sl.Rls", source.sliceRelease, 12, 12.5f},
        {"Tr.Size", static_cast<float>(source.transientSize), 13, 2048}};
    for (const Row& row : fromDescriptors)
    {
        SCOPED_TRACE(row.name);
        EXPECT_FLOAT_EQ(GetParameterDefault(row.id), row.expected);
        EXPECT_EQ(row.value, row.expected);
    }

    EXPECT_EQ(source.sourceMode, BParSrcMode::kSampler);
    EXPECT_EQ(source.unstoredValueA, -1.0f);
    EXPECT_EQ(source.sourceLoad, -1.0f);
    EXPECT_EQ(source.unstoredValueB, -1.0f);
    EXPECT_FALSE(source.speedSync.synced);
    EXPECT_TRUE(source.hiQuality);
    EXPECT_FALSE(source.dcFilter);
    EXPECT_EQ(source.formType, 0);
    EXPECT_EQ(source.quality, 2);
    EXPECT_FALSE(source.wavetableSwitch);
    EXPECT_FALSE(source.legato);
    EXPECT_FALSE(source.speedLock);
    EXPECT_TRUE(source.internalTrigger);
    EXPECT_FALSE(source.transientCopy);
    EXPECT_EQ(source.option534, 0);
    EXPECT_EQ(source.option536, 1);
    EXPECT_FALSE(source.hqMode);
    EXPECT_TRUE(source.option538);
    EXPECT_EQ(source.envelopeOrder, 0.25f);
    EXPECT_EQ(source.formantShift, 0.0f);
    EXPECT_EQ(source.revision, 260);
}

TEST(BParSrcMode, WritingOutOfRangeValuesFails)
{
    struct Case
    {
        std::string name;
        std::function<void(BParSrcMode&)> change;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"defaults", [](BParSrcMode&) {}, true},
        {"mode 9", [](BParSrcMode& s) { s.sourceMode = 9; }, true},
        {"mode 10", [](BParSrcMode& s) { s.sourceMode = 10; }, false},
        {"mode -1", [](BParSrcMode& s) { s.sourceMode = -1; }, false},
        {"option 536 is 5", [](BParSrcMode& s) { s.option536 = 5; }, true},
        {"option 536 is 0", [](BParSrcMode& s) { s.option536 = 0; }, false},
        {"option 536 is 6", [](BParSrcMode& s) { s.option536 = 6; }, false},
        {"wavetable form 14", [](BParSrcMode& s) { s.sourceMode = 2; s.formType = 14; }, false},
        {"wavetable quality 4", [](BParSrcMode& s) { s.sourceMode = 2; s.quality = 4; }, false},
        {"form unused by the sampler", [](BParSrcMode& s) { s.formType = 14; }, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        BParSrcMode source;
        source.SetDefaults();
        c.change(source);
        ExpectWrite(source, c.accepted);
    }
}

TEST(BParStartCriteria, GroupResetValuesAndRanges)
{
    BParStartCriteria criteria;
    criteria.kind = BParStartCriteria::kRoundRobin;
    criteria.roundRobinValue = 3;
    criteria.SetDefaults();
    EXPECT_EQ(criteria.kind, BParStartCriteria::kAlways);
    EXPECT_EQ(criteria.keys[0], 24);
    EXPECT_EQ(criteria.keys[1], 24);
    EXPECT_EQ(criteria.controller[0], 1);
    EXPECT_EQ(criteria.controller[1], 0);
    EXPECT_EQ(criteria.controller[2], 64);
    EXPECT_EQ(criteria.slice[0], -1);
    EXPECT_EQ(criteria.slice[1], -1);
    EXPECT_FALSE(criteria.sliceSwitch);
    EXPECT_EQ(criteria.roundRobinValue, 0);
    EXPECT_EQ(criteria.link, BParStartCriteria::kAnd);
    EXPECT_EQ(criteria.revision, 112);
    EXPECT_EQ(criteria.GetChunkId(), 15);

    for (int32_t kind : {0, 5, 6, -1})
    {
        criteria.SetDefaults();
        criteria.kind = kind;
        ExpectWrite(criteria, kind >= 0 && kind <= 5);
    }
    for (int32_t link : {0, 2, 3, -1})
    {
        criteria.SetDefaults();
        criteria.link = link;
        ExpectWrite(criteria, link >= 0 && link <= 2);
    }
}

TEST(BParGroupDynamics, StartsZero)
{
    BParGroupDynamics dynamics;
    EXPECT_EQ(dynamics.GetChunkId(), 74);
    EXPECT_EQ(dynamics.GetVersion(), 16);
    for (float value : dynamics.values)
        EXPECT_EQ(value, 0.0f);
}

} // namespace

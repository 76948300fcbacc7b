// The reset states of instrument, group, rack slot and bus that every new or
// cleared object starts from.

#include "engine/parameters/ParameterDescriptorTable.h"
#include "engine/parameters/ParameterIds.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "formats/files/BAppSettings.h"
#include "PatchTestPools.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The volume default is shared by every object created afterwards. It is saved before each test
// and restored in TearDown, which also runs after a failed assertion, so one test's setting cannot
// leak into the next.
class DefaultObjectsTest : public WithSamplePools {
protected:
    void SetUp() override
    {
        WithSamplePools::SetUp();
        savedVolume_ = GetParameterDefault(ParameterId::volume);
    }
    void TearDown() override
    {
        SetParameterDefault(ParameterId::volume, savedVolume_);
        WithSamplePools::TearDown();
    }

private:
    // Only a starting value; SetUp overwrites it before a test body runs.
    float savedVolume_ = 0.5f;
};

using patch_test::PooledProgram;

// The voice count and the name are parameters because they depend on the owner: 32 voices for an
// instrument's record 0, 1 for its other records and 64 for a rack slot. The remaining fields
// share one set of defaults.
void ExpectRecordDefaults(const BVoiceLimit& limit, int32_t voices, const std::string& name)
{
    EXPECT_EQ(limit.name, name);
    EXPECT_EQ(limit.maxNumVoices, voices);
    EXPECT_EQ(limit.mode, BVoiceLimit::kKillOldest);
    EXPECT_EQ(limit.preferReleased, 1);
    EXPECT_EQ(limit.msFadeTime, 10);
    EXPECT_EQ(limit.exclusionGroup, -1);
    EXPECT_EQ(limit.storedVersion, 0x0060);
}

TEST_F(DefaultObjectsTest, ProgramResetGivesEveryVoiceLimitRecordItsDefaults)
{
    PooledProgram program;
    // A fresh instrument already has them: the constructor ends with the reset.
    ExpectRecordDefaults(program->GetVoiceLimit(0), 32, "<instrument>");

    // Every value written here differs from its default, so a reset that skipped one of these
    // fields, or one of the records, would be caught below.
    for (int32_t i = 0; i < BProgram::kVoiceLimitCount; ++i) {
        BVoiceLimit& limit = program->GetVoiceLimit(i);
        limit.name = "strings";
        limit.maxNumVoices = 3;
        limit.mode = BVoiceLimit::kKillLowest;
        limit.preferReleased = 0;
        limit.msFadeTime = 500;
        limit.exclusionGroup = 4;
    }
    program->Reset();

    for (int32_t i = 0; i < BProgram::kVoiceLimitCount; ++i) {
        SCOPED_TRACE(i);
        // Record 0 stands for the whole instrument and is the only one with 32 voices; the others
        // fall back to a single voice.
        if (i == 0)
            ExpectRecordDefaults(program->GetVoiceLimit(i), 32, "<instrument>");
        else
            ExpectRecordDefaults(program->GetVoiceLimit(i), 1, "");
    }
}

TEST_F(DefaultObjectsTest, ProgramResetRestoresBusesAndBothInsertChains)
{
    PooledProgram program;
    struct Case {
        BInsertBus* bus;
        const char* name;
        float volume;
    };
    // Covers both ends of the bus array and the two buses outside it. Array names count from one,
    // so buses[0] is "Bus 1" and buses[15] is "Bus 16". The main bus is the one that starts at 0.5
    // instead of 1.
    const Case cases[] = {
        {&program->buses[0], "Bus 1", 1.0f},
        {&program->buses[15], "Bus 16", 1.0f},
        {&program->GetMainBus(), "Bus 0", 0.5f},
        {&program->GetAuxBus(), "Bus 21", 1.0f},
    };
    for (const Case& c : cases) {
        c.bus->name = "renamed";
        c.bus->volume = 0.1f;
        c.bus->pan = 0.7f;
        c.bus->output = 5;
    }
    // The table holds pointers into the program, so the same rows serve for spoiling the buses and
    // for reading them back; Reset must restore the buses in place.
    program->Reset();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.bus->name, c.name);
        EXPECT_EQ(c.bus->volume, c.volume);
        EXPECT_EQ(c.bus->pan, 0.0f);
        EXPECT_EQ(c.bus->output, -1);
    }
    EXPECT_EQ(program->volume, 0.5f);
    EXPECT_EQ(program->pan, 0.0f);
    EXPECT_EQ(program->tune, 1.0f);
}

// The application's "defaultVolume" setting moves the volume default, and
// new or cleared instruments and groups must start from it.
TEST_F(DefaultObjectsTest, ProgramAndGroupVolumesFollowTheDefaultVolumeSetting)
{
    // In the values tested, each 600 of the setting halves the volume: 1200 gives 0.5 x 0.5 = 0.25
    // and 600 gives 0.5. The setting is applied before the program is created, so the constructor
    // already picks it up.
    ApplyDefaultVolumeSetting(1200);  // -12 dB
    PooledProgram program;
    EXPECT_FLOAT_EQ(program->volume, 0.25f);
    ASSERT_EQ(program->AddGroup(), 0);
    BGroup* group = program->GetGroup(0);
    // Moves the volume off its start value, so that 0.25 afterwards can only come from the reset.
    group->volume = 0.9f;
    group->Reset();
    EXPECT_FLOAT_EQ(group->volume, 0.25f);

    ApplyDefaultVolumeSetting(600);
    // The existing program is reset after the setting has changed again: Reset has to read the
    // current default, not one remembered from construction.
    program->Reset();
    EXPECT_FLOAT_EQ(program->volume, 0.5f);
}

TEST_F(DefaultObjectsTest, GroupResetGivesStartCriteriaAndSourceModeDefaults)
{
    PooledProgram program;
    ASSERT_EQ(program->AddGroup(), 0);
    BGroup* group = program->GetGroup(0);
    // Changes one field of each sort in every criterion: the kind, the first key and the second
    // slice bound. The checks after the reset cover the untouched fields as well.
    for (BParStartCriteria& criteria : group->startCriteria) {
        criteria.kind = BParStartCriteria::kOnKey;
        criteria.keys[0] = 60;
        criteria.slice[1] = 3;
    }
    group->sourceMode.grain = 1.0f;
    group->sourceMode.transientSize = 7;
    group->Reset();

    EXPECT_EQ(group->storedVersion, 0x0095);
    for (const BParStartCriteria& criteria : group->startCriteria) {
        EXPECT_EQ(criteria.kind, BParStartCriteria::kAlways);
        EXPECT_EQ(criteria.keys[0], 24);
        EXPECT_EQ(criteria.keys[1], 24);
        EXPECT_EQ(criteria.controller[0], 1);
        EXPECT_EQ(criteria.controller[1], 0);
        EXPECT_EQ(criteria.controller[2], 64);
        EXPECT_EQ(criteria.slice[0], -1);
        EXPECT_EQ(criteria.slice[1], -1);
        EXPECT_EQ(criteria.link, BParStartCriteria::kAnd);
        EXPECT_EQ(criteria.revision, 0x0070);
    }

    const BParSrcMode& mode = group->sourceMode;
    EXPECT_EQ(mode.sourceMode, BParSrcMode::kSampler);
    struct Value {
        const char* name;
        float actual;
        float expected;
    };
    // Each value carries a label that is printed on failure, since the comparison inside the loop
    // would otherwise not tell which parameter is off.
    const Value values[] = {{"Speed", mode.speed, 1.0f}, {"Smooth", mode.smooth, 1.0f},
        {"Formant", mode.formant, 0.0f}, {"Form", mode.form, 0.0f}, {"Position", mode.position, 0.0f},
        {"Inharmonic", mode.inharmonic, 0.5f}, {"Phase", mode.phase, 0.0f}, {"Ph. Rand", mode.phaseRandom, 0.0f},
        {"Grain", mode.grain, 6.0f}, {"Sl.Atk", mode.sliceAttack, 3.0f}, {"Sl.Rls", mode.sliceRelease, 12.5f}};
    for (const Value& value : values)
        EXPECT_FLOAT_EQ(value.actual, value.expected) << value.name;
    EXPECT_EQ(mode.transientSize, 2048);
    EXPECT_TRUE(mode.hiQuality);
    EXPECT_FALSE(mode.dcFilter);
    EXPECT_FALSE(mode.legato);
    EXPECT_FALSE(mode.speedLock);
    EXPECT_FALSE(mode.transientCopy);
    EXPECT_FALSE(mode.speedSync.synced);
}

TEST_F(DefaultObjectsTest, RackSlotResetGivesItsVolumeAndVoiceLimit)
{
    // Works without a parent object. The volume is checked before anything is changed, so the
    // constructor is tested apart from the reset.
    BProgramContainer slot(nullptr);
    EXPECT_EQ(slot.volume, 0.5f);
    slot.volume = 0.9f;
    slot.pan = -0.3f;
    slot.GetVoiceLimit().maxNumVoices = 5;
    slot.GetVoiceLimit().name = "slot";
    slot.Reset();
    EXPECT_EQ(slot.volume, 0.5f);
    EXPECT_EQ(slot.pan, 0.0f);
    // A rack slot allows 64 voices, twice an instrument's 32; the other fields match the defaults
    // of an instrument's records.
    ExpectRecordDefaults(slot.GetVoiceLimit(), 64, "");
}

} // namespace

// The small passes that keep an instrument consistent after an edit: the
// current group stays a selected one, a beat machine's zones get a grid,
// wavetable groups know when their data is missing, and the load summary
// counts purged and unloaded zones.

#include "engine/editing/ZoneMoves.h"
#include "engine/processing/tests/HostedGroupTest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace instrument_fixup_test {

// Puts the program of a hosted rack into an inconsistent or partial state by writing its fields
// directly, then runs one repair pass or zone move and reads the fields back; no audio is
// rendered. SetUp makes the hosted instrument first and then the groups inside it, so every test
// starts with groups 0 to 3 present. Select and Selected write and read the groups'
// selectedForEdit flags, which lets a test state a selection as a plain list of indices.
class InstrumentFixups : public engine_test::HostedGroupTest {
protected:
    void SetUp() override
    {
        HostedGroupTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(44100.0f));
        ASSERT_NO_FATAL_FAILURE(AddUnityGroups(4));
    }
    // The indices come out in ascending order, so a result can be compared directly with a list
    // written in that order.
    std::vector<int32_t> Selected() const
    {
        std::vector<int32_t> selected;
        for (int32_t g = 0; g < program_->GetGroupCount(); ++g)
            if (program_->GetGroup(g)->selectedForEdit != 0)
                selected.push_back(g);
        return selected;
    }
    // Every flag is cleared first, so nothing of the previous case's selection stays. The indices
    // must name existing groups, since the result of GetGroup is used unchecked.
    void Select(const std::vector<int32_t>& groups)
    {
        for (int32_t g = 0; g < program_->GetGroupCount(); ++g)
            program_->GetGroup(g)->selectedForEdit = 0;
        for (const int32_t g : groups)
            program_->GetGroup(g)->selectedForEdit = 1;
    }
};

TEST_F(InstrumentFixups, TheCurrentGroupIsAlwaysASelectedOne)
{
    struct Case {
        std::vector<int32_t> selected;
        int32_t current;
        int32_t currentAfter;
        std::vector<int32_t> selectedAfter;
    };
    // Current 2 is not in {1, 3}, so the first selected group, 1, takes over; 9 names no group
    // here and gives way to 2. With nothing selected, group 0 becomes both selected and current,
    // even though 3 was current.
    const Case cases[] = {
        {{1, 3}, 3, 3, {1, 3}},
        {{1, 3}, 2, 1, {1, 3}},
        {{2}, 9, 2, {2}},
        {{}, 3, 0, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "current " << c.current);
        Select(c.selected);
        program_->activeGroupIdx = c.current;
        program_->EnsureGroupSelection();
        EXPECT_EQ(program_->activeGroupIdx, c.currentAfter);
        EXPECT_EQ(Selected(), c.selectedAfter);
    }
}

// A zone moved into a beat-machine group plays by a fixed grid; moved into a
// sampler group it keeps none.
TEST_F(InstrumentFixups, AZoneMovedIntoABeatMachineGetsTheFixedGrid)
{
    for (int32_t g = 0; g < 4; ++g)
        program_->GetGroup(g)->sampleChannelCount = 2;
    // The mode is set before any zone arrives, so a grid found later comes from the move and not
    // from the change of mode.
    program_->GetGroup(2)->sourceMode.sourceMode = BParSrcMode::kBeatMachine;
    BZone* beat = engine_test::AddSampleZone(*program_, NewSample(sample_signals::Sine(88200, 44100.0, 441.0, 0.2)), 0, 60, 0);
    BZone* plain = engine_test::AddSampleZone(*program_, NewSample(sample_signals::Sine(88200, 44100.0, 441.0, 0.2)), 61, 127, 0);
    ASSERT_NE(beat, nullptr);
    ASSERT_NE(plain, nullptr);
    ASSERT_EQ(beat->gridMode, BZone::kGridNone);
    // Zones are named by index here, and moving zone 0 leaves zone 1 at its index.
    ASSERT_EQ(MoveZoneToGroup(*rack_, 0, 0, 2), 0);
    ASSERT_EQ(MoveZoneToGroup(*rack_, 0, 1, 3), 0);
    EXPECT_EQ(program_->GetZone(0)->gridMode, BZone::kGridFixed);
    // The mode alone is not enough: the move must also have cut the zone into slices.
    EXPECT_FALSE(program_->GetZone(0)->slices.empty());
    EXPECT_EQ(program_->GetZone(1)->gridMode, BZone::kGridNone);
}

TEST_F(InstrumentFixups, AWavetableGroupKnowsWhenAZonesDataIsMissing)
{
    BSamplePoolItem& sample = NewSample(sample_signals::Sine(8192, 44100.0, 441.0, 0.5));
    ASSERT_NE(engine_test::AddSampleZone(*program_, sample, 0, 127, 1), nullptr);
    EXPECT_TRUE(program_->GroupHasWavetableData(1)) << "a sampler group needs none";
    // The zone was added while the group was still a sampler, so changing the mode leaves its
    // wavetable data missing until PrepareWavetableGroup builds it.
    program_->GetGroup(1)->sourceMode.sourceMode = BParSrcMode::kWavetable;
    EXPECT_FALSE(program_->GroupHasWavetableData(1));
    program_->PrepareWavetableGroup(1);
    EXPECT_TRUE(program_->GroupHasWavetableData(1));
    EXPECT_TRUE(program_->GroupHasWavetableData(2)) << "a group without zones";
}

// Purged zones and zones whose data is not there are missing; zones kept
// out of purging do not count; a shared sample's bytes count once.
TEST_F(InstrumentFixups, TheLoadSummaryCountsPurgedAndUnloadedZones)
{
    BSamplePoolItem& shared = NewSample(sample_signals::Sine(4410, 44100.0, 441.0, 0.5));
    BSamplePoolItem& other = NewSample(sample_signals::Sine(8820, 44100.0, 441.0, 0.5));
    BZone* a = engine_test::AddSampleZone(*program_, shared, 0, 40, 0);
    BZone* b = engine_test::AddSampleZone(*program_, shared, 41, 80, 0);
    BZone* c = engine_test::AddSampleZone(*program_, other, 81, 127, 0);
    ASSERT_TRUE(a != nullptr && b != nullptr && c != nullptr);
    // Three zones use two samples, so the expected sum takes each sample once.
    const double bytes = double(shared.audioMemory.GetSize() + other.audioMemory.GetSize());

    BProgram::SampleLoadState state = program_->UpdateSampleLoadState();
    EXPECT_EQ(state.state, 1);
    EXPECT_EQ(state.fraction, 1.0f);
    EXPECT_EQ(state.loadedBytes, bytes);

    b->purged = 1;
    state = program_->UpdateSampleLoadState();
    EXPECT_EQ(state.state, 2);
    // The fraction counts zones, not bytes: two of three are loaded, while the bytes stay the
    // same.
    EXPECT_FLOAT_EQ(state.fraction, 2.0f / 3.0f);
    EXPECT_EQ(state.loadedBytes, bytes) << "zone a still holds the shared sample";

    other.WithdrawDataResident();
    a->purgeExcluded = 1;
    state = program_->UpdateSampleLoadState();
    // With a excluded, only b (purged) and c (withdrawn) count, so 0 of 2 are loaded. The bytes
    // drop to 0 although a's sample is still resident.
    EXPECT_EQ(state.zones, 2);
    EXPECT_EQ(state.state, 3);
    EXPECT_EQ(state.fraction, 0.0f);
    EXPECT_EQ(state.loadedBytes, 0.0);
    other.MarkDataResident();
}

} // namespace instrument_fixup_test

// Group reset through a hosted rack: a cleared group loses its zones and
// effects (and selected groups the same effect), bad indexes change nothing,
// and an instrument reset to one empty group plays silence without harm.

#include "engine/parameters/ParameterDescriptorTable.h"
#include "engine/parameters/ParameterIds.h"
#include "engine/processing/tests/HostedGroupTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace group_reset_test {

using sample_signals::Signal;

constexpr int32_t kLegacyLowPass = 8;
constexpr int32_t kStateVariableLowPass = 40;

class GroupReset : public engine_test::HostedGroupTest {
protected:
    // Four groups on their own key ranges (32 keys each), each with a zone
    // and a filter in insert slot 2 (group 3 of another kind); groups 0, 1
    // and 3 selected.
    void MakeFourGroups()
    {
        ASSERT_NO_FATAL_FAILURE(MakeHostedGroup(44100.0f));
        ASSERT_NO_FATAL_FAILURE(AddUnityGroups(4));
        for (int32_t g = 0; g < 4; ++g) {
            const auto low = int16_t(32 * g);
            ASSERT_NE(engine_test::AddSampleZone(*program_, NewSample(sample_signals::MakeSignal(20000, 0.3)), low,
                                                 int16_t(low + 31), g),
                      nullptr);
            BGroup& group = *program_->GetGroup(g);
            group.name = "group " + std::to_string(g);
            group.volume = 0.7f;
            group.selectedForEdit = g == 2 ? 0 : 1;
            SetFilter(group, 2, g == 3 ? kStateVariableLowPass : kLegacyLowPass);
        }
        program_->RebuildKeyZoneTable();
    }

    static void SetFilter(BGroup& group, int32_t slot, int32_t subtype)
    {
        BParFX* block = group.insertEffects.ResetSlot(slot);
        ASSERT_NE(block, nullptr);
        block->effectType = BParFX::kFilter;
        block->filter.filterType = subtype;
        group.RebuildModulation(true, false, false, true);
        ASSERT_NE(group.effectInstances[slot].object, nullptr);
    }

    static bool HasEffect(const BGroup& group, int32_t slot)
    {
        const BParFX* block = group.insertEffects.Get(slot);
        return block != nullptr && block->effectType != BParFX::kNone;
    }

    int32_t ZonesOf(int32_t group) const
    {
        int32_t count = 0;
        for (int32_t z = 0; z < program_->GetZoneCount(); ++z)
            count += program_->GetZone(z)->groupIndex == group ? 1 : 0;
        return count;
    }

    // The peak of the left channel after a note of `key` starts and ends in
    // the first host buffer of `length` frames.
    float PeakOfShortNote(uint8_t key, uint32_t length)
    {
        const Signal out = Play({{3, 0x90, key, 100}, {9, 0x80, key, 0}}, 3000, int32_t(length));
        float peak = 0.0f;
        for (const float x : out[0])
            peak = std::max(peak, std::fabs(x));
        return peak;
    }
};

TEST_F(GroupReset, IndexesOutsideTheInstrumentChangeNothing)
{
    ASSERT_NO_FATAL_FAILURE(MakeFourGroups());
    for (const auto& [programIndex, group] : {std::pair{0, -1}, {0, 4}, {0, 1000}, {1, 0}, {-1, 0}, {9000, 0}}) {
        SCOPED_TRACE(testing::Message() << programIndex << "/" << group);
        rack_->GroupReset().ClearGroup(programIndex, group);
        EXPECT_EQ(rack_->RemoveGroupEffect(programIndex, group, 2, false), 0);
        ASSERT_EQ(program_->GetGroupCount(), 4);
        EXPECT_EQ(program_->GetZoneCount(), 4);
        for (int32_t g = 0; g < 4; ++g) {
            EXPECT_EQ(program_->GetGroup(g)->name, "group " + std::to_string(g));
            EXPECT_TRUE(HasEffect(*program_->GetGroup(g), 2)) << g;
        }
    }
    for (const int32_t effectSlot : {-1, 8})
        EXPECT_EQ(rack_->RemoveGroupEffect(0, 0, effectSlot, false), 0);
}

// Group 0 is cleared: its zones and filter go, and the same filter leaves
// group 1 (selected); group 2 (not selected) and group 3 (another filter
// kind) keep theirs, and every other group keeps its zone.
TEST_F(GroupReset, AClearedGroupIsNewAndSelectedGroupsLoseTheSameEffect)
{
    ASSERT_NO_FATAL_FAILURE(MakeFourGroups());
    BGroup& cleared = *program_->GetGroup(0);
    cleared.midiChannel = 5;
    cleared.output = 1024 + 3;
    program_->UpdateBusUseMask();
    ASSERT_NE(program_->busUseTable, 0u);
    // Group 1's LFO modulates the filter that goes and the volume.
    BGroup& selected = *program_->GetGroup(1);
    BParInternalMod* lfo = selected.internalModulators.ResetSlot(0);
    ASSERT_NE(lfo, nullptr);
    lfo->modulatorKind = BParInternalMod::kLFO;
    lfo->assignments[0].targetKind = 26;
    lfo->assignments[0].qualifier = 2;
    lfo->assignments[0].intensity = 0.5f;
    lfo->assignments[1].targetKind = 2;
    lfo->assignments[1].intensity = 0.5f;
    lfo->assignmentCount = 2;
    selected.RebuildModulation(true, false, false, true);
    rack_->GroupReset().ClearGroup(0, 0);
    ASSERT_EQ(lfo->assignmentCount, 1);
    EXPECT_EQ(lfo->assignments[0].targetKind, 2);

    EXPECT_EQ(cleared.name, "default group");
    EXPECT_EQ(cleared.volume, GetParameterDefault(ParameterId::volume));
    EXPECT_EQ(cleared.midiChannel, -1);
    EXPECT_EQ(cleared.output, -1);
    EXPECT_EQ(program_->busUseTable, 0u);
    EXPECT_EQ(cleared.zoneCount, 0);
    EXPECT_EQ(ZonesOf(0), 0);
    EXPECT_EQ(program_->GetZoneCount(), 3);
    for (int32_t g = 1; g < 4; ++g)
        EXPECT_EQ(ZonesOf(g), 1) << g;
    const bool kept[] = {false, false, true, true};
    for (int32_t g = 0; g < 4; ++g) {
        SCOPED_TRACE(g);
        EXPECT_EQ(HasEffect(*program_->GetGroup(g), 2), kept[g]);
        EXPECT_EQ(program_->GetGroup(g)->effectInstances[2].object != nullptr, kept[g]);
    }
    // A new group's routing: each voice channel on its own output channel.
    const BGroupOutputRoutingBase& routing = *cleared.GetOutputRouting(2);
    const BGroupOutputRoutingBase& fresh = *program_->GetGroup(1)->GetOutputRouting(2);
    for (int32_t in = 0; in < 2; ++in)
        for (int32_t out = 0; out < 2; ++out)
            EXPECT_EQ(routing.GetCode(in, out), fresh.GetCode(in, out)) << in << " " << out;
}

// Group 2 is not selected itself: its filter still leaves the selected
// groups that hold the same kind (0 and 1), not group 3's other kind.
TEST_F(GroupReset, AGroupWithoutZonesStillLosesItsEffects)
{
    ASSERT_NO_FATAL_FAILURE(MakeFourGroups());
    ASSERT_EQ(rack_->DeleteGroupZones(0, 2), 1);
    SetFilter(*program_->GetGroup(2), 5, kLegacyLowPass);
    rack_->GroupReset().ClearGroup(0, 2);
    const bool kept[] = {false, false, false, true};
    for (int32_t g = 0; g < 4; ++g)
        EXPECT_EQ(HasEffect(*program_->GetGroup(g), 2), kept[g]) << g;
    EXPECT_FALSE(HasEffect(*program_->GetGroup(2), 5));
    EXPECT_EQ(program_->GetZoneCount(), 3);
}

// The cleared group's keys fall silent; the other groups (not selected)
// sound as before, peak for peak.
TEST_F(GroupReset, AClearedGroupIsSilentAndTheOthersStillSound)
{
    for (const uint32_t length : {17u, 441u}) {
        SCOPED_TRACE(length);
        ASSERT_NO_FATAL_FAILURE(MakeFourGroups());
        for (int32_t g = 0; g < 4; ++g)
            program_->GetGroup(g)->selectedForEdit = g == 1 ? 1 : 0;
        const uint8_t keys[] = {10, 40, 70, 100};
        float before[4];
        for (int32_t k = 0; k < 4; ++k) {
            before[k] = PeakOfShortNote(keys[k], length);
            ASSERT_GT(before[k], 0.001f) << int(keys[k]);
        }
        rack_->GroupReset().ClearGroup(0, 1);
        for (int32_t k = 0; k < 4; ++k)
            EXPECT_EQ(PeakOfShortNote(keys[k], length), k == 1 ? 0.0f : before[k]) << int(keys[k]);
        engine_test::ReleaseZoneSamples(program_);
    }
}

// A group cleared while its note sounds: the note ends with the clear, and
// nothing of the deleted zone is played afterwards.
TEST_F(GroupReset, ANoteOfAGroupClearedWhilePlayingEnds)
{
    for (const uint32_t length : {33u, 100u}) {
        SCOPED_TRACE(length);
        ASSERT_NO_FATAL_FAILURE(MakeFourGroups());
        constexpr int32_t kClearAt = 990;
        bool cleared = false;
        const Signal out = Play({{5, 0x90, 40, 100}}, 6000, int32_t(length), [&](int32_t done) {
            if (!cleared && done >= kClearAt) {
                rack_->GroupReset().ClearGroup(0, 1);
                cleared = true;
            }
        });
        ASSERT_TRUE(cleared);
        float before = 0.0f;
        for (size_t f = 0; f < size_t(kClearAt); ++f)
            before = std::max(before, std::fabs(out[0][f]));
        EXPECT_GT(before, 0.05f);
        // Whatever fade the stop has is over within a buffer and 1000 frames.
        for (size_t f = size_t(kClearAt) + length + 1000; f < out[0].size(); ++f)
            ASSERT_EQ(out[0][f], 0.0f) << "frame " << f;
        EXPECT_EQ(program_->GetZoneCount(), 3);
        engine_test::ReleaseZoneSamples(program_);
    }
}

TEST_F(GroupReset, AnInstrumentResetToOneEmptyGroupPlaysSilence)
{
    for (const uint32_t length : {1u, 33u, 100u}) {
        SCOPED_TRACE(length);
        ASSERT_NO_FATAL_FAILURE(MakeFourGroups());
        program_->activeGroupIdx = 3;
        const BGroup* old[] = {program_->GetGroup(0), program_->GetGroup(1)};
        rack_->GroupReset().ResetToEmptyGroup(0);
        ASSERT_EQ(program_->GetGroupCount(), 1);
        const BGroup& only = *program_->GetGroup(0);
        EXPECT_NE(&only, old[0]);
        EXPECT_NE(&only, old[1]);
        EXPECT_EQ(only.name, "default group");
        EXPECT_EQ(program_->GetZoneCount(), 0);
        EXPECT_EQ(only.zoneCount, 0);
        EXPECT_EQ(program_->activeGroupIdx, 0);
        for (int32_t s = 0; s < BGroup::kInsertEffectSlots; ++s)
            EXPECT_FALSE(HasEffect(only, s)) << s;
        for (const uint8_t key : {10, 40, 100})
            EXPECT_EQ(PeakOfShortNote(key, length), 0.0f) << int(key);
        engine_test::ReleaseZoneSamples(program_);
    }
    // An instrument without any group gets its one group too.
    BProgram* bare = rack_->GetRack()->CreateProgram(128);
    ASSERT_NE(bare, nullptr);
    ASSERT_EQ(bare->GetGroupCount(), 0);
    rack_->GroupReset().ResetToEmptyGroup(128);
    ASSERT_EQ(bare->GetGroupCount(), 1);
    EXPECT_EQ(bare->GetGroup(0)->name, "default group");
}

} // namespace group_reset_test

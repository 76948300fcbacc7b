// Zone selection, arrow-key navigation, group and slot solo through a hosted
// rack: user zones stay out of the selection, the arrows find the nearest
// zone, the solo mode decides whether solos add up, and a muted group that
// is soloed is heard.

#include "engine/editing/GroupSoloEdits.h"
#include "engine/editing/ZoneSelection.h"
#include "engine/processing/tests/HostedGroupTest.h"
#include "formats/files/BAppSettings.h"

#include <gtest/gtest.h>

#include <vector>

namespace zone_selection_test {

using sample_signals::Signal;

// Builds programs of plain zones from a list of key and velocity ranges and reads the selection
// back as a list of indexes. The solo mode and the automatic group selection are application
// settings shared by the whole process, so they are saved and restored around each test.
class ZoneSelection : public engine_test::HostedGroupTest {
protected:
    void SetUp() override
    {
        HostedGroupTest::SetUp();
        savedSoloMode_ = BAppSettings::Get().soloMode;
        savedAutoSelect_ = BAppSettings::Get().mapEditAutoSelectGroups;
    }
    void TearDown() override
    {
        // Restored even when a test has failed, since TearDown still runs then; otherwise a
        // changed solo mode would leak into the tests that follow.
        BAppSettings::Get().soloMode = savedSoloMode_;
        BAppSettings::Get().mapEditAutoSelectGroups = savedAutoSelect_;
        HostedGroupTest::TearDown();
    }

    struct Range {
        int16_t lowKey, highKey, lowVelocity, highVelocity;
        // Defaults to the first group, so tests with a single group can list just the four range
        // values.
        int32_t group = 0;
    };

    // Returns void because ASSERT_NE needs that. A failed assertion leaves this function only, not
    // the test that called it.
    void MakeZones(const std::vector<Range>& ranges, int32_t groups = 1)
    {
        MakeHostedGroup(44100.0f);
        AddUnityGroups(groups);
        for (const Range& r : ranges) {
            BZone* zone = engine_test::AddSampleZone(*program_, NewSample(sample_signals::MakeSignal(20000, 0.3)),
                                                     r.lowKey, r.highKey, r.group);
            ASSERT_NE(zone, nullptr);
            zone->lowVelocity = r.lowVelocity;
            zone->highVelocity = r.highVelocity;
        }
        // Done once, after the velocity ranges are in place, since those are written after each
        // zone was added.
        program_->RebuildKeyZoneTable();
    }

    // Indexes come out in ascending order whatever the order of selecting, so the tests can
    // compare with a plain sorted list.
    std::vector<int32_t> Selected() const
    {
        std::vector<int32_t> selected;
        for (int32_t z = 0; z < program_->GetZoneCount(); ++z)
            if (program_->GetZone(z)->selected != 0)
                selected.push_back(z);
        return selected;
    }

    BEngine& Engine() { return *rack_; }

    int32_t savedSoloMode_ = 0;
    bool savedAutoSelect_ = true;
};

TEST_F(ZoneSelection, UserZonesStayOutOfTheSelectionUnlessAllowed)
{
    MakeZones({{0, 20, 1, 127}, {21, 40, 1, 127}, {41, 60, 1, 127}});
    program_->GetZone(1)->userZone = 1;
    // The last argument allows user zones. Without it the call neither selects zone 1 nor makes it
    // current, and the index stays at -1.
    SelectZone(Engine(), 0, 1, false);
    EXPECT_TRUE(Selected().empty());
    EXPECT_EQ(program_->selectedZoneIndex, -1);
    SelectZone(Engine(), 0, 1, true);
    EXPECT_EQ(Selected(), std::vector<int32_t>{1});
    EXPECT_EQ(program_->selectedZoneIndex, 1);

    // The current user zone leaves; the next zone kept selected takes over.
    SelectAllZones(Engine(), 0);
    EXPECT_EQ(Selected(), (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(program_->selectedZoneIndex, 2);
    // Zone 2 was the current one. Taking it out leaves no current zone, although zone 0 is still
    // selected: toggling does not pass the role on as SelectAllZones did.
    ToggleZoneSelection(Engine(), 0, 2);
    EXPECT_EQ(Selected(), std::vector<int32_t>{0});
    EXPECT_EQ(program_->selectedZoneIndex, -1);
    // Toggling has no argument to allow user zones, so zone 1 is left out here as well.
    ToggleZoneSelection(Engine(), 0, 1);
    EXPECT_EQ(Selected(), std::vector<int32_t>{0});
    // Selecting by toggle makes the zone current again.
    ToggleZoneSelection(Engine(), 0, 2);
    EXPECT_EQ(program_->selectedZoneIndex, 2);

    for (int32_t z = 0; z < 3; ++z)
        program_->GetZone(z)->userZone = 1;
    // Zone 2 was still selected from before, so the call must also drop zones that have become
    // user zones, not merely skip them.
    SelectAllZones(Engine(), 0);
    EXPECT_TRUE(Selected().empty());
    EXPECT_EQ(program_->selectedZoneIndex, -1);

    // Bad indexes change nothing.
    SelectZone(Engine(), 0, 1, true);
    // With three zones, 3 is the first index past the end.
    for (const int32_t z : {-1, 3, 128})
        SelectZone(Engine(), 0, z, true);
    SelectZone(Engine(), 1, 0, true);
    EXPECT_EQ(Selected(), std::vector<int32_t>{1});
    DeselectZones(Engine(), -1, false);
    EXPECT_TRUE(Selected().empty());
}

TEST_F(ZoneSelection, ArrowKeysMoveToTheNearestZoneThatWay)
{
    // Zone 0 spans keys 40-50; zones 1-3 start above 40, zone 4 lies below.
    MakeZones({{40, 50, 1, 127},
               {45, 60, 30, 90},
               {45, 60, 100, 127},
               {48, 70, 1, 127},
               {20, 30, 1, 127}});
    struct Case {
        int32_t keyDirection, velocityDirection;
        int32_t from;
        bool extend;
        std::vector<int32_t> selected;
    };
    // Zone 4 is the only one with a low key under 40, so it is the answer to the left. Zones 1 and
    // 2 share keys 45 to 60 and differ in velocity, which makes them each other's neighbours up
    // and down. With `extend` the zone moved from stays selected too.
    const std::vector<Case> cases = {
        // The smallest low key above 40 (45), then the velocity range nearest 1-127.
        {+1, 0, 0, false, {1}},
        {-1, 0, 0, false, {4}},
        {+1, 0, 0, true, {0, 1}},
        {0, +1, 1, false, {2}},
        {0, -1, 2, false, {1}},
        // Nothing further that way: the selection stays.
        {-1, 0, 4, false, {4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.keyDirection << "/" << c.velocityDirection << " from " << c.from);
        // A plain selection replaces the one left by the case before, so each case starts from a
        // single zone.
        SelectZone(Engine(), 0, c.from, false);
        SelectNeighbourZone(Engine(), 0, c.extend, c.keyDirection, c.velocityDirection);
        EXPECT_EQ(Selected(), c.selected);
    }
}

TEST_F(ZoneSelection, TheSoloModeDecidesWhetherSolosAddUp)
{
    // One zone is enough: the checks read the groups' flags and render nothing.
    MakeZones({{0, 127, 1, 127}}, 3);
    for (const int32_t mode : {0, 1}) {
        SCOPED_TRACE(mode);
        BAppSettings::Get().soloMode = mode;
        // Clears what the round before left behind; group 2 would otherwise enter mode 1 already
        // soloed.
        for (int32_t g = 0; g < 3; ++g)
            SetGroupSolo(Engine(), 0, g, false);
        SetGroupSolo(Engine(), 0, 1, true);
        SetGroupSolo(Engine(), 0, 2, true);
        // In mode 0 the solo of group 2 takes over from group 1, while in mode 1 both stay. Group
        // 0 is silenced either way, as some other group is soloed.
        EXPECT_EQ(program_->GetGroup(1)->soloed, mode == 0 ? 0 : 1);
        EXPECT_EQ(program_->GetGroup(2)->soloed, 1);
        EXPECT_EQ(program_->GetGroup(0)->effectiveMute, 1);
        EXPECT_EQ(program_->GetGroup(1)->effectiveMute, mode == 0 ? 1 : 0);
        EXPECT_EQ(program_->GetGroup(2)->effectiveMute, 0);
    }
    // Groups outside the list are ignored.
    SetGroupSolo(Engine(), 0, 3, true);
    SetGroupMute(Engine(), 0, -1, true);
    EXPECT_EQ(program_->GetGroup(2)->soloed, 1);

    // Slots: the same setting.
    BBank& rack = *rack_->GetRack();
    for (const int32_t slot : {1, 2})
        ASSERT_NE(rack.CreateProgram(slot * 128), nullptr);
    for (const int32_t mode : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "slots, mode " << mode);
        BAppSettings::Get().soloMode = mode;
        // Cleared for the same reason as the groups above, because slot 2 is still soloed after
        // the first mode.
        for (const int32_t slot : {0, 1, 2})
            rack_->SetSlotSolo(slot, false);
        rack_->SetSlotSolo(1, true);
        rack_->SetSlotSolo(2, true);
        EXPECT_EQ(rack.slotFlags[1][BBank::kSlotSolo], mode == 0 ? 0 : 1);
        EXPECT_EQ(rack.slotFlags[2][BBank::kSlotSolo], 1);
        EXPECT_EQ(rack.slotFlags[0][BBank::kSlotEffectiveMute], 1);
    }
}

TEST_F(ZoneSelection, AMutedGroupThatIsSoloedIsHeard)
{
    // Group 0 plays key 40, group 1 key 80.
    MakeZones({{0, 63, 1, 127, 0}, {64, 127, 1, 127, 1}}, 2);
    BAppSettings::Get().soloMode = 0;
    // The mute is set after the solo, so the group is heard because its solo outranks its own mute
    // and not because the solo cleared it.
    SetGroupSolo(Engine(), 0, 0, true);
    SetGroupMute(Engine(), 0, 0, true);
    for (const int32_t block : {1, 17, 33, 441}) {
        SCOPED_TRACE(block);
        // Group 1's key 80 is held throughout; key 40 comes in at 1000, and
        // again with its note-off in the same buffer.
        const Signal heard = Play({{3, 0x90, 80, 100},
                                   {1000, 0x90, 40, 100},
                                   {3000, 0x80, 40, 0},
                                   {3000, 0x80, 80, 0},
                                   {5000, 0x90, 40, 100},
                                   {5000 + int32_t(block) / 2, 0x80, 40, 0}},
                                  6000, block);
        // Only key 80 sounds in this window. Group 1 is not muted itself; the solo on group 0
        // silences it.
        EXPECT_LT(sample_signals::PeakDb(heard[0], 100, 990), -120.0);
        // Key 40 has been held since 1000 and is let go at 3000, so this window lies wholly within
        // the note.
        EXPECT_GT(sample_signals::PeakDb(heard[0], 1500, 2900), -20.0);
        // The note lasts only half a block: 0 frames for blocks of 1, 220 for blocks of 441. The
        // bar is therefore much lower than for the held note, but the note must not vanish.
        EXPECT_GT(sample_signals::PeakDb(heard[0], 5000, 5600), -60.0);
    }
}

} // namespace zone_selection_test

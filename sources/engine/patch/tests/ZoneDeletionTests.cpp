// Deleting a zone: the records that name zones by index follow the zones
// that move down, and a group whose lead zone went gets another one.

#include "engine/parblocks/BParStartCriteria.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BZone.h"
#include "PatchTestPools.h"

#include <gtest/gtest.h>

namespace zone_deletion_test {

using ZoneDeletion = EngineTest;
using patch_test::PooledProgram;

// Zones 0..7 alternate between groups 0 and 1 (even zones in group 0).
void AddAlternatingZones(BProgram& program)
{
    ASSERT_EQ(program.AddGroup(), 0);
    ASSERT_EQ(program.AddGroup(), 1);
    for (int32_t z = 0; z < 8; ++z)
        ASSERT_EQ(program.AddZone(z % 2), z);
}

void SetSliceTrigger(BGroup& group, int32_t record, int32_t zone, int32_t slice)
{
    BParStartCriteria& criteria = group.startCriteria[record];
    criteria.kind = BParStartCriteria::kSliceTrigger;
    criteria.slice[0] = zone;
    criteria.slice[1] = slice;
}

// Slice triggers on later zones move down with them, one on the deleted zone
// is cleared, earlier ones and records of other kinds stay.
TEST_F(ZoneDeletion, SliceTriggersFollowTheZonesThatMoveDown)
{
    PooledProgram held;
    BProgram& program = *held.program;
    ASSERT_NO_FATAL_FAILURE(AddAlternatingZones(program));
    BGroup& first = *program.GetGroup(0);
    BGroup& second = *program.GetGroup(1);
    SetSliceTrigger(first, 0, 6, 3);
    SetSliceTrigger(first, 1, 4, 2);
    SetSliceTrigger(second, 2, 2, 1);
    // Not a slice trigger: its values are no zone index.
    first.startCriteria[3].kind = BParStartCriteria::kOnKey;
    first.startCriteria[3].slice[0] = 6;
    const int32_t changes = program.changeCounter;

    ASSERT_TRUE(program.DeleteZone(4));
    EXPECT_EQ(program.GetZoneCount(), 7);
    EXPECT_EQ(program.changeCounter, changes + 1);
    EXPECT_EQ(first.startCriteria[0].slice[0], 5);
    EXPECT_EQ(first.startCriteria[0].slice[1], 3);
    EXPECT_EQ(first.startCriteria[1].slice[0], -1);
    EXPECT_EQ(first.startCriteria[1].slice[1], -1);
    EXPECT_EQ(second.startCriteria[2].slice[0], 2);
    EXPECT_EQ(second.startCriteria[2].slice[1], 1);
    EXPECT_EQ(first.startCriteria[3].slice[0], 6);
    EXPECT_EQ(first.zoneCount, 3);
    EXPECT_EQ(second.zoneCount, 4);
    EXPECT_FALSE(program.DeleteZone(7));
}

// The lead zone's group hands the lead to its first remaining zone; a group
// whose lead stays finds it at its new index; the selection is cleared.
TEST_F(ZoneDeletion, TheLeadZoneMovesToTheGroupsFirstRemainingZone)
{
    PooledProgram held;
    BProgram& program = *held.program;
    ASSERT_NO_FATAL_FAILURE(AddAlternatingZones(program));
    BGroup& first = *program.GetGroup(0);
    BGroup& second = *program.GetGroup(1);
    // The lead of group 1 on its third zone (5), group 0's on its first (0).
    program.GetZone(1)->currentZoneFlag = 0;
    program.GetZone(5)->currentZoneFlag = 1;
    second.currentZoneIndex = 5;
    ASSERT_EQ(first.currentZoneIndex, 0);
    ASSERT_EQ(program.GetZone(0)->currentZoneFlag, 1);
    program.selectedZoneIndex = 6;

    ASSERT_TRUE(program.DeleteZone(0));
    EXPECT_EQ(program.selectedZoneIndex, -1);
    // Group 0's zones are now 1, 3, 5; group 1's 0, 2, 4, 6.
    EXPECT_EQ(first.currentZoneIndex, 1);
    EXPECT_EQ(program.GetZone(1)->currentZoneFlag, 1);
    EXPECT_EQ(second.currentZoneIndex, 4);
    EXPECT_EQ(program.GetZone(4)->currentZoneFlag, 1);
    int32_t leads = 0;
    for (BZone* zone : program.GetZones())
        leads += zone->currentZoneFlag;
    EXPECT_EQ(leads, 2);

    // The last zones of group 0 go one by one; its lead follows, then none is left.
    ASSERT_TRUE(program.DeleteZone(1));
    EXPECT_EQ(first.currentZoneIndex, 2);
    ASSERT_TRUE(program.DeleteZone(2));
    EXPECT_EQ(first.currentZoneIndex, 3);
    ASSERT_TRUE(program.DeleteZone(3));
    EXPECT_EQ(first.zoneCount, 0);
    EXPECT_EQ(first.currentZoneIndex, -1);
    EXPECT_EQ(second.currentZoneIndex, 2);
}

} // namespace zone_deletion_test

/*
 * Checks the table that lists the zones for each key, and the automatic crossfades worked out from
 * zone overlaps. AddZones only fills the program; the table changes when the program rebuilds it,
 * deletes a zone or finishes being assigned. Published then copies the current table for
 * comparison. The table starts with the lowest used key and the element count n, followed by 128
 * offsets, one per key, and the zone lists, each ended by -1.
 */
#include "memory/BPoolMem.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BKeyZoneTable.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BZone.h"
#include "PatchTestPools.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using KeyZoneTableTest = EngineTest;
using patch_test::PooledProgram;

struct Range {
    int16_t lowKey, highKey, lowVelocity = 1, highVelocity = 127;
};

// The zones take the next free indexes in the order given, and the tests rely on that order. The
// key zone table is not rebuilt here.
void AddZones(BProgram& program, const std::vector<Range>& ranges, int32_t group = 0)
{
    for (const Range& r : ranges) {
        BZone* zone = program.GetZone(program.AddZone(group));
        ASSERT_NE(zone, nullptr);
        zone->lowKey = r.lowKey;
        zone->highKey = r.highKey;
        zone->lowVelocity = r.lowVelocity;
        zone->highVelocity = r.highVelocity;
    }
}

// The elements are copied while the read guard is held, so the result stays usable after the guard
// is gone. With no table published the result is empty.
std::vector<int32_t> Published(BProgram& program)
{
    BDoubleBufferedPtr<BKeyZoneTable>::ReadGuard guard(program.GetKeyZoneTable());
    const BKeyZoneTable* table = guard.Get();
    if (table == nullptr)
        return {};
    return std::vector<int32_t>(table->Elements(), table->Elements() + table->elementCount);
}

TEST_F(KeyZoneTableTest, AProgramWithoutZonesPublishesAnEmptyTable)
{
    PooledProgram held;
    // Two header elements plus 128 offsets make 130. The lowest key and the offsets are -1 because
    // no key has a zone, and n counts only the offsets.
    std::vector<int32_t> expected(130, -1);
    expected[1] = 128;
    EXPECT_EQ(Published(*held.program), expected);
    held->RebuildKeyZoneTable();
    EXPECT_EQ(Published(*held.program), expected);
}

TEST_F(KeyZoneTableTest, ListsEveryKeysZonesInZoneOrderWithTheDocumentedLayout)
{
    PooledProgram held;
    BProgram& program = *held.program;
    ASSERT_EQ(program.AddGroup(), 0);
    // The fourth zone is empty (low key one above its high key); the third
    // reaches past the keyboard.
    AddZones(program, {{60, 61}, {61, 62}, {120, 130}, {10, 9}, {61, 61}});
    program.RebuildKeyZoneTable();

    // n = 128 + (1+1) + (3+1) + (1+1) + 8 x (1+1) = 152; the block holds 154.
    std::vector<int32_t> expected(154, -1);
    expected[0] = 60;
    expected[1] = 152;
    // Offsets count from element 2, just behind the header. Key 60's list is at 2 + 128 = 130 and
    // takes two elements, so key 61's offset is 130.
    expected[2 + 60] = 128;
    expected[2 + 61] = 130;
    expected[2 + 62] = 134;
    for (int32_t key = 120; key < 128; ++key)
        expected[2 + key] = 136 + 2 * (key - 120);
    // Key 61 lists zones 0, 1 and 4. Zone 2 appears eight times, for keys 120 to 127, and the
    // empty zone 3 not at all.
    const std::vector<int32_t> lists = {0, -1, 0, 1, 4, -1, 1, -1, 2, -1, 2, -1, 2, -1, 2, -1,
                                        2, -1, 2, -1, 2, -1, 2, -1};
    std::copy(lists.begin(), lists.end(), expected.begin() + 130);
    EXPECT_EQ(Published(program), expected);

    // Deleting a listed zone moves the later indexes down in a new table.
    ASSERT_TRUE(program.DeleteZone(1));
    // DeleteZone has already published a new table, so no rebuild is called here. Old zone 4 is
    // now 3, and key 62, which had only the deleted zone, loses its list.
    const std::vector<int32_t> after = Published(program);
    ASSERT_EQ(after.size(), 151u); // n = 128 + 2 + 3 + 16
    EXPECT_EQ(after[0], 60);
    EXPECT_EQ(std::vector<int32_t>(after.begin() + 2 + after[2 + 61], after.begin() + 2 + after[2 + 61] + 3),
              (std::vector<int32_t>{0, 3, -1}));
    EXPECT_EQ(after[2 + 62], -1);

    // A zone added later is not listed; the table says how many zones it covers.
    AddZones(program, {{0, 127}});
    BDoubleBufferedPtr<BKeyZoneTable>::ReadGuard guard(program.GetKeyZoneTable());
    ASSERT_NE(guard.Get(), nullptr);
    EXPECT_EQ(guard.Get()->coveredZones, 4);
    // The new zone spans the whole keyboard, yet key 0 has no list, because the table still covers
    // just the four zones it was built from. Key 128 is outside the keyboard.
    EXPECT_EQ(guard.Get()->ZonesAt(0), nullptr);
    EXPECT_EQ(guard.Get()->ZonesAt(128), nullptr);
}

TEST_F(KeyZoneTableTest, ReadingTheProgramPublishesItsTable)
{
    PooledProgram held;
    BProgram& program = *held.program;
    ASSERT_EQ(program.AddGroup(), 0);
    AddZones(program, {{30, 31}});
    program.GetZone(0)->userZone = 1; // kept without a sample
    program.FinishAssignedProgram();
    const std::vector<int32_t> table = Published(program);
    // Two keys with one zone each add two lists of two elements: the index and its -1.
    ASSERT_EQ(table.size(), 130u + 4u);
    EXPECT_EQ(table[0], 30);
    EXPECT_EQ(table[2 + 31], 130);
}

TEST_F(KeyZoneTableTest, AutoCrossfadeSetsFadesFromTheOverlaps)
{
    struct Case {
        const char* what;
        std::vector<Range> zones;
        int32_t zone;
        bool velocityAxis;
        bool adjustOthers;
        int16_t low, high;      // the zone's fades on the axis
        int16_t otherLow = 0;   // zone 1's fades on the axis (zone 0 when zone is 1)
        int16_t otherHigh = 0;
    };
    // The first pair shares keys 44 to 48, so the fade is 5. In "excess split" zone 0 has 10 keys,
    // with 8 shared below (50 to 57) and 6 above (54 to 59). The sum of 14 is 4 too many, so each
    // side gives up 2, leaving 6 and 4. On the velocity axis 60 to 80 gives 21.
    const Case cases[] = {
        {"upper overlap", {{36, 48}, {44, 60}}, 0, false, false, 0, 5},
        {"lower overlap", {{36, 48}, {44, 60}}, 1, false, false, 5, 0},
        {"inside another", {{40, 44}, {36, 60}}, 0, false, false, 5, 0},
        {"keys overlap, velocities not", {{36, 48, 1, 63}, {44, 60, 64, 127}}, 0, false, false, 0, 0},
        {"excess split", {{50, 59}, {40, 57}, {54, 70}}, 0, false, false, 6, 4},
        {"velocity axis", {{36, 48, 1, 80}, {36, 48, 60, 127}}, 0, true, false, 0, 21},
        {"others adjusted", {{36, 48}, {44, 60}}, 0, false, true, 0, 5, 5, 0},
        {"empty zone ignored", {{36, 48}, {45, 44, 64, 63}}, 0, false, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PooledProgram held;
        BProgram& program = *held.program;
        ASSERT_EQ(program.AddGroup(), 0);
        AddZones(program, c.zones);
        // Stale fades are replaced.
        program.GetZone(c.zone)->fadeLowKey = 3;
        program.GetZone(c.zone)->fadeHighVelo = 3;
        program.AutoCrossfadeZone(c.zone, c.velocityAxis, c.adjustOthers);
        const BZone& z = *program.GetZone(c.zone);
        const BZone& other = *program.GetZone(c.zone == 0 ? 1 : 0);
        if (c.velocityAxis) {
            EXPECT_EQ(z.fadeLowVelo, c.low);
            EXPECT_EQ(z.fadeHighVelo, c.high);
            EXPECT_EQ(z.fadeLowKey, 3); // the other axis is left alone
        } else {
            EXPECT_EQ(z.fadeLowKey, c.low);
            EXPECT_EQ(z.fadeHighKey, c.high);
            // The other zone's expected fades default to 0, so the key cases also prove that it
            // stays untouched unless adjustOthers is set.
            EXPECT_EQ(other.fadeLowKey, c.otherLow);
            EXPECT_EQ(other.fadeHighKey, c.otherHigh);
        }
    }
}

TEST_F(KeyZoneTableTest, AutoCrossfadeLimitedToTheEditedGroups)
{
    PooledProgram held;
    BProgram& program = *held.program;
    ASSERT_EQ(program.AddGroup(), 0);
    ASSERT_EQ(program.AddGroup(), 1);
    AddZones(program, {{36, 48}}, 0);
    AddZones(program, {{44, 60}}, 1);
    program.activeGroupIdx = 0;
    // With this limit on, zone 1 is ignored while its group is not selected for editing. Selecting
    // the group below makes the shared keys 44 to 48 count.
    program.mapEditSelGroupsOnly = 1;
    program.AutoCrossfadeZone(0, false, false);
    EXPECT_EQ(program.GetZone(0)->fadeHighKey, 0);
    program.GetGroup(1)->selectedForEdit = 1;
    program.AutoCrossfadeZone(0, false, false);
    EXPECT_EQ(program.GetZone(0)->fadeHighKey, 5);
    program.GetGroup(1)->selectedForEdit = 0;
    program.mapEditSelGroupsOnly = 0;
    program.AutoCrossfadeZone(0, false, false);
    EXPECT_EQ(program.GetZone(0)->fadeHighKey, 5);
    // Indexes that name no zone change nothing.
    program.AutoCrossfadeZone(2, false, true);
    // Index 2 is one past the last zone. These calls ask for other zones to be adjusted, so zone 1
    // would show a change if the index were not checked first.
    program.AutoCrossfadeZone(-1, true, true);
    EXPECT_EQ(program.GetZone(1)->fadeLowKey, 0);
}

} // namespace

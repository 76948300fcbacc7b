/*
 * Builds small programs by hand and checks the look-ups that ProgramQueries makes over their
 * groups, zones and modulators, and the one operation here that writes, which passes a
 * modulation's shape on to other groups. Modulators share one numbering in these calls: internal
 * slots come first and external slot n is 16 + n. A modulation that takes no part is skipped by
 * name searches and by id counting alike. Bad indexes and null programs must give a neutral
 * answer, such as -1, 0 or an empty name.
 */
#include "engine/parblocks/BModCurve.h"
#include "engine/parblocks/BModTable.h"
#include "engine/parblocks/BParExternalMod.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BZone.h"
#include "engine/patch/ProgramQueries.h"
#include "PatchTestPools.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace {

using ProgramQueriesTest = EngineTest;
using patch_test::PooledProgram;

// A failed ASSERT ends this helper and not the test that called it, so the caller would go on with
// fewer groups.
void AddGroups(BProgram& program, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        ASSERT_GE(program.AddGroup(), 0);
}

// Gives null when the program refuses the zone, which callers have to check.
BZone* AddZone(BProgram& program, int32_t group, int16_t lowKey, int16_t highKey, int16_t lowVelocity = 1,
               int16_t highVelocity = 127)
{
    BZone* zone = program.GetZone(program.AddZone(group));
    if (zone != nullptr) {
        zone->lowKey = lowKey;
        zone->highKey = highKey;
        zone->lowVelocity = lowVelocity;
        zone->highVelocity = highVelocity;
        // A program selects its first zone by itself. Clearing the mark here lets a test decide
        // which zone is selected, since a selected zone is preferred in group look-ups.
        zone->selected = 0;
    }
    return zone;
}

TEST_F(ProgramQueriesTest, GroupNamesAndZonesOfAGroup)
{
    PooledProgram held;
    BProgram& program = *held.program;
    AddGroups(program, 3);
    program.GetGroup(0)->name = "Pads";
    program.GetGroup(1)->name = "pads";
    program.GetGroup(2)->name = "Keys";

    // Group 0 differs from this name in case alone, so a search that ignored case would stop there
    // and give 0.
    EXPECT_EQ(ProgramQueries::FindGroupByName(&program, "pads"), 1);
    EXPECT_EQ(ProgramQueries::FindGroupByName(&program, "Pads"), 0);
    EXPECT_EQ(ProgramQueries::FindGroupByName(&program, "KEYS"), -1);
    // The beginning of a name is not a match: "Key" must not find "Keys".
    EXPECT_EQ(ProgramQueries::FindGroupByName(&program, "Key"), -1);
    EXPECT_EQ(ProgramQueries::FindGroupByName(nullptr, "Keys"), -1);

    EXPECT_EQ(ProgramQueries::GetGroupName(&program, 2), "Keys");
    // These are the indexes just outside the three groups, 0 to 2.
    for (int32_t index : {-1, 3}) {
        EXPECT_EQ(ProgramQueries::GetGroupName(&program, index), "");
    }

    // Zones 0..5: groups 0, 1, 1, 2, 0, 2; zone 5 is selected.
    for (int32_t group : {0, 1, 1, 2, 0, 2})
        ASSERT_NE(AddZone(program, group, 0, 127), nullptr);
    // Zone 3 comes first in group 2, but the selected zone 5 wins. Once its mark is cleared the
    // search falls back to the first in order, 3.
    program.GetZone(5)->selected = 1;
    EXPECT_EQ(ProgramQueries::FindZoneOfGroup(&program, 2), 5);
    program.GetZone(5)->selected = 0;
    EXPECT_EQ(ProgramQueries::FindZoneOfGroup(&program, 2), 3);
    EXPECT_EQ(ProgramQueries::FindZoneOfGroup(&program, 0), 0);
    EXPECT_EQ(ProgramQueries::FindZoneOfGroup(&program, -1), -1);
    EXPECT_EQ(ProgramQueries::FindZoneOfGroup(&program, 7), -1);
}

TEST_F(ProgramQueriesTest, FindModulationIgnoresCaseAndSkipsModulatorsThatTakeNoPart)
{
    PooledProgram held;
    BProgram& program = *held.program;
    AddGroups(program, 1);
    BGroup& group = *program.GetGroup(0);

    // The slots are deliberately not the first ones, so that a result counting modulators instead
    // of giving their slot would be wrong.
    BParInternalMod* silent = group.internalModulators.ResetSlot(2);
    BParInternalMod* lfo = group.internalModulators.ResetSlot(5);
    BParExternalMod* wheel = group.externalModulators.ResetSlot(3);
    ASSERT_TRUE(silent != nullptr && lfo != nullptr && wheel != nullptr);
    // Same name, but no target: not eligible.
    silent->name = "Wobble";
    silent->modulatorKind = BParInternalMod::kLFO;
    lfo->name = "Wobble";
    lfo->modulatorKind = BParInternalMod::kLFO;
    lfo->assignmentCount = 2;
    // The first row has target kind 0 and the second has 9. One row with a target is enough for
    // the block to take part.
    lfo->assignments[0].targetKind = 0;
    lfo->assignmentNames[0] = "Unset";
    lfo->assignments[1].targetKind = 9;
    lfo->assignmentNames[1] = "Cutoff";
    wheel->name = "Wheel";
    wheel->sourceClass = BParExternalMod::kSource;
    wheel->sourceKind = BParExternalMod::kController;
    wheel->assignmentCount = 1;
    wheel->assignments[0].targetKind = 3;

    // With modulator -1 the name is looked for among the modulators and the result is a modulator
    // index. With any other value it is looked for among that modulator's assignment names and the
    // result is a row.
    struct Case {
        int32_t modulator;
        const char* name;
        int32_t expected;
    };
    // "wobble" passes over slot 2, which has no target, and gives 5; "wheel" in external slot 3
    // gives 16 + 3 = 19. Row 0 of modulator 5 is found as "unset" although its target kind is 0.
    // Modulator 16 is external slot 0, which was never filled, and an empty name finds nothing.
    const Case cases[] = {
        {-1, "wobble", 5}, {-1, "WOBBLE", 5}, {-1, "wheel", 16 + 3}, {-1, "Wheels", -1}, {5, "cUtOfF", 1},
        {5, "unset", 0},   {2, "Cutoff", -1}, {16, "Cutoff", -1},    {-1, "", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.modulator << " " << c.name);
        EXPECT_EQ(ProgramQueries::FindModulation(&program, 0, c.modulator, c.name), c.expected);
    }
    // An external source without a kind takes no part.
    wheel->sourceKind = BParExternalMod::kNoSource;
    EXPECT_EQ(ProgramQueries::FindModulation(&program, 0, -1, "Wheel"), -1);
    // The program has one group, so group 1 does not exist.
    EXPECT_EQ(ProgramQueries::FindModulation(&program, 1, -1, "Wobble"), -1);
    EXPECT_EQ(ProgramQueries::FindModulation(nullptr, 0, -1, "Wobble"), -1);
}

TEST_F(ProgramQueriesTest, ModulationIdsCountOnlyModulationsThatTakePart)
{
    PooledProgram held;
    BProgram& program = *held.program;
    // Without any modulation the highest id counts as -1, so the first id handed out is 0.
    EXPECT_EQ(ProgramQueries::GetNextModulationId(&program), 0);
    AddGroups(program, 2);
    EXPECT_EQ(ProgramQueries::GetNextModulationId(&program), 0);
    EXPECT_EQ(ProgramQueries::GetHighestModulationId(&program, 0), -1);

    BParInternalMod* lfo = program.GetGroup(0)->internalModulators.ResetSlot(0);
    BParInternalMod* idle = program.GetGroup(0)->internalModulators.ResetSlot(1);
    BParExternalMod* wheel = program.GetGroup(1)->externalModulators.ResetSlot(0);
    ASSERT_TRUE(lfo != nullptr && idle != nullptr && wheel != nullptr);
    lfo->modulatorKind = BParInternalMod::kLFO;
    lfo->assignmentCount = 1;
    lfo->assignments[0].targetKind = 5;
    lfo->modulationId = 3;
    idle->modulatorKind = BParInternalMod::kLFO; // no target
    // A large id on a block without a target: if it were counted, group 0 would report 40 and the
    // next id would be 41.
    idle->modulationId = 40;
    // The source kind is left as created. An external source of this class takes part all the
    // same, unlike one of class kSource with kind kNoSource.
    wheel->sourceClass = BParExternalMod::kOtherClass;
    wheel->assignmentCount = 1;
    wheel->assignments[0].targetKind = 5;
    wheel->modulationId = 6;

    EXPECT_EQ(ProgramQueries::GetHighestModulationId(&program, 0), 3);
    EXPECT_EQ(ProgramQueries::GetHighestModulationId(&program, 1), 6);
    EXPECT_EQ(ProgramQueries::GetHighestModulationId(&program, 2), -1);
    // The next id is one above the highest in the whole program: 3 in group 0 and 6 in group 1
    // give 7.
    EXPECT_EQ(ProgramQueries::GetNextModulationId(&program), 7);
    // The id travels with a copied block.
    BParInternalMod copy(*lfo);
    EXPECT_EQ(copy.modulationId, 3);
}

TEST_F(ProgramQueriesTest, SliceIndexLimitOfAZoneByIdOrOfTheGroupsZone)
{
    PooledProgram held;
    BProgram& program = *held.program;
    AddGroups(program, 3);
    // Zone 0: group 0, id 11, 4 slices; zone 1: group 1, id 12, none;
    // zone 2: group 1, id 13, 3 slices, selected.
    const int32_t slices[] = {4, 0, 3};
    const int32_t groups[] = {0, 1, 1};
    for (int32_t z = 0; z < 3; ++z) {
        BZone* zone = AddZone(program, groups[z], 0, 127);
        ASSERT_NE(zone, nullptr);
        // The ids start at 11 so that they cannot be mistaken for zone indexes, which run from 0
        // to 2.
        zone->uniqueID = 11 + z;
        for (int32_t i = 0; i < slices[z]; ++i)
            zone->slices.push_back({1000 * i, 1000.0f * float(i), 0});
    }
    program.GetZone(2)->selected = 1;

    // A zone id other than -1 picks the zone whatever the group says; -1 asks for the group's
    // selected zone, or else its first.
    struct Case {
        int32_t group;
        int32_t zoneId;
        int32_t expected;
    };
    // The limit is the highest slice index: 4 slices give 3, 3 slices give 2, and no slices give
    // 0. Id 11 is found although group 2 does not hold it. The unknown id 99 gives 0 and does not
    // fall back to group 0's zone, which would give 3.
    const Case cases[] = {
        {2, 11, 3}, {0, 12, 0}, {0, 13, 2}, {1, -1, 2}, {0, -1, 3},
        {2, -1, 0}, // a group without zones
        {3, -1, 0}, {-1, -1, 0}, {0, 99, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.group << " " << c.zoneId);
        EXPECT_EQ(ProgramQueries::GetZoneSliceIndexLimit(&program, c.group, c.zoneId), c.expected);
    }
    program.GetZone(2)->selected = 0; // the group's first zone now: no table
    EXPECT_EQ(ProgramQueries::GetZoneSliceIndexLimit(&program, 1, -1), 0);
    EXPECT_EQ(ProgramQueries::GetZoneSliceIndexLimit(nullptr, 0, 11), 0);
}

namespace program_queries_tests {

// An eligible modulation with id `id` whose row 1 has the given shape (none,
// table or curve).
enum class Shape { kNone, kTable, kCurve };

// Row 0 gets a target but no shape, which the tests use as a row with nothing to pass on. The seed
// makes the shape recognisable: table entry i is seed + i, and a curve carries the seed as the y
// of its middle point.
void Shaped(BParModBase& block, int32_t id, Shape shape, float seed)
{
    block.assignmentCount = 2;
    block.assignments[0].targetKind = 5;
    block.assignments[1].targetKind = 9;
    block.modulationId = id;
    BModAssignment& row = block.assignments[1];
    if (shape == Shape::kTable) {
        // The row must be switched to a table before the table is dereferenced on the next line;
        // the curve branch keeps the same order.
        row.UseTable();
        auto& table = static_cast<BModTable&>(*row.table);
        for (int32_t i = 0; i < BModTable::kSize; ++i)
            table.values[i] = seed + float(i);
    } else if (shape == Shape::kCurve) {
        row.UseCurve();
        auto& curve = static_cast<BModCurve&>(*row.curve);
        curve.pointCount = 3;
        curve.points[1] = {0.5f, seed, -0.25f};
    }
}

// Returns the block by reference so that a test can look at it again after shapes have been passed
// on.
BParInternalMod& Internal(BProgram& program, int32_t group, int32_t slot, int32_t id, Shape shape, float seed)
{
    BParInternalMod* block = program.GetGroup(group)->internalModulators.ResetSlot(slot);
    block->modulatorKind = BParInternalMod::kLFO;
    Shaped(*block, id, shape, seed);
    return *block;
}

// The kind must be a real source, because an external source of class kSource without one takes no
// part.
BParExternalMod& External(BProgram& program, int32_t group, int32_t slot, int32_t id, Shape shape, float seed)
{
    BParExternalMod* entry = program.GetGroup(group)->externalModulators.ResetSlot(slot);
    entry->sourceClass = BParExternalMod::kSource;
    entry->sourceKind = BParExternalMod::kVelocity;
    Shaped(*entry, id, shape, seed);
    return *entry;
}

// The cast is unchecked, so the block's row 1 must hold a table object.
const BModTable& TableOf(const BParModBase& block)
{
    return static_cast<const BModTable&>(*block.assignments[1].table);
}

} // namespace program_queries_tests

TEST_F(ProgramQueriesTest, ATargetsShapeReachesTheSameModulationInTheOtherSelectedGroups)
{
    using namespace program_queries_tests;
    PooledProgram held;
    BProgram& program = *held.program;
    AddGroups(program, 4);
    // Group 3 stays out of the selection, so its modulation with the same id must not change.
    for (int32_t g : {0, 1, 2})
        program.GetGroup(g)->selectedForEdit = 1;

    // With seed 100 the source's entry 5 is 105, while tables made with seed 0 have 5 there. That
    // one entry tells whether a table was overwritten.
    BParInternalMod& source = Internal(program, 0, 2, 7, Shape::kTable, 100.0f);
    BParInternalMod& curveThere = Internal(program, 1, 0, 7, Shape::kCurve, 0.0f); // takes the table
    BParInternalMod& otherId = Internal(program, 1, 5, 9, Shape::kTable, 0.0f);
    // This one has the right id and a selected group, but its row has no shape; it must not be
    // given one.
    BParInternalMod& unshaped = Internal(program, 2, 3, 7, Shape::kNone, 0.0f);
    BParInternalMod& unselected = Internal(program, 3, 0, 7, Shape::kTable, 0.0f);
    BParExternalMod& sameIdOutside = External(program, 2, 0, 7, Shape::kTable, 0.0f);

    // The address is remembered to show that changing over to a table leaves the row's curve
    // object in place.
    const BModCurve* keptCurve = static_cast<const BModCurve*>(curveThere.assignments[1].curve.get());
    ProgramQueries::PropagateTargetShaper(&program, 0, 2, 1);

    ASSERT_TRUE(curveThere.assignments[1].usesTable);
    EXPECT_EQ(curveThere.assignments[1].curve.get(), keptCurve);
    for (int32_t i : {0, 64, 127})
        EXPECT_EQ(TableOf(curveThere).values[i], 100.0f + float(i));
    EXPECT_EQ(TableOf(otherId).values[5], 5.0f);
    EXPECT_FALSE(unshaped.assignments[1].HasSource());
    EXPECT_EQ(TableOf(unselected).values[5], 5.0f);
    EXPECT_EQ(TableOf(sameIdOutside).values[5], 5.0f); // external sources are another side
    EXPECT_EQ(TableOf(source).values[5], 105.0f);

    // An external source's curve; the receiving table object stays as it was.
    External(program, 0, 4, 8, Shape::kCurve, 0.75f);
    BParExternalMod& tableThere = External(program, 1, 1, 8, Shape::kTable, 0.0f);
    const BModTransformation* keptTable = tableThere.assignments[1].table.get();
    // 16 + 4 names external slot 4 of group 0. The receiver has the same id, 8, but sits in slot 1
    // of group 1: the id decides, not the slot.
    ProgramQueries::PropagateTargetShaper(&program, 0, 16 + 4, 1);
    ASSERT_FALSE(tableThere.assignments[1].usesTable);
    EXPECT_EQ(tableThere.assignments[1].table.get(), keptTable);
    const auto& curve = static_cast<const BModCurve&>(*tableThere.assignments[1].curve);
    EXPECT_EQ(curve.pointCount, 3);
    EXPECT_EQ(curve.points[1].y, 0.75f);
    EXPECT_EQ(curve.points[1].c, -0.25f);

    // Nothing travels from a row without a shape, nor from bad indexes.
    unselected.assignments[1].ClearShape();
    // The first entry is a valid row without a shape. The others spoil one index at a time: row
    // 16, modulator 48, group 9 and modulator -1.
    for (const auto& [group, modulator, row] : {std::tuple{1, 5, 0}, {0, 2, 16}, {0, 48, 1}, {9, 2, 1}, {0, -1, 1}})
        ProgramQueries::PropagateTargetShaper(&program, group, modulator, row);
    EXPECT_EQ(TableOf(otherId).values[5], 5.0f);
    EXPECT_EQ(TableOf(curveThere).values[5], 105.0f);
}

} // namespace

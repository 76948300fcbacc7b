// Assignments and modulation targets of an older file pointed at the first
// slot of the chain that holds the effect kind their parameter belongs to.

#include "engine/parblocks/BParFX.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/patch/BAutomationObject.h"
#include "engine/patch/BGroup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace effect_kind_relinking_test {

// ASSERT_NE returns only from this helper, so a failure here is recorded while the calling test
// carries on.
void PutEffect(BGroup& group, int32_t slot, int32_t type)
{
    BParFX* block = group.insertEffects.ResetSlot(slot);
    ASSERT_NE(block, nullptr);
    block->effectType = type;
}

// Grows the list by one and fills the new last record. It uses EXPECT because the ASSERT macros
// cannot be used in a function that returns a value.
BAutomationObject& AddAssignment(BGroup& group, int32_t parameterId, int32_t slot)
{
    const int32_t count = group.automation.GetCount();
    EXPECT_EQ(group.automation.SetCount(count + 1), 0);
    BAutomationObject& record = group.automation[count];
    record.parameterId = parameterId;
    record.slot = slot;
    return record;
}

TEST(EffectKindRelinking, AssignmentsFollowTheFirstSlotHoldingTheirKind)
{
    // A row passes through the relinking alone in a fresh group. With filters (type 8) in slots 2
    // and 5, parameter 30 moves from slot 5 to 2, the first match, although slot 5 also holds a
    // filter. With no effect of its kind in the chain the slot stays as it was, 6 in the second
    // row.
    struct Row {
        const char* what;
        std::vector<std::pair<int32_t, int32_t>> effects; // slot, type
        int32_t parameterId;
        int32_t slotBefore;
        int32_t slotAfter;
    } rows[] = {
        {"filters in slots 2 and 5", {{2, 8}, {5, 8}}, 30, 5, 2},
        {"no filter", {{1, 11}}, 30, 6, 6},
        {"a distortion parameter", {{0, 8}, {3, 11}}, 71, 0, 3},
        {"an id in no range", {{4, 8}}, 64, 1, 1},
        {"the range's last id", {{7, 27}}, 205, 0, 7},
        {"the instrument's own kind stays in a group", {{2, 28}}, 210, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        BGroup group;
        for (auto [slot, type] : r.effects)
            PutEffect(group, slot, type);
        AddAssignment(group, r.parameterId, r.slotBefore);
        group.RelinkAssignmentsToEffects();
        EXPECT_EQ(group.automation[0].slot, r.slotAfter);
    }
}

TEST(EffectKindRelinking, ModulationTargetsOfModulatorsInUseFollowTheirKind)
{
    BGroup group;
    PutEffect(group, 1, 9); // Lo-Fi
    PutEffect(group, 4, 8); // filter
    PutEffect(group, 6, 8);
    BParInternalMod* lfo = group.internalModulators.ResetSlot(0);
    ASSERT_NE(lfo, nullptr);
    lfo->modulatorKind = BParInternalMod::kLFO;
    // Target 30 belongs to the filter and moves from 6 to 4, the first of the two filter slots; 93
    // belongs to the effect in slot 1 and moves from 0 to 1. The entries with 55 and 12 keep their
    // slot bytes, 255 included.
    struct Row {
        int32_t target;
        uint8_t before;
        uint8_t after;
    } rows[] = {{30, 6, 4}, {93, 0, 1}, {55, 3, 3}, {12, 255, 255}};
    for (int32_t a = 0; a < 4; ++a) {
        lfo->assignments[a].targetKind = rows[a].target;
        lfo->assignments[a].qualifier = rows[a].before;
    }
    lfo->assignmentCount = 4;
    // A block without a kind takes no part: its entries are left as they are.
    BParInternalMod* idle = group.internalModulators.ResetSlot(1);
    ASSERT_NE(idle, nullptr);
    // The same entry as row 0 of the table, which does move to 4, so only the missing kind can
    // explain that this one stays at 6.
    idle->assignments[0].targetKind = 30;
    idle->assignments[0].qualifier = 6;
    idle->assignmentCount = 1;

    // Counts changed entries, not visited ones: two of the four move.
    EXPECT_EQ(group.RelinkModTargetsToEffects(), 2);
    for (int32_t a = 0; a < 4; ++a)
        EXPECT_EQ(lfo->assignments[a].qualifier, rows[a].after) << rows[a].target;
    EXPECT_EQ(idle->assignments[0].qualifier, 6);
}

TEST(EffectKindRelinking, TheSameAssignmentDiffersInNoStoredFieldAndANanBoundMatches)
{
    BAutomationObject a;
    a.kind = BAutomationObject::kKindMidiController;
    a.number = 7;
    a.parameterId = 30;
    a.slot = 2;
    a.rangeMin = 0.25f;
    a.rangeMax = 0.75f;
    BAutomationObject b = a;
    EXPECT_TRUE(BAutomationObject::IsSameAssignment(a, b));
    b.rangeMax = 0.5f; // only the range's end differs: both are kept
    EXPECT_FALSE(BAutomationObject::IsSameAssignment(a, b));
    // NaN is neither less nor greater than 0.75, but a != test would call the two different. The
    // expected match therefore depends on how the bounds are compared.
    b.rangeMax = std::nanf("");
    EXPECT_TRUE(BAutomationObject::IsSameAssignment(a, b));
    // Starting again from a copy keeps it to one differing field per check.
    b = a;
    b.softTakeOver = 1;
    EXPECT_FALSE(BAutomationObject::IsSameAssignment(a, b));
    b = a;
    b.slot = 3;
    EXPECT_FALSE(BAutomationObject::IsSameAssignment(a, b));
}

} // namespace effect_kind_relinking_test

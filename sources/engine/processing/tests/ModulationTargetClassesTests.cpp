/*
 * Checks small pieces of routing logic on hand-built objects, with no audio rendered. A table of
 * target ids is run through the class predicates, and one modulation assignment is walked through
 * its table and curve states. The two fixture tests cover when a zone counts its sample as
 * resident and how a packed output reference becomes an index. Steps within a test build on each
 * other: the assignment, zone and item keep their state from one expectation to the next, so
 * reordering them changes the results.
 */
#include "engine/core/tests/EngineTestSupport.h"
#include "engine/parameters/ParameterDescriptorTable.h"
#include "engine/parblocks/BParModBase.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/parblocks/BNoteValue.h"
#include "engine/processing/ModulationTargetClasses.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace {

TEST(ModulationTargetClasses, ClassesOfTargetIds)
{
    struct Case {
        int32_t id;
        bool amp, source, modulator, effect, send, extended;
    };
    // The ids sit on both sides of class boundaries, so a limit shifted by one fails here. For
    // example 102 is an effect only, 103 and 127 are effect and send, and 128 is an effect only
    // again. Classes can overlap: 166 is both source and extended.
    const Case cases[] = {
        {0, false, false, false, false, false, false},   {2, true, false, false, false, false, false},
        {3, true, false, false, false, false, false},    {4, false, false, false, false, false, false},
        {6, false, true, false, false, false, false},    {18, false, true, false, false, false, false},
        {19, false, false, false, false, false, false},  {21, false, false, true, false, false, false},
        {23, false, false, true, false, false, false},   {24, false, false, false, false, false, false},
        {26, false, false, false, true, false, false},   {102, false, false, false, true, false, false},
        {103, false, false, false, true, true, false},   {127, false, false, false, true, true, false},
        {128, false, false, false, true, false, false},  {129, false, false, false, false, false, false},
        {131, false, false, true, false, false, false},  {162, false, false, true, false, false, false},
        {164, false, false, false, false, false, false}, {165, false, false, false, false, false, true},
        {166, false, true, false, false, false, true},   {167, false, true, false, false, false, true},
        {170, false, false, true, false, false, true},   {171, false, false, false, false, false, true},
        {173, false, false, true, false, false, true},   {204, false, false, true, false, false, true},
        {205, false, false, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(IsAmpTargetId(c.id), c.amp);
        EXPECT_EQ(IsSourceTargetId(c.id), c.source);
        EXPECT_EQ(IsModulatorTargetId(c.id), c.modulator);
        EXPECT_EQ(IsEffectTargetId(c.id), c.effect);
        EXPECT_EQ(IsSendTargetId(c.id), c.send);
        EXPECT_EQ(IsExtendedTargetId(c.id), c.extended);
        // Slot targets have no column because they are the union of modulators and effects: 103
        // counts through its effect flag, 165 does not count although it is extended.
        EXPECT_EQ(IsSlotTargetId(c.id), c.modulator || c.effect);
    }
}

// Predicates of an assignment's two shapes: the table is the first source,
// the curve the second; usesTable selects.
TEST(ModAssignmentSources, PredicatesFollowTheSelectedShape)
{
    BModAssignment a;
    EXPECT_FALSE(a.HasSource());
    EXPECT_FALSE(a.UsesSecondSource());
    EXPECT_FALSE(a.IsFirstSourceFlagged());

    a.UseCurve();
    EXPECT_TRUE(a.HasSource());
    EXPECT_TRUE(a.UsesSecondSource());
    // Stays set until it is cleared below, so the same flag reads false here and true once
    // UseTable() has supplied a table.
    a.shapeChanged = 1;
    EXPECT_FALSE(a.IsFirstSourceFlagged()); // no table yet

    a.UseTable();
    EXPECT_TRUE(a.HasSource());
    EXPECT_FALSE(a.UsesSecondSource()); // the curve exists but is not selected
    EXPECT_TRUE(a.IsFirstSourceFlagged());
    a.shapeChanged = 0;
    EXPECT_FALSE(a.IsFirstSourceFlagged());

    // The selector on the curve while only the table exists.
    a.curve.reset();
    // The selected shape alone decides: an existing table does not stand in for the missing curve.
    a.usesTable = false;
    EXPECT_FALSE(a.HasSource());
    EXPECT_FALSE(a.UsesSecondSource());
    a.ClearShape();
    EXPECT_FALSE(a.HasSource());
}

using ZoneSample = EngineTest;

TEST_F(ZoneSample, ResidentOnlyWithASampleWhoseDataIsInMemory)
{
    BSamplePoolItem item(BPath(), BSample::kFileWav);
    BZone zone;
    EXPECT_FALSE(zone.IsSampleResident());
    zone.SetSample(&item);
    EXPECT_FALSE(zone.IsSampleResident());
    // Set after SetSample(), which shows that the zone reads the item's flag at each query and
    // does not latch it on assignment.
    item.flags |= BSample::kFlagDataResident;
    EXPECT_TRUE(zone.IsSampleResident());
    // The item keeps its resident flag, so the false result comes from the missing sample alone.
    zone.SetSample(nullptr);
    EXPECT_FALSE(zone.IsSampleResident());
}

using ProgramContainerOutput = EngineTest;

TEST_F(ProgramContainerOutput, ReferenceSelectsTheNthOutputOfItsChannelCount)
{
    BBank rack(nullptr);
    const int16_t channels[] = {2, 1, 2, 6, 2, 0, 2};
    for (int i = 0; i < 7; ++i)
        rack.GetOutputConfiguration().partitions[i].numChannels = channels[i];
    BProgramContainer slot(nullptr);
    // High 16 bits hold the channel count, low 16 bits the zero-based occurrence. ref(2, 1) is
    // 0x20001: stereo outputs sit at 0, 2 and 4 before the free one, so it gives index 2.
    auto ref = [](uint32_t id, uint32_t n) { return (id << 16) | n; };
    struct Case {
        uint32_t reference;
        int32_t index;
    };
    // Scanning stops at the first free output: the stereo output after it is never found.
    const Case cases[] = {{ref(2, 0), 0}, {ref(2, 1), 2}, {ref(2, 2), 4}, {ref(2, 3), 0},
                          {ref(1, 0), 1}, {ref(6, 0), 3}, {ref(8, 0), 0}, {ref(6, 1), 0}};
    for (const Case& c : cases) {
        // No case expects 77, so a result of 0 must have been written by the call. That matters
        // because 0 is both the first output and the answer when nothing matches.
        slot.outputIndex = 77;
        slot.ResolveOutputReference(rack, c.reference);
        EXPECT_EQ(slot.outputIndex, c.index) << std::hex << c.reference;
    }
    // Without an engine's rack there is no output to name.
    slot.outputIndex = 77;
    // The same reference gave index 2 with the rack passed in.
    slot.ResolveOutputReference(ref(2, 1));
    EXPECT_EQ(slot.outputIndex, 0);
}

} // namespace

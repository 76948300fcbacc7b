// The external source: sample-accurate value changes and the source kinds
// that answer differently.

#include "ModulationTestSupport.h"

#include "engine/modulation/BExtMod.h"
#include "engine/parblocks/BParExternalMod.h"

#include <gtest/gtest.h>

namespace {

TEST(ExternalSource, ChangeTakesOverAfterItsCountdown)
{
    // The first half checks what SetValue leaves behind: a new rate, cleared flags, and a change
    // that is still pending, so the output can't count as constant until a render has consumed it.
    BExtModWithTargets<1> source;
    source.awaitingValue = 1;
    source.released = true;
    source.SetValue(1378.125f);
    EXPECT_EQ(source.rate, 1378.125f);
    EXPECT_EQ(source.awaitingValue, 0);
    EXPECT_FALSE(source.released);
    EXPECT_FALSE(source.IsOutputConstant());  // the cleared value still lands

    float values[6];
    source.Render(values, 6);
    EXPECT_TRUE(source.IsOutputConstant());
    EXPECT_EQ(source.GetConstantOutput(), 0.0f);

    struct Case {
        int32_t countdown;
        int32_t count;
        int32_t oldValues;  // values before the change
        bool pendingAfter;
    };
    // With a countdown of 2 in a render of 6, values 0 and 1 are the old 0.25 and values 2 to 5
    // the new 0.75. A countdown equal to the count is the edge: all six values are old, yet the
    // change has landed by the end of the render. At 9 it stays pending and 0.25 is still
    // reported.
    const Case cases[] = {{0, 6, 0, false}, {2, 6, 2, false}, {6, 6, 6, false}, {9, 6, 6, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.countdown);
        // Set anew for each case, because a render that reaches the change uses it up.
        source.current = 0.25f;
        source.pending = 0.75f;
        source.countdown = c.countdown;
        source.Render(values, c.count);
        for (int32_t i = 0; i < c.count; ++i)
            EXPECT_EQ(values[i], i < c.oldValues ? 0.25f : 0.75f) << i;
        EXPECT_EQ(source.IsOutputConstant(), !c.pendingAfter);
        EXPECT_EQ(source.GetConstantOutput(), c.pendingAfter ? 0.25f : 0.75f);
    }
}

TEST(ExternalSource, SourceKindDecidesReadinessAndTheValueKnownAtStart)
{
    BParExternalMod block;
    block.sourceKind = BParExternalMod::kReleaseVelocity;
    block.controllerNumber = 74;
    block.scriptValueIndex = 5;
    BExtModWithTargets<2> source;
    source.SetSource(block);
    EXPECT_EQ(source.controllerNumber, 74);
    EXPECT_EQ(source.scriptValueIndex, 5);

    // Release velocity isn't known until the key is let go, so this kind must not run after a
    // trigger. NoteOff makes it ready, and the next trigger makes it wait again.
    source.ClearRetrigger(0);
    EXPECT_FALSE(source.ShouldRun());
    source.NoteOff(12);
    EXPECT_TRUE(source.ShouldRun());
    source.ClearRetrigger(0);
    EXPECT_FALSE(source.ShouldRun());

    source.pending = 0.6f;
    // Kinds 7 to 13 hand out the pending value before any render; the others, 14 included, answer
    // 0. The source is still unreleased from the last trigger, so release velocity alone refuses
    // to run.
    for (int32_t kind = 0; kind <= 14; ++kind) {
        SCOPED_TRACE(kind);
        source.sourceKind = kind;
        EXPECT_EQ(source.GetAuxValue(), kind >= 7 && kind <= 13 ? 0.6f : 0.0f);
        EXPECT_EQ(source.ShouldRun(), kind != BParExternalMod::kReleaseVelocity);
    }
}

} // namespace

// A held modulator's target pass over plain entries skips the whole pass's
// look-ups. Two modulators on shared destinations go through renders that
// hold, move and change what the entries read; a twin pair given its held
// value as a row of equal values, which always takes the whole pass, must end
// every render with the same rows, the same held flags and the same entry
// state, bit for bit.

#include "ModulationTestSupport.h"

#include "engine/modulation/BContModTargets.h"
#include "engine/modulation/BExtMod.h"
#include "engine/patch/BModuleSlot.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace held_target_pass {

using namespace modulation_test;

// Two is enough for a row to be either flat or moving, since a moving row needs two values that
// differ.
constexpr int32_t kValues = 2;
// A destination is a target id times 16 plus its sub index, so the entries below with id 6, sub 0
// land on 96, and those with id 27, sub 1 on 433.
constexpr int32_t kPitch = 6 * 16;
constexpr int32_t kVolume = 2 * 16;
constexpr int32_t kCutoff = 27 * 16 + 1;
// The intensity of entry 0 of the modulator in slot 2.
constexpr int32_t kFirstIntensity = 207 * 16 + 2;
const int32_t kWatched[] = {kPitch, kVolume, kCutoff};

// The first modulator (slot 2) writes pitch and a cutoff first; the second
// (slot 3) writes pitch after it and the volume first.
struct Pair {
    BModuleSlot slots[2];
    // Both point at the objects the slots create in the constructor, so they are usable only as
    // long as those slots keep them.
    BExtModWithTargets<2>* first = nullptr;
    BExtModWithTargets<2>* second = nullptr;
    DestinationTable table{kValues};

    Pair()
    {
        slots[0].Create<BExtModWithTargets<2>>();
        slots[1].Create<BExtModWithTargets<2>>();
        first = static_cast<BExtModWithTargets<2>*>(slots[0].object);
        second = static_cast<BExtModWithTargets<2>*>(slots[1].object);
        // The slot number 2 has to agree with kFirstIntensity, which addresses an entry through
        // its modulator's slot.
        Set(*first, 2, 0.5f, {{6, 0, 0.5f}, {27, 1, 0.25f}});
        Set(*second, 3, 0.25f, {{6, 0, 0.3f}, {2, 0, 0.7f}});
        // Bases are what the first writer of a destination starts from. The pitch base of 0.125 is
        // the start of the sum checked in the last test.
        table.SetBase(kPitch, 0.125f);
        table.SetBase(kVolume, 1.0f);
        table.SetBase(kCutoff, 0.3f);
    }

    struct Entry {
        int32_t id;
        int8_t sub;
        float amount;
    };
    // Entries fill the targets by position, so their order in the list is the index that the steps
    // below edit. The lists hold two entries, as many as the state comparison walks.
    static void Set(BExtModWithTargets<2>& source, int32_t slot, float value, std::initializer_list<Entry> entries)
    {
        source.slotPosition = slot;
        source.current = value;
        source.countdown = -1;
        int32_t e = 0;
        for (const Entry& entry : entries) {
            source.targets[e].targetId = entry.id;
            source.targets[e].subIndex = entry.sub;
            source.targets[e].amount = entry.amount;
            // As a fresh voice copy starts.
            source.targets[e].chain.workingFlags = BContModTargetChain::kForceVarying;
            ++e;
        }
    }

    // One render: `before` writes what other modulators wrote earlier in it;
    // `varyingFirst` gives the first modulator a moving output.
    void Render(bool wholePass, const std::function<void(DestinationTable&)>& before, bool varyingFirst)
    {
        // The order matters: the render begins, earlier writers put down their rows, then the
        // first modulator runs before the second, whose pitch entry adds to what is already in the
        // row.
        table.BeginRender();
        if (before)
            before(table);
        // With a current value of 0.75 this row is 0.75, 0.875, so it cannot pass for a held one.
        const float moving[kValues] = {first->current, first->current + 0.125f};
        const float firstHeld[kValues] = {first->current, first->current};
        const float secondHeld[kValues] = {second->current, second->current};
        // A null row asks for the held pass, a row of equal values for the whole one. A varying
        // render overrides that choice, so both twins hand the first modulator the same moving
        // row, and only the second modulator's path still differs.
        first->ApplyTargets(varyingFirst ? moving : wholePass ? firstHeld : nullptr, kValues, !varyingFirst, table);
        second->ApplyTargets(wholePass ? secondHeld : nullptr, kValues, true, table);
    }
};

// Comparing bits tells -0.0 from 0.0 and lets a NaN equal itself; a float comparison would do
// neither, and the steps produce both kinds of value.
uint32_t Bits(float value)
{
    return std::bit_cast<uint32_t>(value);
}

void ExpectSameState(const Pair& held, const Pair& whole)
{
    for (const int32_t destination : kWatched) {
        SCOPED_TRACE(destination);
        // A fatal failure leaves only this function, so the caller has to check for it to end its
        // own loop.
        ASSERT_EQ(held.table.Written(destination), whole.table.Written(destination));
        // There is no row to compare where nothing was written, as can happen to the cutoff once
        // no entry points at it.
        if (!whole.table.Written(destination))
            continue;
        EXPECT_EQ(held.table.Constant(destination), whole.table.Constant(destination));
        for (int32_t j = 0; j < kValues; ++j)
            EXPECT_EQ(Bits(held.table.Row(destination)[j]), Bits(whole.table.Row(destination)[j])) << j;
    }
    const BExtModWithTargets<2>* mine[] = {held.first, held.second};
    const BExtModWithTargets<2>* theirs[] = {whole.first, whole.second};
    for (int32_t m = 0; m < 2; ++m) {
        for (int32_t e = 0; e < 2; ++e) {
            SCOPED_TRACE(testing::Message() << "modulator " << m << " entry " << e);
            // The chain's flags and registers carry over to later renders, so a difference here
            // could stay out of the rows now and show up in a later step.
            const BContModTargetChain& a = mine[m]->targets[e].chain;
            const BContModTargetChain& b = theirs[m]->targets[e].chain;
            EXPECT_EQ(a.workingFlags, b.workingFlags);
            for (const int32_t word : {BContModTargetChain::kInput, BContModTargetChain::kOutput,
                                       BContModTargetChain::kModulator, BContModTargetChain::kAmount})
                EXPECT_EQ(Bits(a.GetRegister(word)), Bits(b.GetRegister(word))) << word;
        }
        EXPECT_EQ(mine[m]->stateCopied, theirs[m]->stateCopied);
    }
}

using HeldTargetPass = PoolTest;

TEST_F(HeldTargetPass, RepeatedPassesWriteWhatTheWholePassWrites)
{
    // The steps' lambdas capture these arrays by reference, so they must outlive the list.
    const float intensities[kValues] = {0.5f, 0.5f};
    const float earlierPitch[kValues] = {0.0625f, 0.0625f};
    // A `change` stays in force for all later steps, while `before` acts in its own render only.
    // The order of the steps is therefore part of the test: the first source stays at 0.75 once
    // moved, and the second stays NaN to the end.
    struct Step {
        const char* what;
        std::function<void(Pair&)> change;
        std::function<void(DestinationTable&)> before;
        bool varyingFirst;
    };
    // A step that changes something is followed by one that doesn't, so both the render that meets
    // the change and the one that holds after it are compared.
    const std::vector<Step> steps = {
        {"first render of fresh copies", {}, {}, false},
        {"held", {}, {}, false},
        {"held again", {}, {}, false},
        {"the first source moves", [](Pair& p) { p.first->current = 0.75f; }, {}, false},
        {"held at the new value", {}, {}, false},
        {"an amount edited in place", [](Pair& p) { p.second->targets[0].amount = 0.6f; }, {}, false},
        {"held with the edited amount", {}, {}, false},
        {"a negative zero amount", [](Pair& p) { p.first->targets[1].amount = -0.0f; }, {}, false},
        {"held at negative zero", {}, {}, false},
        {"another modulator drives an intensity",
         {},
         [&](DestinationTable& t) { t.Write(kFirstIntensity, intensities, true); },
         false},
        {"the intensity row is gone", {}, {}, false},
        {"an earlier writer on the pitch",
         {},
         [&](DestinationTable& t) { t.Write(kPitch, earlierPitch, true); },
         false},
        {"the earlier writer holds", {}, [&](DestinationTable& t) { t.Write(kPitch, earlierPitch, true); }, false},
        {"the earlier writer is gone", {}, {}, false},
        {"the first source varies in the render", {}, {}, true},
        {"held after varying", {}, {}, false},
        {"a copied state takes other bases",
         [](Pair& p) {
             // New bases reach the rows only through entries that start from them, so the pass has
             // to pick them up after the state copy rather than repeat its earlier result.
             p.table.SetBase(kPitch, 0.5f);
             p.table.SetBase(kVolume, 0.75f);
             p.first->CopyState(*p.first);
             p.second->CopyState(*p.second);
         },
         {},
         false},
        {"held after the copied state", {}, {}, false},
        {"a source of NaN", [](Pair& p) { p.second->current = std::nanf(""); }, {}, false},
        {"held at NaN", {}, {}, false},
        {"two entries on one destination",
         [](Pair& p) {
             // Both entries of the first modulator now write the pitch within one pass, the second
             // of them still with the amount -0.0 set earlier.
             p.first->targets[1].targetId = 6;
             p.first->targets[1].subIndex = 0;
         },
         {},
         false},
        {"held with two entries on one destination", {}, {}, false},
        {"the second entry unassigned", [](Pair& p) { p.first->targets[1].targetId = 0; }, {}, false},
        {"held with an unassigned entry", {}, {}, false},
    };
    Pair held;
    Pair whole;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.change) {
            step.change(held);
            step.change(whole);
        }
        // Both pairs get the same change and the same earlier writes, so the kind of pass is all
        // that separates them.
        held.Render(false, step.before, step.varyingFirst);
        whole.Render(true, step.before, step.varyingFirst);
        ASSERT_NO_FATAL_FAILURE(ExpectSameState(held, whole));
    }
}

// The twin comparison shows that two passes agree; this one checks against fixed numbers, and that
// a held pass writes its rows anew after each BeginRender.
TEST_F(HeldTargetPass, HeldPassesStillWriteTheirRowsInEveryRender)
{
    Pair pair;
    std::vector<float> pitch;
    for (int32_t render = 0; render < 4; ++render) {
        pair.Render(false, {}, false);
        ASSERT_TRUE(pair.table.Written(kPitch));
        ASSERT_TRUE(pair.table.Written(kVolume));
        ASSERT_TRUE(pair.table.Written(kCutoff));
        // The last value is taken, so a pass that filled only the start of the row would show. It
        // is copied out because the next render writes the row again.
        pitch.push_back(pair.table.Row(kPitch)[kValues - 1]);
    }
    // Pitch: 0.125 + 0.5 x 0.5, then + 0.25 x 0.3.
    for (const float value : pitch)
        EXPECT_FLOAT_EQ(value, 0.125f + 0.25f + 0.075f);
    // Held from the second render on: pitch and volume count as one value.
    EXPECT_TRUE(pair.table.Constant(kPitch));
    EXPECT_TRUE(pair.table.Constant(kVolume));
    // A held source does not imply a constant row: the cutoff is not flagged as one value even
    // after four renders with nothing moving.
    EXPECT_FALSE(pair.table.Constant(kCutoff));
}

} // namespace held_target_pass

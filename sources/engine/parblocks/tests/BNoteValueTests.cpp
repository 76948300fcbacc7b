/*
 * Checks how note values convert between counts of a note length and times, rates or speeds, how
 * counts map to the range 0 to 1, and how unit codes switch a value between free and synced. Make
 * builds one of the three converting classes from a kind, so one table of cases can drive them all
 * through the same steps. In a synced value ToValue turns a count into a time, rate or speed and
 * FromValue goes back; a free value of these classes passes through both unchanged.
 */
#include "engine/parblocks/BNoteValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

namespace {

enum class Kind { Time, Freq, Speed };

std::unique_ptr<BNoteValueSpecialized> Make(Kind kind, float minimum, float maximum)
{
    std::unique_ptr<BNoteValueSpecialized> value;
    switch (kind)
    {
    case Kind::Time: value = std::make_unique<BNoteValueTime>(minimum, maximum); break;
    case Kind::Freq: value = std::make_unique<BNoteValueFreq>(minimum, maximum); break;
    case Kind::Speed:
    {
        auto speed = std::make_unique<BNoteValueSpeed>(minimum, maximum);
        // A synced speed needs a reference length to convert. With 1000, a quarter note at 120 BPM
        // lasts 500 ms and gives 1000 / 500 = 2, as the SpeedQuarter case expects.
        speed->referenceLength = 1000.0f;
        value = std::move(speed);
        break;
    }
    }
    return value;
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(BNoteValue, FreeValuesPassThroughAtAnyTempo)
{
    for (Kind kind : {Kind::Time, Kind::Freq, Kind::Speed})
    {
        auto value = Make(kind, 0.0f, 10.0f);
        for (float tempo : {120.0f, 0.0f, -30.0f, kNaN})
        {
            // 250 lies above and -3 below the range of 0 to 10, so both limits would show if they
            // were applied.
            for (float x : {250.0f, 0.0f, -3.0f})
            {
                // No clamping to the range for a free value.
                EXPECT_EQ(value->ToValue(x, tempo), x);
                EXPECT_EQ(value->FromValue(x, tempo), x);
            }
        }
    }
}

struct ConversionCase
{
    const char* name;
    Kind kind;
    // A note length code from 1 to 21, such as 9 for the quarter note or 13 for a third of it.
    int32_t unitCode;
    // Acts differently by direction: ToValue raises 0.3 to 1 but leaves 1.5 alone, while FromValue
    // rounds 2.5 to 3 and raises 0.2 to 1.
    bool wholeCounts;
    // Wins over wholeCounts in FromValue: a speed of 0.8 means 1000 / 0.8 = 1250 ms, which is 2.5
    // quarter notes and stays 2.5 instead of becoming 3.
    bool continuous;
    // May exceed the maximum. With 800 and 200, a result of 500 ms is first raised to 800 and then
    // cut to 200, so the maximum wins.
    float minimum;
    float maximum;
    float tempo;
    bool toValue;  // else FromValue
    float input;
    // For ToValue this is milliseconds with Kind::Time and cycles per second with Kind::Freq; for
    // FromValue it is a count of notes.
    float expected;
};

class BNoteValueConversion : public testing::TestWithParam<ConversionCase>
{
};

TEST_P(BNoteValueConversion, ConvertsWithTheTempo)
{
    const ConversionCase& c = GetParam();
    auto value = Make(c.kind, c.minimum, c.maximum);
    // Must come before the flags, because it makes the value synced and code 21 also sets
    // continuous. The assignments below then let the case decide, as FreqAboveMaximum does with
    // code 21 and continuous off.
    value->SetUnitCode(c.unitCode);
    value->wholeCounts = c.wholeCounts;
    value->continuous = c.continuous;
    const float result = c.toValue ? value->ToValue(c.input, c.tempo) : value->FromValue(c.input, c.tempo);
    ASSERT_TRUE(std::isfinite(result));
    // The tolerance is absolute up to 1 and relative above it: 0.0001 for an expected 0.2, but
    // 0.05 for an expected 500.
    EXPECT_NEAR(result, c.expected, 1e-4f * std::max(1.0f, std::fabs(c.expected)));
}

constexpr float kBig = 1.0e6f;

// The name field becomes part of the test name, so it must be unique and use only letters, digits
// and underscores. FreqFromRounds shows a typical path: 0.8 cycles per second is a period of 1250
// ms, or 2.5 quarter notes at 120 BPM, which rounds to 3.
INSTANTIATE_TEST_SUITE_P(Cases, BNoteValueConversion,
    testing::Values(
        // A quarter note lasts 500 ms at 120 beats per minute.
        ConversionCase{"TimeQuarterAt120", Kind::Time, 9, true, false, 0, kBig, 120, true, 1, 500},
        ConversionCase{"TimeTwoQuarters", Kind::Time, 9, true, false, 0, kBig, 120, true, 2, 1000},
        ConversionCase{"TimeHalfNoteAt60", Kind::Time, 7, true, false, 0, kBig, 60, true, 1, 2000},
        ConversionCase{"TimeTripletEighth", Kind::Time, 13, true, false, 0, kBig, 120, true, 3, 500},
        // Tempo 0, negative, below 0.1 or not a number count as 120.
        ConversionCase{"TimeTempoZero", Kind::Time, 9, true, false, 0, kBig, 0, true, 1, 500},
        ConversionCase{"TimeTempoNegative", Kind::Time, 9, true, false, 0, kBig, -40, true, 1, 500},
        ConversionCase{"TimeTempoTiny", Kind::Time, 9, true, false, 0, kBig, 0.05f, true, 1, 500},
        ConversionCase{"TimeTempoNaN", Kind::Time, 9, true, false, 0, kBig, kNaN, true, 1, 500},
        ConversionCase{"TimeFromAtTempoZero", Kind::Time, 9, true, false, 0, kBig, 0, false, 500, 1},
        // Whole counts: raised to 1 (not rounded) going out, rounded coming in.
        ConversionCase{"TimeCountRaised", Kind::Time, 9, true, false, 0, kBig, 120, true, 0.3f, 500},
        ConversionCase{"TimeCountNotRounded", Kind::Time, 9, true, false, 0, kBig, 120, true, 1.5f, 750},
        ConversionCase{"TimeFractionKept", Kind::Time, 9, false, false, 0, kBig, 120, true, 0.3f, 150},
        ConversionCase{"TimeHalfRoundsUp", Kind::Time, 9, true, false, 0, kBig, 120, false, 1250, 3},
        ConversionCase{"TimeShortRaisedToOne", Kind::Time, 9, true, false, 0, kBig, 120, false, 100, 1},
        ConversionCase{"TimeFromUnrounded", Kind::Time, 9, false, false, 0, kBig, 120, false, 100, 0.2f},
        // Clamping: minimum first, then maximum.
        ConversionCase{"TimeAboveMaximum", Kind::Time, 9, true, false, 0, 1000, 120, true, 4, 1000},
        ConversionCase{"TimeBelowMinimum", Kind::Time, 17, true, false, 100, 1000, 120, true, 1, 100},
        ConversionCase{"TimeInvertedRange", Kind::Time, 9, true, false, 800, 200, 120, true, 1, 200},
        ConversionCase{"FreqTwoQuarters", Kind::Freq, 9, true, false, 0, kBig, 120, true, 2, 1},
        ConversionCase{"FreqQuarterAtTempoZero", Kind::Freq, 9, true, false, 0, kBig, 0, true, 1, 2},
        ConversionCase{"FreqFrom", Kind::Freq, 9, true, false, 0, kBig, 120, false, 1, 2},
        ConversionCase{"FreqFromRounds", Kind::Freq, 9, true, false, 0, kBig, 120, false, 0.8f, 3},
        ConversionCase{"FreqAboveMaximum", Kind::Freq, 21, true, false, 0, 8, 120, true, 1, 8},
        // A rate of zero has no period: the slowest count of the menu.
        ConversionCase{"FreqFromZero", Kind::Freq, 9, true, false, 0, kBig, 120, false, 0, 12},
        ConversionCase{"FreqFromNegative", Kind::Freq, 9, false, false, 0, kBig, 120, false, -2, 12},
        // A count of zero tends to an infinite rate: the top of the range.
        ConversionCase{"FreqCountZero", Kind::Freq, 9, false, false, 0, 8, 120, true, 0, 8},
        ConversionCase{"SpeedQuarter", Kind::Speed, 9, true, false, 0, kBig, 120, true, 1, 2},
        ConversionCase{"SpeedFrom", Kind::Speed, 9, true, false, 0, kBig, 120, false, 2, 1},
        ConversionCase{"SpeedFromRounds", Kind::Speed, 9, true, false, 0, kBig, 120, false, 0.8f, 3},
        ConversionCase{"SpeedContinuousKeepsFraction", Kind::Speed, 9, true, true, 0, kBig, 120, false,
            0.8f, 2.5f},
        ConversionCase{"SpeedFromZero", Kind::Speed, 9, true, false, 0, kBig, 120, false, 0, 12},
        ConversionCase{"SpeedCountZero", Kind::Speed, 9, false, false, 0, 8, 120, true, 0, 8}),
    [](const testing::TestParamInfo<ConversionCase>& info) { return std::string(info.param.name); });

TEST(BNoteValue, SpeedWithoutReferenceLengthPassesThrough)
{
    // The reference length keeps its default here, so even a synced speed returns its input. The
    // 20 comes back whole, which shows that the maximum of 8 is not applied on this path either.
    BNoteValueSpeed value(0.0f, 8.0f);
    value.SetUnitCode(9);
    EXPECT_EQ(value.ToValue(20.0f, 120.0f), 20.0f);
    EXPECT_EQ(value.FromValue(0.0f, 120.0f), 0.0f);
}

TEST(BNoteValue, DamagedUnitCountsAsOneBeat)
{
    BNoteValueTime time(0.0f, kBig);
    BNoteValueFreq freq(0.0f, kBig);
    for (float unit : {0.0f, -2.0f, kNaN, std::numeric_limits<float>::infinity()})
    {
        // The fields are set directly because SetUnitCode would put a valid length into unit.
        time.synced = freq.synced = true;
        time.unit = freq.unit = unit;
        // One beat at 120 BPM is 500 ms or 2 cycles per second, so each damaged unit must give
        // these same exact results.
        EXPECT_EQ(time.ToValue(1.0f, 120.0f), 500.0f);
        EXPECT_EQ(time.FromValue(500.0f, 120.0f), 1.0f);
        EXPECT_EQ(freq.ToValue(1.0f, 120.0f), 2.0f);
        EXPECT_EQ(freq.FromValue(2.0f, 120.0f), 1.0f);
    }
}

TEST(BNoteValue, NormalizedFormMapsCountsOneToTwelve)
{
    // None of the three is synced or given a unit: the mapping works on the count alone.
    BNoteValueTime time;
    BNoteValueFreq freq;
    BNoteValueSpeed speed;
    EXPECT_FLOAT_EQ(time.ToNormalized(1.0f), 0.0f);
    EXPECT_NEAR(time.ToNormalized(12.0f), 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(time.FromNormalized(0.0f), 1.0f);
    EXPECT_FLOAT_EQ(time.FromNormalized(1.0f), 12.0f);
    // Frequency and speed run the other way: fewer units per cycle is higher.
    for (const BNoteValue* reversed : {static_cast<const BNoteValue*>(&freq), static_cast<const BNoteValue*>(&speed)})
    {
        EXPECT_FLOAT_EQ(reversed->ToNormalized(12.0f), 0.0f);
        EXPECT_NEAR(reversed->ToNormalized(1.0f), 1.0f, 1e-6f);
        EXPECT_FLOAT_EQ(reversed->FromNormalized(0.0f), 12.0f);
        EXPECT_FLOAT_EQ(reversed->FromNormalized(1.0f), 1.0f);
        // A count inside the range shows that both directions follow the same curve, which the end
        // points alone could not.
        EXPECT_FLOAT_EQ(reversed->FromNormalized(reversed->ToNormalized(5.0f)), 5.0f);
    }
}

TEST(BNoteValue, RootAndSpecializedDoNotConvert)
{
    BNoteValue root;
    // With a minimum of 1, a clamped result could not be 0, so the zeros below also show that no
    // range is applied.
    BNoteValueSpecialized specialized(1.0f, 2.0f);
    for (BNoteValue* value : {&root, static_cast<BNoteValue*>(&specialized)})
    {
        value->SetUnitCode(9);
        EXPECT_EQ(value->ToValue(3.0f, 120.0f), 0.0f);
        EXPECT_EQ(value->FromValue(3.0f, 120.0f), 0.0f);
        EXPECT_EQ(value->ToNormalized(3.0f), 0.0f);
        EXPECT_EQ(value->FromNormalized(0.5f), 0.0f);
    }
}

TEST(BNoteValue, UnitCodesRoundTrip)
{
    // Indexed by unit code, in quarter notes. Entry 0 is filler, since the loop starts at 1. The
    // order is not strictly by length: 2/3 at code 10 comes before 1.5 at code 11.
    const float expectedBeats[] = {0, 64, 32, 16, 8, 4, 8.0f / 3, 2, 4.0f / 3, 1, 2.0f / 3, 1.5f, 0.5f,
        1.0f / 3, 0.75f, 0.25f, 1.0f / 6, 0.125f, 1.0f / 12, 0.0625f, 1.0f / 24, 0.015625f};
    for (int32_t code = 1; code <= BNoteValue::kLastCode; ++code)
    {
        BNoteValue value;
        value.SetUnitCode(code);
        EXPECT_TRUE(value.synced) << code;
        EXPECT_EQ(value.unit, expectedBeats[code]) << code;
        EXPECT_EQ(value.GetUnitCode(), code);
        EXPECT_EQ(value.continuous, code == BNoteValue::kContinuousCode) << code;
    }
}

TEST(BNoteValue, UnitCodeEdges)
{
    BNoteValue value;
    EXPECT_EQ(value.GetUnitCode(), 0);

    // A synced unit without a table entry reads as the quarter note.
    value.synced = true;
    value.unit = 3.0f;
    EXPECT_EQ(value.GetUnitCode(), BNoteValue::kQuarterCode);

    // Codes outside 1..21 make the value free and keep its unit.
    value.unit = 0.5f;
    for (int32_t code : {0, 22, -1})
    {
        value.synced = true;
        value.SetUnitCode(code);
        EXPECT_FALSE(value.synced);
        EXPECT_EQ(value.unit, 0.5f);
    }

    // Only code 21 sets the continuous flag, and no other code clears it.
    value.SetUnitCode(BNoteValue::kContinuousCode);
    // After a stay at code 21 the flag therefore has to be cleared by hand or by Reset if rounding
    // is wanted again.
    value.SetUnitCode(5);
    EXPECT_TRUE(value.continuous);

    // Reset clears the mode but keeps what was remembered.
    value.freeValue = 42.0f;
    value.syncedValue = 3.0f;
    value.wholeCounts = false;
    value.Reset();
    EXPECT_FALSE(value.synced);
    EXPECT_EQ(value.unit, 1.0f);
    EXPECT_TRUE(value.wholeCounts);
    EXPECT_FALSE(value.continuous);
    EXPECT_EQ(value.freeValue, 42.0f);
    EXPECT_EQ(value.syncedValue, 3.0f);
}

TEST(BNoteValue, ChangeUnitCodeRestoresEachModesLastValue)
{
    BNoteValueTime value;
    // Plays the part of the owner's parameter. Each change of mode puts its content aside under
    // the mode being left and replaces it with what was remembered for the mode entered.
    float stored = 350.0f;  // a free time in milliseconds

    value.ChangeUnitCode(BNoteValue::kQuarterCode, stored);
    EXPECT_TRUE(value.synced);
    EXPECT_EQ(stored, 1.0f);  // the remembered count
    // A count entered while synced. It survives the stay in free mode and returns at the end of
    // the test, whereas 350 returns on the way to free.
    stored = 4.0f;

    value.ChangeUnitCode(12, stored);  // another note length keeps the count
    EXPECT_EQ(stored, 4.0f);
    EXPECT_EQ(value.GetUnitCode(), 12);

    value.ChangeUnitCode(BNoteValue::kFreeCode, stored);
    EXPECT_FALSE(value.synced);
    EXPECT_EQ(stored, 350.0f);

    value.ChangeUnitCode(BNoteValue::kQuarterCode, stored);
    EXPECT_EQ(stored, 4.0f);
}

TEST(BNoteValue, ChangeUnitCodeClampsOnceWhenAsked)
{
    BNoteValueFreq value;
    value.SetUnitCode(BNoteValue::kQuarterCode);
    value.clampOnSwitch = true;

    // The same code changes nothing, not even the flag.
    float stored = 20.0f;
    value.ChangeUnitCode(BNoteValue::kQuarterCode, stored);
    EXPECT_EQ(stored, 20.0f);
    EXPECT_TRUE(value.clampOnSwitch);

    // A real change of code uses up the request: 20 is cut to 12, the largest count, in the
    // caller's variable and in the remembered value alike.
    value.ChangeUnitCode(7, stored);
    EXPECT_EQ(stored, 12.0f);
    EXPECT_EQ(value.syncedValue, 12.0f);
    EXPECT_FALSE(value.clampOnSwitch);

    // Free values are never clamped.
    BNoteValueTime time;
    time.clampOnSwitch = true;
    float milliseconds = 900.0f;
    // Here the request is pending while a free value is put aside, and 900 must still be
    // remembered whole.
    time.ChangeUnitCode(BNoteValue::kQuarterCode, milliseconds);
    EXPECT_EQ(time.freeValue, 900.0f);
}

} // namespace

// The start-up parameter records and the noise table: conversions by a
// table of rows, read-only records, and the noise's distribution.

#include "dsp/ConsoleParameterTables.h"
#include "dsp/G_EQ.h"
#include "dsp/NoiseTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace console_tables_test {

using OV::DSP::CSL::eqParameter;
using OV::DSP::CSL::eqParameters;

TEST(ConsoleParameterTables, EqualiserConversions)
{
    struct Row {
        int32_t index;
        double value;
        float position;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Values past either end of a record's range clamp to position 0 or 1: record 1 gives 1 for
    // both 25000 and 30000, and 0 for -5. NaN must land on 0 as well, so a bad value still yields
    // a usable position.
    const Row toPosition[] = {
        {1, 1500.0, 0.0f},  {1, 30000.0, 1.0f}, {1, 25000.0, 1.0f}, {1, 0.0, 0.0f},
        {1, -5.0, 0.0f},    {1, nan, 0.0f},     {0, 0.0, 0.5f},     {0, -40.0, 0.0f},
        {7, 2500.0, 1.0f},  {10, 600.0, 1.0f},  {5, 2.5, 1.0f},     {9, nan, 0.0f},
    };
    for (const Row& row : toPosition)
        EXPECT_FLOAT_EQ(eqParameter(row.index)->positionOf(row.value), row.position)
            << row.index << " " << row.value;
    // Position 0.5 of record 1 is the geometric mean of its ends, about 5744.6; a linear mapping
    // would give 11750.
    EXPECT_NEAR(eqParameter(1)->valueAt(0.5), std::sqrt(1500.0 * 22000.0), 1e-9);
    // The minimums are float values widened to double, so the expected value takes the same route;
    // the double 199.96 would differ by more than this comparison allows.
    EXPECT_DOUBLE_EQ(eqParameter(7)->minimum, double(199.96f));
    EXPECT_DOUBLE_EQ(eqParameter(10)->minimum, double(40.02f));
    EXPECT_EQ(eqParameter(-1), nullptr);
    EXPECT_EQ(eqParameter(16), nullptr);
    // Converting writes nothing into the shared record.
    const double before = eqParameters()[4].minimum;
    eqParameter(4)->positionOf(5000.0);
    EXPECT_EQ(eqParameters()[4].minimum, before);
}

// The records carry the core's knob laws: the same value at every knot.
TEST(ConsoleParameterTables, EqualiserRecordsCarryTheCoresKnobLaws)
{
    OV::DSP::CSL::G_EQ core(false);
    for (int32_t index : {0, 1, 3, 4, 5, 6, 7, 8, 9, 10}) {
        const auto* record = eqParameter(index);
        ASSERT_TRUE(record->hasCurve) << index;
        // The comparison stays on the knots because both curves pass through the same values
        // there, while their different end conditions let them part in between.
        for (int32_t knot = 0; knot <= 10; ++knot) {
            const double x = OV::DSP::CSL::knobCurveKnots[size_t(knot)];
            core.setParameter(uint32_t(index), float(x));
            EXPECT_NEAR(record->curve.evaluate(x), core.knobValue(uint32_t(index)), 1e-9) << index << " " << knot;
        }
    }
    for (int32_t index : {2, 11, 12, 13, 14, 15})
        EXPECT_FALSE(eqParameter(index)->hasCurve) << index;
    // Their curves leave the first knot flat and end natural; the core's are natural at both ends.
    for (int32_t index : {0, 1, 4, 9}) {
        const auto& curve = eqParameter(index)->curve;
        // The slope over the first millionth of the travel must stay under a thousandth of the
        // first segment's mean slope, which is its rise over the knot spacing of 0.1.
        EXPECT_NEAR((curve.evaluate(1e-6) - curve.evaluate(0.0)) / 1e-6, 0.0, 1e-3 * std::fabs(curve.y[1] - curve.y[0]) / 0.1)
            << index;
        EXPECT_EQ(curve.y2[10], 0.0);
        EXPECT_NE(curve.y2[0], 0.0);
    }
}

TEST(ConsoleParameterTables, NoiseIsUniformInTheUnitInterval)
{
    const auto& noise = OV::DSP::NoiseTable::values();
    ASSERT_EQ(noise.size(), OV::DSP::NoiseTable::kSize);
    double sum = 0.0, squares = 0.0;
    for (float x : noise) {
        ASSERT_GE(x, 0.0f);
        ASSERT_LT(x, 1.0f);
        sum += x;
        squares += double(x) * x;
    }
    const double mean = sum / double(noise.size());
    EXPECT_NEAR(mean, 0.5, 0.002);
    // A uniform variable on [0, 1) has mean 1/2 and mean square 1/3, so its variance is 1/3 - 1/4
    // = 1/12, about 0.0833.
    EXPECT_NEAR(squares / double(noise.size()) - mean * mean, 1.0 / 12.0, 0.001);
    // An index past the end wraps round: kSize + 3 reads entry 3.
    EXPECT_EQ(OV::DSP::NoiseTable::at(OV::DSP::NoiseTable::kSize + 3), noise[3]);
    EXPECT_NE(noise[0], noise[1]);
}

} // namespace console_tables_test

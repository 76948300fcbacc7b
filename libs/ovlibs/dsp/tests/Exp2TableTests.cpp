/*
 * Checks a table of powers of two, 60 entries to the octave from 2^-20 at index 0 to 2^20 at index
 * 2400, both directly and through the interpolating lookup by fractional index.
 */
#include "dsp/Exp2Table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using OV::DSP::Exp2Table;

TEST(Exp2Table, EntriesAndSlopesAreTheDoublePrecisionPowersRounded)
{
    const auto& entries = Exp2Table::entries();
    EXPECT_EQ(entries[0].value, 0x1p-20f);
    EXPECT_EQ(entries[1200].value, 1.0f);
    EXPECT_EQ(entries[2400].value, 1048576.0f);
    // A slope is the difference to the next entry; the last has no next one and holds 0.
    EXPECT_EQ(entries[2400].slope, 0.0f);
    for (int32_t k : {1, 59, 60, 1381, 2399})
        EXPECT_EQ(entries[k].value, static_cast<float>(std::exp2(k / 60.0 - 20.0))) << k;
    EXPECT_EQ(entries[700].slope, entries[701].value - entries[700].value);
}

TEST(Exp2Table, LookupGivesPitchesDecibelsAndItsEnds)
{
    struct Case {
        float x;
        float expected;
        float tolerance;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Five index units make a semitone: note 69 reads at 1726.8816, and 1726.8816 / 60 - 20 =
    // 8.78136, the base-2 logarithm of 440. Zero tolerance demands the exact float.
    const Case cases[] = {
        {5.0f * 69.0f + 1381.8816f, 440.0f, 0.05f},      // A4
        {1381.8816f, 8.1759f, 0.001f},                   // note 0
        {1200.0f + 9.965784f * 6.0f, 1.99526f, 0.0005f}, // +6 dB
        {1200.0f, 1.0f, 0.0f},
        {-0.5f, 0.0f, 0.0f},
        {-40000.0f, 0.0f, 0.0f},
        {2400.0f, 1048576.0f, 0.0f},
        {1.0e9f, 1048576.0f, 0.0f},
        {nan, 0.0f, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(Exp2Table::lookup(c.x), c.expected, c.tolerance) << c.x;
    // Between entries the reading is the straight line through them.
    const auto& e = Exp2Table::entries();
    EXPECT_FLOAT_EQ(Exp2Table::lookup(100.25f), e[100].value + 0.25f * e[100].slope);
}

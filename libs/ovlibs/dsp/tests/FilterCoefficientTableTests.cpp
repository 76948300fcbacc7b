/*
 * Checks how a filter setting and a note become a pair of coefficients read from two tables of 11
 * columns per row. The setting picks a row offset and fraction, the note and sample rate a column
 * and fraction, and the pair is the bilinear blend of the four surrounding entries. The tests take
 * the index steps first, then compare whole designs with a double-precision calculation.
 */
#include "dsp/FilterCoefficientTable.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace OV::DSP;

float at(const float* table, int row, int column) { return table[11 * row + column]; }

} // namespace

TEST(FilterCoefficientTable, RowsAndColumnsFollowTheSettingAndTheFrequency)
{
    // The offset is already multiplied by the row length: 0.25 * 10 = 2.5 gives row 2, offset 22,
    // fraction 0.5.
    struct Row {
        float setting;
        int rowOffset;
        float fraction;
    };
    // 1.0 and beyond read row 10 as row 9 at fraction 1; below 0 and NaN row 0.
    for (const Row& r : {Row{1.0f, 99, 1.0f}, Row{7.5f, 99, 1.0f}, Row{-0.2f, 0, 0.0f}, Row{NAN, 0, 0.0f},
                         Row{0.0f, 0, 0.0f}, Row{0.25f, 22, 0.5f}}) {
        // No valid result is -1, so an output left unwritten fails the checks.
        int32_t offset = -1;
        float fraction = -1.0f;
        settingToRow(r.setting, offset, fraction);
        EXPECT_EQ(offset, r.rowOffset) << r.setting;
        EXPECT_NEAR(fraction, r.fraction, 1e-6f) << r.setting;
    }
    int32_t offset = 0;
    float fraction = 0.0f;
    settingToRow(0.69f, offset, fraction);
    EXPECT_EQ(offset, 66);
    EXPECT_NEAR(fraction, 0.9f, 1e-5f);

    // At and above Nyquist: column 9 at fraction 1, where both tables hold 1.
    const float twoOverRate = 2.0f / 44100.0f;
    // About note 136.76; the 0.01 added below keeps the first case above Nyquist despite float
    // rounding.
    const float nyquistNote = static_cast<float>(69.0 + 12.0 * std::log2(22050.0 / 440.0));
    for (const float note : {nyquistNote + 0.01f, 140.0f}) {
        int32_t column = 0;
        float columnFraction = 0.0f;
        frequencyToColumn(note, column, columnFraction, twoOverRate);
        EXPECT_EQ(column, 9);
        EXPECT_EQ(columnFraction, 1.0f);
        for (const float q : {0.0f, 0.5f, 1.0f}) {
            const CoefficientPair pair = designFromTable(note, q, twoOverRate);
            EXPECT_FLOAT_EQ(pair.first, 1.0f);
            EXPECT_FLOAT_EQ(pair.second, 1.0f);
        }
    }
}

TEST(FilterCoefficientTable, TheRotatorsDesignsInterpolateBothTablesBilinearly)
{
    struct Design {
        float note;
        float q;
    };
    for (const double rate : {44100.0, 48000.0, 96000.0}) {
        const float twoOverRate = static_cast<float>(2.0 / rate);
        for (const Design d : {Design{79.0f, 0.5f}, Design{59.2f, 0.69f}, Design{95.0f, 0.7f}}) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, note " << d.note);
            // The same lookup worked out in double precision.
            const double v = 440.0 * std::pow(2.0, (d.note - 69.0) / 12.0) * 2.0 / rate * 10.0;
            // Ten columns span 0 to Nyquist: note 79 is 784 Hz, which at 44.1 kHz gives 0.356, so
            // column 0 and fraction 0.356.
            const int c = static_cast<int>(v);
            const double b = v - c;
            const double rv = double(d.q) * 10.0;
            // 0.7f is slightly under 0.7, so this truncates to row 6 with a fraction near 1; row 7
            // at fraction 0 would blend to the same value.
            const int r = static_cast<int>(rv);
            const double e = rv - r;
            auto expected = [&](const float* t) {
                return (1 - e) * (1 - b) * at(t, r, c) + (1 - e) * b * at(t, r, c + 1) + e * (1 - b) * at(t, r + 1, c) +
                       e * b * at(t, r + 1, c + 1);
            };
            const CoefficientPair pair = designFromTable(d.note, d.q, twoOverRate);
            EXPECT_NEAR(pair.first, expected(coefficientTableA), 2e-5);
            EXPECT_NEAR(pair.second, expected(coefficientTableB), 2e-5);
        }
    }
    // A setting of 1 is row 10 exactly, the last of each column.
    for (int column = 0; column < 10; ++column) {
        float first = 0.0f;
        float second = 0.0f;
        // Offset 99 at fraction 1 puts the whole weight on element 110 + column, and column
        // fraction 0 leaves the next column out.
        lookupCoefficientPair(column, 0.0f, 99, 1.0f, first, second);
        EXPECT_FLOAT_EQ(first, at(coefficientTableA, 10, column));
        EXPECT_FLOAT_EQ(second, at(coefficientTableB, 10, column));
    }
}

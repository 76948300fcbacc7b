/*
 * Turns a pitch and a setting into two filter coefficients. designFromTable finds the column from
 * the frequency and the row from the setting, then blends the four surrounding entries, with the
 * same index and weights in both tables. The tables are stored row after row, 11 entries each, so
 * an entry's index is its column plus 11 times its row. Results depend only on the arguments and
 * these constant tables.
 */
#include "dsp/FilterCoefficientTable.h"

#include <cmath>

namespace OV::DSP {

// clang-format off
const float coefficientTableA[121] = {
    0, 0.28179f, 0.50392f, 0.67389f, 0.79907f, 0.88669f, 0.94379f, 0.97723f, 0.99363f, 0.99928f, 1,
    0, 0.26786f, 0.48407f, 0.65359f, 0.78162f, 0.87363f, 0.93532f, 0.97267f, 0.99182f, 0.99893f, 1,
    0, 0.26856f, 0.48734f, 0.65972f, 0.78975f, 0.88224f, 0.94279f, 0.97777f, 0.99423f, 0.99942f, 1,
    0, 0.27649f, 0.50324f, 0.68189f, 0.81531f, 0.90772f, 0.96477f, 0.99359f, 1.00275f, 1.00181f, 1,
    0, 0.28623f, 0.52349f, 0.71124f, 0.85073f, 0.94503f, 0.9993f, 1.02091f, 1.01969f, 1.0079f, 1,
    0, 0.29479f, 0.54314f, 0.74218f, 0.89103f, 0.99094f, 1.04567f, 1.06171f, 1.0489f, 1.02123f, 1,
    0, 0.30096f, 0.56004f, 0.77212f, 0.93399f, 1.04458f, 1.10525f, 1.12022f, 1.09724f, 1.04906f, 1,
    0, 0.30477f, 0.57404f, 0.80089f, 0.97993f, 1.10753f, 1.18205f, 1.20407f, 1.17679f, 1.10642f, 1,
    0, 0.30704f, 0.58651f, 0.83036f, 1.03154f, 1.18417f, 1.28356f, 1.32609f, 1.30851f, 1.22458f, 1,
    0, 0.30915f, 0.6f, 0.86424f, 1.09408f, 1.28234f, 1.42234f, 1.50739f, 1.52901f, 1.46875f, 1,
    0, 0.31287f, 0.61803f, 0.90798f, 1.17557f, 1.41421f, 1.61803f, 1.78201f, 1.90211f, 1.97538f, 1,
};

const float coefficientTableB[121] = {
    2, 1.71821f, 1.49608f, 1.32611f, 1.20093f, 1.11331f, 1.05621f, 1.02277f, 1.00637f, 1.00072f, 1,
    1.91498f, 1.67581f, 1.48093f, 1.32643f, 1.20819f, 1.12193f, 1.06314f, 1.02696f, 1.00814f, 1.00107f, 1,
    1.70715f, 1.531f, 1.38353f, 1.26343f, 1.16909f, 1.0987f, 1.05009f, 1.02033f, 1.0055f, 1.00057f, 1,
    1.45825f, 1.34133f, 1.24241f, 1.16103f, 1.09683f, 1.04942f, 1.0181f, 1.0014f, 0.99642f, 0.99816f, 1,
    1.21543f, 1.14522f, 1.0866f, 1.03954f, 1.00412f, 0.9806f, 0.96907f, 0.96905f, 0.97842f, 0.99199f, 1,
    0.99227f, 0.95591f, 0.9278f, 0.90798f, 0.8968f, 0.89479f, 0.90257f, 0.92044f, 0.94731f, 0.9785f, 1,
    0.78587f, 0.77299f, 0.76648f, 0.76669f, 0.77413f, 0.78964f, 0.81432f, 0.84938f, 0.89542f, 0.95031f, 1,
    0.58928f, 0.59101f, 0.59814f, 0.61116f, 0.63087f, 0.65844f, 0.69558f, 0.74466f, 0.80887f, 0.89204f, 1,
    0.39527f, 0.40389f, 0.41692f, 0.43503f, 0.45924f, 0.49105f, 0.53275f, 0.588f, 0.6631f, 0.77138f, 1,
    0.1992f, 0.2072f, 0.21803f, 0.23231f, 0.25094f, 0.27533f, 0.30773f, 0.35206f, 0.41611f, 0.52063f, 1,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1,
};
// clang-format on

void frequencyToColumn(float note, int32_t& column, float& fraction, float scale)
{
    const auto frequency = static_cast<float>(440.0 * std::pow(2.0, double((note - 69.0f) * 0.083333336f)));
    // v counts tenths of the Nyquist frequency: note 117 is 7040 Hz, so at 48 kHz v is 2.93, which
    // gives column 2 and fraction 0.93.
    const float v = frequency * scale * 10.0f;
    // Clamped before the cast so that no frequency gives an undefined conversion.
    column = v < 10.0f ? static_cast<int32_t>(v > -1e9f ? v : -1e9f) : 10;
    // bilinear also reads the entry to the right, so 9 is the highest usable column; column 10
    // becomes 9 with full weight on that neighbour. A NaN frequency ends here too.
    if (column < 10) {
        fraction = v - static_cast<float>(column);
    } else {
        column = 9;
        fraction = 1.0f;
    }
}

void settingToRow(float setting, int32_t& rowOffset, float& fraction)
{
    const float v = setting * 10.0f;
    // NaN compares false and ends in row 0 like a negative setting.
    if (v >= 10.0f) {
        // 99 is the start of row 9. With column 9 the furthest entry read is 99 + 9 + 12 = 120,
        // the last of the table.
        rowOffset = 99;
        fraction = 1.0f;
        return;
    }
    if (!(v >= 0.0f)) {
        rowOffset = 0;
        fraction = 0.0f;
        return;
    }
    // A setting of 0.25 gives v = 2.5: row 2, offset 22, fraction 0.5.
    const auto row = static_cast<int32_t>(v);
    rowOffset = 11 * row;
    fraction = v - static_cast<float>(row);
}

namespace {

// b weighs the columns and d the rows, and the four weights add up to 1. With b = 0.5 and d = 0
// the result is the mean of table[i] and table[i + 1]. The index i must not exceed 108.
float bilinear(const float* table, int32_t i, float b, float d)
{
    return (1.0f - d) * (1.0f - b) * table[i] + (1.0f - d) * b * table[i + 1] + d * (1.0f - b) * table[i + 11] +
           d * b * table[i + 12];
}

} // namespace

void lookupCoefficientPair(int32_t column, float columnFraction, int32_t rowOffset, float rowFraction, float& first,
                           float& second)
{
    // The row offset already carries the factor 11, so a plain sum addresses the cell's first
    // corner.
    const int32_t i = column + rowOffset;
    first = bilinear(coefficientTableA, i, columnFraction, rowFraction);
    second = bilinear(coefficientTableB, i, columnFraction, rowFraction);
}

CoefficientPair designFromTable(float note, float q, float twoOverRate)
{
    int32_t column = 0;
    float columnFraction = 0.0f;
    int32_t rowOffset = 0;
    float rowFraction = 0.0f;
    frequencyToColumn(note, column, columnFraction, twoOverRate);
    settingToRow(q, rowOffset, rowFraction);
    CoefficientPair pair{};
    lookupCoefficientPair(column, columnFraction, rowOffset, rowFraction, pair.first, pair.second);
    return pair;
}

} // namespace OV::DSP

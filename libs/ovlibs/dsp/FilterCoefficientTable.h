#pragma once
// Coefficient pairs of a state-variable filter design looked up in two 11 x 11
// tables by setting (rows, steps of 0.1) and frequency (columns, steps of a
// tenth of the Nyquist frequency), interpolated bilinearly. Pure functions,
// any thread.

#include <cstdint>

namespace OV::DSP {

extern const float coefficientTableA[121];
extern const float coefficientTableB[121];

// note: MIDI pitch (fractional allowed); scale: 2 / sample rate. A frequency
// at or above Nyquist gives column 9 with fraction 1. A negative scale or
// note below the table gives a negative column: callers keep both positive.
void frequencyToColumn(float note, int32_t& column, float& fraction, float scale);

// A setting of 1 or more gives row 9 with fraction 1, below 0 row 0.
void settingToRow(float setting, int32_t& rowOffset, float& fraction);

void lookupCoefficientPair(int32_t column, float columnFraction, int32_t rowOffset, float rowFraction, float& first,
                           float& second);

struct CoefficientPair {
    float first;
    float second;
};

// The design at a note and q for the rate whose 2 / rate is twoOverRate.
CoefficientPair designFromTable(float note, float q, float twoOverRate);

} // namespace OV::DSP

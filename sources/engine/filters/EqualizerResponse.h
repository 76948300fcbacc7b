#pragma once
// Display response of chains of second-order sections, as the filter display
// draws it: magnitudes on the logarithmic grid from 21.53 Hz to just below
// 22050 Hz. Used by the parametric equalisers and by the graphic equaliser
// effect for its active sections. Any thread; no allocation.

#include <cstdint>

// y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2 (denominator 1 + a1 z^-1 + a2 z^-2).
struct BiquadSection {
    double b0 = 1.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
};

// Grid point k of count: 2^(4.4285 + 10 k / count) Hz.
double ResponseGridFrequency(int32_t k, int32_t count);

// values[0 .. count - 1] := 1, then times |H| of every section at the grid
// frequencies for the given sample rate. The magnitude is scaled against
// overflow; an infinite part gives an infinite magnitude. Returns the number
// of sections evaluated.
int32_t SectionMagnitudeResponse(const BiquadSection* sections, int32_t sectionCount, double sampleRate,
                                 double* values, int32_t count);

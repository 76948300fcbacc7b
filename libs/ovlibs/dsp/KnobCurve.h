#pragma once
// A console parameter record of the start-up tables: a range, its scale and
// the knob's measured curve. The records are built once when the library
// loads and only read afterwards; whoever converts keeps its own position.

#include "dsp/SplineCurve.h"

#include <array>
#include <cstdint>

namespace OV::DSP::CSL {

// The knot positions every console curve is measured at.
inline constexpr const std::array<double, 11>& knobCurveKnots = kCurveKnots;

struct KnobCurve {
    double minimum = 0.0;
    double maximum = 1.0;
    bool logScale = false;
    bool hasCurve = false;
    SplineCurve<11> curve{};

    // A record without a curve.
    static KnobCurve range(double minimum, double maximum, bool logScale);
    // A record with the curve through the values at the knots.
    static KnobCurve measured(double minimum, double maximum, bool logScale, const std::array<double, 11>& values);

    // The knob position 0..1 of a value; exactly 0 gives 0 on a logarithmic
    // scale, and so do values at or below 0 and NaN.
    float positionOf(double value) const;
    double valueAt(double position) const;
};

} // namespace OV::DSP::CSL

#pragma once
// A console core's parameter: a normalised knob value and the physical value
// it stands for, through a linear or logarithmic range or a measured curve.

#include "dsp/SplineCurve.h"

#include <array>

namespace OV::DSP::CSL {

struct CurveParameter {
    double value = 0.5;
    double minimum = 0.0;
    double maximum = 1.0;
    bool logarithmic = false;
    SplineCurve<11> curve{};
    bool useCurve = false;

    void setValue(double v) { value = v; }
    // Curve through the measured values at the shared knots; switches the
    // physical value over to it.
    void setCurve(const std::array<double, 11>& values);
    void setRange(double low, double high, bool isLogarithmic);

    double mappedValue() const;
    // What the cores report for display, also where processing uses the curve.
    double rangeValue() const;
};

} // namespace OV::DSP::CSL

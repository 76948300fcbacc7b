/*
 * Turns a knob value into a physical one, by its range or by the measured curve once setCurve has
 * run; setRange does not switch the curve off.
 */
#include "dsp/CurveParameter.h"

#include <cmath>

namespace OV::DSP::CSL {

void CurveParameter::setCurve(const std::array<double, 11>& values)
{
    curve.build(kCurveKnots, values);
    useCurve = true;
}

void CurveParameter::setRange(double low, double high, bool isLogarithmic)
{
    minimum = low;
    maximum = high;
    logarithmic = isLogarithmic;
}

double CurveParameter::mappedValue() const
{
    if (!useCurve)
        return rangeValue();
    return curve.evaluateClamped(value);
}

double CurveParameter::rangeValue() const
{
    if (!logarithmic)
        return minimum + (maximum - minimum) * value;
    // Interpolates exponents, so equal knob steps give equal ratios: 20 to 20000 at 0.5 gives
    // about 632.
    const double low = std::log10(minimum);
    return std::pow(10.0, low + (std::log10(maximum) - low) * value);
}

} // namespace OV::DSP::CSL

#include "dsp/KnobCurve.h"

#include <algorithm>
#include <cmath>

namespace OV::DSP::CSL {

KnobCurve KnobCurve::range(double minimum, double maximum, bool logScale)
{
    KnobCurve record;
    record.minimum = minimum;
    record.maximum = maximum;
    record.logScale = logScale;
    return record;
}

KnobCurve KnobCurve::measured(double minimum, double maximum, bool logScale, const std::array<double, 11>& values)
{
    KnobCurve record = range(minimum, maximum, logScale);
    // The start-up records leave their first knot flat and end natural.
    record.curve.build(knobCurveKnots, values, true);
    record.hasCurve = true;
    return record;
}

float KnobCurve::positionOf(double value) const
{
    double position = 0.0;
    if (logScale) {
        // A logarithm of 0 or less has no position: the bottom of the scale.
        if (!(value > 0.0))
            return 0.0f;
        const double low = std::log10(minimum);
        position = (std::log10(value) - low) / (std::log10(maximum) - low);
    } else {
        position = (value - minimum) / (maximum - minimum);
    }
    if (!(position >= 0.0))
        return 0.0f;
    return static_cast<float>(std::min(position, 1.0));
}

double KnobCurve::valueAt(double position) const
{
    if (!logScale)
        return minimum + (maximum - minimum) * position;
    const double low = std::log10(minimum);
    return std::pow(10.0, low + (std::log10(maximum) - low) * position);
}

} // namespace OV::DSP::CSL

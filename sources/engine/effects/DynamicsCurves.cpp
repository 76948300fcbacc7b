/*
 * Converts between decibels and gain by splitting numbers into a power of two and a remainder, and
 * designs the smoothing biquad from series for sine and cosine.
 */
#include "engine/effects/DynamicsCurves.h"

#include <cmath>

namespace dynamics_curves {

float DecibelsToGain(float decibels)
{
    // NaN fails the comparison below as well and gives gain 0.
    const float doublings = decibels * 0.166096f;
    // Beyond +-120 doublings the float over- or underflows anyway.
    if (!(doublings > -120.0f))
        return 0.0f;
    const float clamped = doublings < 120.0f ? doublings : 120.0f;
    // Rounding to nearest keeps f within -0.5..0.5, where the quadratic fits: -3 dB gives n = 0, f
    // = -0.498 and a gain near 0.709.
    const float n = std::nearbyint(clamped);
    const float f = clamped - n;
    return std::ldexp((0.248f * f + 0.708f) * f + 1.0f, static_cast<int>(n));
}

float GainToDecibels(float gain)
{
    const float x = gain >= 1e-12f ? gain : 1e-12f;
    int exponent = 0;
    // frexp gives 0.5 <= f < 1; the meter's mantissa is 2 f.
    const float f = std::frexp(x, &exponent);
    return 6.02053f * (static_cast<float>(exponent - 1) + 2.0f * f - 1.0f);
}

SmoothingLowPass DesignSmoothingLowPass(double w)
{
    const double w2 = w * w;
    const double s =
        0.91 * w * (1.0 + w2 * (-0.166667 + w2 * (0.00833333 + w2 * (-1.98409e-4 + w2 * (2.7526e-6 + w2 * -2.39e-8)))));
    const double c = 1.0 + w2 * (-0.499923 + w2 * (0.0416666 + w2 * (-0.00138884 + w2 * (2.47609e-5 + w2 * -2.605e-7))));
    const double r = 1.0 / (1.0 + s);
    SmoothingLowPass filter;
    // The feedback terms carry their sign already, so the recursion adds them.
    filter.a1 = 2.0 * c * r;
    filter.a2 = -(1.0 - s) * r;
    filter.b1 = (1.0 - c) * r;
    filter.b0 = (1.0 - c) * 0.5 * r;
    filter.b2 = filter.b0;
    return filter;
}

} // namespace dynamics_curves

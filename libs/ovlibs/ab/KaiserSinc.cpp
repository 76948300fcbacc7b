/*
 * Computes one filter tap as a sinc times a ratio of two Bessel values, the tabulation choosing
 * which steps round to single precision.
 */
#include "ab/KaiserSinc.h"

#include <cmath>
#include <numbers>

namespace OV::AB {

namespace {

// The modified Bessel function of order 0 by the polynomial approximations
// of Abramowitz and Stegun 9.8.1 (x below 3.75) and 9.8.2 (above); x >= 0.
double besselI0(double x, bool singleExponential)
{
    if (x < 3.75) {
        const double t = (x / 3.75) * (x / 3.75);
        return 1.0 +
               t * (3.5156229 + t * (3.0899424 + t * (1.2067492 + t * (0.2659732 + t * (0.0360768 + t * 0.0045813)))));
    }
    const double t = 3.75 / x;
    const double polynomial =
        0.39894228 +
        t * (0.01328592 +
             t * (0.00225319 +
                  t * (-0.00157565 +
                       t * (0.00916281 + t * (-0.02057706 + t * (0.02635537 + t * (-0.01647633 + t * 0.00392377)))))));
    const double scale = singleExponential
                             ? static_cast<double>(std::exp(static_cast<float>(x)) / std::sqrt(static_cast<float>(x)))
                             : std::exp(x) / std::sqrt(x);
    return scale * polynomial;
}

} // namespace

float kaiserSinc(float x, float n, float beta, KaiserTabulation tabulation)
{
    // Returns before sin(px) / px would become 0 / 0.
    if (x == 0.0f)
        return 1.0f;
    const bool oversampler = tabulation == KaiserTabulation::kOversampler;
    // The float expression rounds before it is widened, so the two branches can differ in the last
    // bits.
    const double r = oversampler ? static_cast<double>(2.0f * x / n)
                                 : 2.0 * static_cast<double>(x) / static_cast<double>(n);
    // At r = 1 or beyond the tap is 0, which also keeps the square root below from a negative
    // argument: n = 32 and x = 16 give r = 1.
    if (r * r >= 1.0)
        return 0.0f;
    const double px = (oversampler ? 3.14159265358979 : std::numbers::pi) * static_cast<double>(x);
    // The window's numerator keeps the double exponential in both modes; only the normaliser below
    // may use the single one.
    const double window = besselI0(static_cast<double>(beta) * std::sqrt(1.0 - r * r), false);
    return static_cast<float>(std::sin(px) / px * window / besselI0(static_cast<double>(beta), oversampler));
}

} // namespace OV::AB

/*
 * Expands the substituted polynomials by hand and divides them by the new leading feedback term;
 * the float and double entry points share one template.
 */
#include "engine/filters/AllpassWarp.h"

namespace {

template <class T>
void warp(double b0, double b1, double b2, double a1, double a2, T (&out)[5], double alpha)
{
    const double alpha2 = alpha * alpha;
    // The divisor is the substituted denominator's z^0 term. At alpha = 0 it is 1 and the
    // coefficients only change order.
    const double inverse = 1.0 / (1.0 + a1 * alpha - a2 * alpha2);
    const double numerators[5] = {
        b1 * (1.0 + alpha2) - 2.0 * alpha * (b0 + b2),
        b0 * alpha2 - b1 * alpha + b2,
        a1 * (1.0 + alpha2) + 2.0 * alpha * (1.0 - a2),
        a2 - a1 * alpha - alpha2,
        b0 - b1 * alpha + b2 * alpha2,
    };
    for (int i = 0; i < 5; ++i)
        out[i] = static_cast<T>(static_cast<double>(static_cast<T>(numerators[i])) * inverse);
}

} // namespace

void AllpassWarpBiquad(double b0, double b1, double b2, double a1, double a2, float (&out)[5], double alpha)
{
    warp(b0, b1, b2, a1, a2, out, alpha);
}

void AllpassWarpBiquadDouble(double b0, double b1, double b2, double a1, double a2, double (&out)[5], double alpha)
{
    warp(b0, b1, b2, a1, a2, out, alpha);
}

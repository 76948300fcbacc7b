/*
 * Tabulates one side of a symmetric windowed sinc, with the window's Bessel terms summed on the
 * spot; the caller's array needs count + 1 slots.
 */
#include "dsp/KaiserSinc.h"

#include <algorithm>
#include <cmath>

namespace OV::DSP {

double besselI0(double x)
{
    const double q = x * x / 4.0;
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; k < 1000; ++k) {
        term *= q / (double(k) * double(k));
        sum += term;
        if (term < 1e-21)
            break;
    }
    return sum;
}

void fillKaiserSinc(double* values, int32_t count, int32_t oversampling, double cutoff, double beta)
{
    const double pi = 3.14159265358979323846;
    const double norm = besselI0(beta);
    // The limit of sin(cutoff x) / x at zero, set apart because the loop's formula would divide 0
    // by 0 there.
    values[0] = cutoff;
    for (int32_t k = 1; k <= count; ++k) {
        const double x = pi * double(k) / double(oversampling);
        const double r = double(k) / double(count);
        values[k] = std::sin(cutoff * x) / x * besselI0(beta * std::sqrt(std::max(0.0, 1.0 - r * r))) / norm;
    }
}

} // namespace OV::DSP

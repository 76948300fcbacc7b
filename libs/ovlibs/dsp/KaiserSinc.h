#pragma once
// The Kaiser-windowed sinc every band-limited interpolator here is built from,
// so that the resamplers' and the wavetable's tables share one formula.

#include <cstdint>

namespace OV::DSP {

// The modified Bessel function of order 0, its power series summed until a
// term below 1e-21 has been added.
double besselI0(double x);

// values[k] for k = 0 .. count: sin(cutoff x) / x at x = pi k / oversampling
// (values[0] = cutoff), under a Kaiser window of `beta` that ends at step
// count. Computed in double.
void fillKaiserSinc(double* values, int32_t count, int32_t oversampling, double cutoff, double beta);

} // namespace OV::DSP

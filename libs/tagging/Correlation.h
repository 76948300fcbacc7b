#pragma once
// Centred convolution and cross-correlation of float vectors.

#include "tagging/AlignedVector.h"

namespace ov::dsp {

// The full convolution cut to the signal's length, starting at kernel length / 2:
// out[m] = sum_j signal[j] kernel[m + K/2 - j]; the edges see zeros.
aligned_vector convolve_same(const aligned_vector& signal, const aligned_vector& kernel);

// 2 max(|x|, |y|) - 1 values, lag zero at the middle: r[Lm - 1 + n] = sum_j
// x[j + n] y[j]. Empty when either input is. Summed directly up to 128
// elements, through the FFT above. `unbiased` divides every entry by its
// number of overlapping terms.
aligned_vector correlate(const aligned_vector& x, const aligned_vector& y, bool unbiased);

} // namespace ov::dsp

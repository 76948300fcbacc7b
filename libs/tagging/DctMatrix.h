#pragma once
// The DCT-II from N inputs to n coefficients as a dense column-major matrix,
// orthonormal when asked.

#include "tagging/AlignedVector.h"

#include <cstddef>

namespace ov::dsp {

class dct_matrix {
public:
    dct_matrix(size_t inputs, size_t coefficients, bool orthonormal);

    // n coefficients of the N values of `x`; zeros as many as `x` holds when it
    // is not N long.
    aligned_vector apply(const float* x, size_t count) const;
    aligned_vector apply(const aligned_vector& x) const { return apply(x.data(), x.size()); }

private:
    size_t inputs_;
    size_t coefficients_;
    aligned_vector matrix_;
};

} // namespace ov::dsp

/*
 * Fills a cosine table once in the constructor, then turns each apply into one matrix-vector
 * product with it. The table is stored one column per input, so neighbouring columns lie as far
 * apart as there are coefficients.
 */
#include "tagging/DctMatrix.h"

#include "dsp/MatrixVectorProduct.h"

#include <cmath>
#include <cstdint>

namespace ov::dsp {

dct_matrix::dct_matrix(size_t inputs, size_t coefficients, bool orthonormal)
    : inputs_(inputs)
    , coefficients_(coefficients)
    , matrix_(inputs * coefficients)
{
    const float pi = 3.1415927f;
    for (size_t j = 0; j < inputs; ++j) {
        for (size_t i = 0; i < coefficients; ++i) {
            float v = std::cos(pi / float(inputs) * (float(j) + 0.5f) * float(i));
            // Over the inputs, the squares of row 0 sum to N and those of rows 1 to N - 1 to N /
            // 2; these factors bring such rows to unit length.
            if (orthonormal)
                v *= std::sqrt((i == 0 ? 1.0f : 2.0f) / float(inputs));
            matrix_[i + coefficients * j] = v;
        }
    }
}

aligned_vector dct_matrix::apply(const float* x, size_t count) const
{
    if (count != inputs_)
        return aligned_vector(count, 0.0f);
    aligned_vector out(coefficients_, 0.0f);
    // The library's one dense product, which the reverb's network runs too.
    const auto rows = static_cast<std::int32_t>(coefficients_);
    OV::DSP::matrixVectorMultiplyAdd(rows, static_cast<std::int32_t>(inputs_), matrix_.data(), rows,
                                     OV::DSP::StridedVector{x, 1}, out.data(), 1, 1.0f);
    return out;
}

} // namespace ov::dsp

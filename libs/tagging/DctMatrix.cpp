#include "tagging/DctMatrix.h"

#include <cmath>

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
    for (size_t j = 0; j < inputs_; ++j)
        for (size_t i = 0; i < coefficients_; ++i)
            out[i] += matrix_[i + coefficients_ * j] * x[j];
    return out;
}

} // namespace ov::dsp

#pragma once
// Element-wise and reducing operations on float arrays; `out` may be an input.

#include <cstddef>

namespace ov::dsp::vec {

void add(const float* a, const float* b, float* out, size_t n);
// out = minuend - subtrahend, with the subtrahend first: the feature vectors
// the models were trained on are built with this operand order.
void sub(const float* subtrahend, const float* minuend, float* out, size_t n);
void mul(const float* a, const float* b, float* out, size_t n);
void magnitude(const float* re, const float* im, float* out, size_t n);
void add_scalar(const float* a, float s, float* out, size_t n);
void sub_scalar(const float* a, float s, float* out, size_t n);
void mul_scalar(const float* a, float s, float* out, size_t n);
// Four partial sums added at the end, as the vector form adds them.
float sum(const float* a, size_t n);
// NaN for no elements.
float mean(const float* a, size_t n);

} // namespace ov::dsp::vec

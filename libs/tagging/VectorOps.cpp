/*
 * Plain loops over float arrays that the feature code shares. Each output element depends on the
 * inputs at its own index alone, which is why out may be one of the inputs. Lengths are the
 * caller's duty.
 */
#include "tagging/VectorOps.h"

#include <cmath>

namespace ov::dsp::vec {

void add(const float* a, const float* b, float* out, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        out[i] = a[i] + b[i];
}

void sub(const float* subtrahend, const float* minuend, float* out, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        out[i] = minuend[i] - subtrahend[i];
}

void mul(const float* a, const float* b, float* out, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        out[i] = a[i] * b[i];
}

// Length of each complex value: 3 and 4 give 5. The squares are formed in float, so very large
// parts overflow to infinity.
void magnitude(const float* re, const float* im, float* out, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        out[i] = std::sqrt(re[i] * re[i] + im[i] * im[i]);
}

void add_scalar(const float* a, float s, float* out, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        out[i] = a[i] + s;
}

void sub_scalar(const float* a, float s, float* out, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        out[i] = a[i] - s;
}

void mul_scalar(const float* a, float s, float* out, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        out[i] = a[i] * s;
}

// Float addition depends on its order, so changing the grouping can change the last bits of a
// feature. For six values, the first four go to one lane each and the last two are added to the
// combined total.
float sum(const float* a, size_t n)
{
    float partial[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    size_t i = 0;
    for (; i + 4 <= n; i += 4)
        for (size_t lane = 0; lane < 4; ++lane)
            partial[lane] += a[i + lane];
    float total = (partial[0] + partial[1]) + (partial[2] + partial[3]);
    for (; i < n; ++i)
        total += a[i];
    return total;
}

float mean(const float* a, size_t n)
{
    return sum(a, n) / float(n);
}

} // namespace ov::dsp::vec

#pragma once
// Window generators map x in [-1, 1] to a weight; `fill` samples one over N points.

#include "tagging/AlignedVector.h"

#include <cmath>
#include <cstddef>

namespace ov::dsp::window {

struct hann_gen {
    float operator()(float x) const { return 0.5f + 0.5f * std::cos(3.1415927f * x); }
};

// w[i] = generator(i * s - 1), s = 2 / (N - 1), and 2 for one point.
template <class Generator>
aligned_vector fill(Generator generator, size_t count)
{
    aligned_vector w(count);
    const float step = count == 1 ? 2.0f : 2.0f / float(count - 1);
    for (size_t i = 0; i < count; ++i)
        w[i] = generator(float(i) * step - 1.0f);
    return w;
}

} // namespace ov::dsp::window

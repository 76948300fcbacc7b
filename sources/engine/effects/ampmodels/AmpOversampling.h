#pragma once
// The 4x resampling weights every amp and pedal model shares: a Catmull-Rom
// cubic that makes four sub-samples of each input sample from the input
// history, and the same kernel stretched four times (16 taps) that brings
// the shaped sub-samples back to the sample rate. Computed once when a model
// prepares (editing thread); read-only in the render.

#include <array>

namespace OV::DSP {

struct AmpOversampling {
    using Quad = std::array<float, 4>;

    // up[v][i]: weight of history element i (0 newest) in sub-sample v, where
    // sub-samples 3, 2, 1, 0 are in time order.
    std::array<Quad, 4> up{};
    // down[k][i]: weight of sub-sample i of the k-th newest shaped group.
    std::array<Quad, 4> down{};

    // `inputGain` scales the upsampling weights for models that fold a gain in.
    static AmpOversampling Design(float inputGain);

    // The cubic's weight of the point `index` (-2 newest .. 1 oldest) at t in [0, 1];
    // 0 for any other index.
    static double KernelWeight(int index, double t);
};

} // namespace OV::DSP

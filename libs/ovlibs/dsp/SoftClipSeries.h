#pragma once
// A soft clipper from a four-term sine series: g(x) = x + sum a[k] sin(w[k] x)
// on -1..1 with w[k] = (k + 1) pi, +1 above and -1 below. The a[k] make the
// odd derivatives at +-1 vanish (the even ones vanish because sin(w[k]) = 0),
// so g meets the clipped parts smoothly. The record also holds what the
// antiderivative F needs for anti-aliased shaping: F(0) = 0, continuous at +-1.

#include <array>

namespace OV::DSP {

struct SoftClipSeries {
    std::array<float, 4> a{};
    // a[k] / w[k].
    std::array<float, 4> b{};
    std::array<float, 4> w{};
    // 1 / g'(0).
    float normaliser = 0.0f;
    // F(1) - 1: F above 1 is x plus this.
    float upperOffset = 0.0f;
    float antiderivativeAtZero = 0.0f;

    float curve(float x) const;
    float antiderivative(float x) const;
};

void setUpSoftClipSeries(SoftClipSeries& series);

} // namespace OV::DSP

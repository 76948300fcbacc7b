#pragma once
// The four-term sine shaper of the echo lines' colour stages: f(u) = u +
// sum a_k sin(k pi u) inside -1..1 and +-1 beyond, flat at the ends up to the
// seventh derivative, and its anti-aliased form through the antiderivative.

#include <array>

namespace OV::DSP {

class AntiderivativeShaper {
public:
    // The slope of the curve at 0 is 128/35: this gain makes the small-signal
    // slope 1, so the output reaches 1 at an input of 128/35.
    static constexpr float kInputGain = 35.0f / 128.0f;

    AntiderivativeShaper();

    // The curve on u without the input gain.
    float curve(float u) const;
    // Its antiderivative, 0 at 0.
    float antiderivative(float u) const;
    float plain(float x) const { return curve(x * kInputGain); }
    // Differences of the antiderivative between successive inputs.
    float antialiased(float x);
    void clear();

    const std::array<float, 4>& weights() const { return weights_; }

private:
    std::array<float, 4> weights_{};
    float offset_ = 0.0f;
    float edge_ = 0.0f;
    float previousInput_ = 0.0f;
    float previousIntegral_ = 0.0f;
};

} // namespace OV::DSP

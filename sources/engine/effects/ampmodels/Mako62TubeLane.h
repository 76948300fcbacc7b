#pragma once
// One tube stage's input network with its grid-conduction breakpoint, as
// the Mako62 runs it at the oversampled rate: a first- or second-order
// network from an analog prototype (denominator D, numerator N, grid branch
// M, conductance G, breakpoint V) discretised by the bilinear transform.
// Designed on the configuring thread; `run` is the render's.

#include <array>

namespace OV::DSP::MAKO62 {

struct TubePrototype {
    std::array<double, 3> d{};  // powers of s
    std::array<double, 3> n{};
    std::array<double, 3> m{};
    double g = 1.0;
    double v = 0.0;
    bool secondOrder = false;
};

struct TubeLane {
    float inputGain = 0.0f, forward1 = 0.0f, negFeedback1 = 0.0f, gridFeed1 = 0.0f;
    float forward2 = 0.0f, negFeedback2 = 0.0f, gridFeed2 = 0.0f;
    float threshold = 0.0f, lowSlope = 1.0f, gridSlope = 0.0f, highSlope = 0.0f, highOffset = 0.0f,
          gridOffset = 0.0f;

    // k = 2 * oversampled rate. `Real` is the arithmetic the design runs in
    // (float, or double where float loses the second-order terms).
    template <class Real>
    static TubeLane Design(const TubePrototype& p, Real k);

    // The lane's output for input x; s1 and s2 are the channel's states.
    float run(float x, float& s1, float& s2) const
    {
        const float u = inputGain * x + s1;
        float v = u * lowSlope;
        float w = 0.0f;
        if (u > threshold) {
            v = u * highSlope + highOffset;
            w = u * gridSlope + gridOffset;
        }
        s1 = forward1 * x + negFeedback1 * v + gridFeed1 * w + s2;
        s2 = forward2 * x + negFeedback2 * v + gridFeed2 * w;
        return v;
    }

    // A first-order lane: no second state.
    float run(float x, float& s1) const
    {
        float s2 = 0.0f;
        return run(x, s1, s2);
    }
};

} // namespace OV::DSP::MAKO62

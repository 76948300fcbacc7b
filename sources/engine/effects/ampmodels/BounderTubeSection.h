#pragma once
// Four grid networks of the Bounder side by side: each a bilinear-transformed
// coupling network (up to second order) whose grid node is clamped by a
// two-segment diode above its breakpoint, so a driven grid draws current.
// Designed on the configuring thread from an analog prototype; the render
// runs all four lanes per oversampled sample.

#include <array>

namespace OV::DSP::BOUNDER {

class TubeSection {
public:
    using Quad = std::array<float, 4>;
    // p0 + p1 s + p2 s^2.
    using Polynomial = std::array<double, 3>;

    struct Prototype {
        Polynomial denominator{};
        Polynomial numerator{};
        Polynomial grid{};
        double conductance = 1.0;
        double breakpoint = 0.0;
        bool secondOrder = false;
    };

    // The three z-domain terms of p(s) under s = K (1 - 1/z) / (1 + 1/z).
    static Polynomial Bilinear(const Polynomial& p, double k, bool secondOrder);

    void Design(int lane, const Prototype& prototype, double k);
    // From terms already transformed (the PreAmp pot's lane is rebuilt so).
    void DesignTransformed(int lane, const Polynomial& d, const Polynomial& n, const Polynomial& m, double conductance,
        double breakpoint);

    // Lane `k` for input x with its two states; returns the grid node.
    float Run(int k, float x, float& s1, float& s2) const
    {
        const float u = inputGain[k] * x + s1;
        float v = u * lowSlope[k];
        float w = 0.0f;
        if (u > threshold[k]) {
            v = u * highSlope[k] + highOffset[k];
            w = u * gridSlope[k] + gridOffset[k];
        }
        s1 = forward1[k] * x - feedback1[k] * v + gridFeed1[k] * w + s2;
        s2 = forward2[k] * x - feedback2[k] * v + gridFeed2[k] * w;
        return v;
    }

    Quad inputGain{}, forward1{}, forward2{};
    Quad feedback1{}, feedback2{};
    Quad gridFeed1{}, gridFeed2{};
    Quad threshold{}, lowSlope{}, highSlope{}, highOffset{}, gridSlope{}, gridOffset{};
};

} // namespace OV::DSP::BOUNDER

/*
 * Turns an analog prototype into the coefficients of TubeLane::run, solving the grid clamp in
 * advance so that a sample needs one comparison and no division. The transformed terms stay
 * unnormalised; a0 enters through the threshold, slopes and offsets.
 */
#include "engine/effects/ampmodels/Mako62TubeLane.h"

namespace OV::DSP::MAKO62 {

template <class Real>
TubeLane TubeLane::Design(const TubePrototype& p, Real k)
{
    // Second order: (p0 + p1 K + p2 K^2, 2 p0 - 2 p2 K^2, p0 - p1 K + p2 K^2);
    // first order: (p0 + p1 K, p0 - p1 K, 0).
    const auto bilinear = [k, &p](const std::array<double, 3>& c) {
        const Real p0 = Real(c[0]), p1 = Real(c[1]), p2 = Real(c[2]);
        // The zero third term clears forward2, negFeedback2 and gridFeed2, so the one-state run
        // suffices.
        if (!p.secondOrder)
            return std::array<Real, 3>{p0 + p1 * k, p0 - p1 * k, Real(0)};
        const Real k2 = k * k;
        return std::array<Real, 3>{p0 + p1 * k + p2 * k2, Real(2) * p0 - Real(2) * p2 * k2, p0 - p1 * k + p2 * k2};
    };
    const auto d = bilinear(p.d);
    const auto n = bilinear(p.n);
    const auto m = bilinear(p.m);
    const Real g = Real(p.g), v = Real(p.v);
    const Real a0 = d[0];
    // Past the breakpoint a0 v = u + m0 w with w = (v - V) / g, so v = (g u - m0 V) / den and w =
    // (u - a0 V) / den. At u = a0 V these give V and 0, so the segments join.
    const Real den = g * a0 - m[0];
    TubeLane lane;
    lane.inputGain = float(n[0]);
    lane.forward1 = float(n[1]);
    lane.forward2 = float(n[2]);
    lane.negFeedback1 = float(-d[1]);
    lane.negFeedback2 = float(-d[2]);
    lane.gridFeed1 = float(m[1]);
    lane.gridFeed2 = float(m[2]);
    lane.threshold = float(a0 * v);
    lane.lowSlope = float(Real(1) / a0);
    lane.gridSlope = float(Real(1) / den);
    lane.highSlope = float(g / den);
    lane.highOffset = float(-m[0] * v / den);
    lane.gridOffset = float(-a0 * v / den);
    return lane;
}

// The template body is in this source file, so other units can link only against these
// instantiations.
template TubeLane TubeLane::Design<float>(const TubePrototype&, float);
template TubeLane TubeLane::Design<double>(const TubePrototype&, double);

} // namespace OV::DSP::MAKO62

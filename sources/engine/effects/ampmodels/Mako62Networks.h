#pragma once
// The Mako62's four passive networks (lead gain network, tone stack, output
// feedback and the fixed post network) as analog prototypes taken to the
// oversampled rate by the bilinear transform. Everything here is double
// precision: the networks reach -28 dB and below at their corners, where a
// float recursion of fourth order drifts audibly.
//
// Designs are straight-line arithmetic (no allocation), so the render may
// run one per control period.

#include <array>

namespace OV::DSP::MAKO62 {

// y[n] = b0 x[n] + ... + b4 x[n-4] + a1 y[n-1] + ... + a4 y[n-4], the
// denominator already normalised and negated; third-order networks leave
// b4 and a4 zero.
struct NetworkCoefficients {
    std::array<double, 5> b{};
    std::array<double, 5> a{};  // a[0] unused
};

struct NetworkState {
    std::array<double, 4> x{};
    std::array<double, 4> y{};

    double run(const NetworkCoefficients& c, double in)
    {
        const double out = c.b[0] * in + c.b[1] * x[0] + c.b[2] * x[1] + c.b[3] * x[2] + c.b[4] * x[3]
                           + c.a[1] * y[0] + c.a[2] * y[1] + c.a[3] * y[2] + c.a[4] * y[3];
        x = {in, x[0], x[1], x[2]};
        y = {out, y[0], y[1], y[2]};
        return out;
    }

    // Histories that decayed below hearing are set to zero.
    void flushTiny()
    {
        for (double* v : {x.data(), y.data()})
            for (int i = 0; i < 4; ++i)
                if (!(v[i] * v[i] >= 1.0e-40))
                    v[i] = 0.0;
    }
};

// Coefficients of an analog prototype N(s)/D(s) (index = power of s, up to
// `order`) at bilinear constant k = 2 * rate, without prewarping.
NetworkCoefficients Bilinear(const std::array<double, 5>& n, const std::array<double, 5>& d, int order, double k);

// Knob inputs are the tapered values (lead, bass, post gain, reso,
// presence) and the raw mid and treble, all 0..1; `rate` the oversampled rate.
NetworkCoefficients DesignLeadNetwork(double lead, double rate);
NetworkCoefficients DesignToneStack(double bass, double postGain, double mid, double treble, double rate);
NetworkCoefficients DesignFeedbackNetwork(double reso, double presence, double rate);
NetworkCoefficients DesignPostNetwork(double rate);

// |H| of a designed network at `hertz` for the oversampled rate `rate`.
double NetworkMagnitude(const NetworkCoefficients& c, double hertz, double rate);

} // namespace OV::DSP::MAKO62

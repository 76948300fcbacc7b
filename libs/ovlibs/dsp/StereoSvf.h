#pragma once
// The trapezoidal state-variable filter of the modulated-delay cores: one
// stereo pair in double precision, tuned by the tangent's series so that a
// design per sample stays cheap.

#include "dsp/StereoFrame.h"

#include <cmath>

namespace ov::fxweave::dsp {

// tan(x) by x + x^3/3 + 2x^5/15: exact enough below the upper audio band,
// where the cores only use it for broad shelves and voice filters.
inline double tangentSeries(double x)
{
    const double x2 = x * x;
    return x + x * x2 / 3.0 + 2.0 * x * x2 * x2 / 15.0;
}

struct StereoSvf {
    struct Outputs {
        StereoFrame low;
        StereoFrame band;
        StereoFrame high;
    };

    // g the integrator gain, k the damping (sqrt 2 for Butterworth).
    void tune(double newG, double newK)
    {
        g = newG;
        k = newK;
        a1 = 1.0 / (1.0 + g * (g + k));
    }
    void clear() { ic1 = ic2 = StereoFrame{}; }

    Outputs process(StereoFrame x)
    {
        Outputs out;
        step(x.left, ic1.left, ic2.left, out.low.left, out.band.left, out.high.left);
        step(x.right, ic1.right, ic2.right, out.low.right, out.band.right, out.high.right);
        return out;
    }

    double g = 0.0;
    double k = 1.4142135623730951;
    double a1 = 1.0;
    StereoFrame ic1;
    StereoFrame ic2;

private:
    void step(double x, double& s1, double& s2, double& low, double& band, double& high) const
    {
        const double a2 = g * a1;
        const double a3 = g * a2;
        const double v3 = x - s2;
        band = a1 * s1 + a2 * v3;
        low = s2 + a2 * s1 + a3 * v3;
        s1 = 2.0 * band - s1;
        s2 = 2.0 * low - s2;
        high = x - k * band - low;
    }
};

// A low shelf of linear gain c at corner Hz: the filter's low-pass and
// band-pass added to the input with the terms c - 1 and sqrt 2 (sqrt c - 1).
struct StereoLowShelf {
    void design(double corner, double gain, double rate)
    {
        const double root = std::sqrt(gain);
        filter.tune(tangentSeries(3.141592653589793 * corner / rate / root), 1.4142135623730951);
        lowTerm = gain - 1.0;
        bandTerm = 1.4142135623730951 * (root - 1.0);
    }
    StereoFrame process(StereoFrame x)
    {
        const StereoSvf::Outputs o = filter.process(x);
        return {x.left + lowTerm * o.low.left + bandTerm * o.band.left,
                x.right + lowTerm * o.low.right + bandTerm * o.band.right};
    }

    StereoSvf filter;
    double lowTerm = 0.0;
    double bandTerm = 0.0;
};

} // namespace ov::fxweave::dsp

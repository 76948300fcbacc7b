/*
 * Both entry points run one template that places a pole pair, reshapes it for ripple and maps it
 * to the z-plane; only the final casts depend on the record's type.
 */
#include "engine/filters/LowpassSectionDesign.h"

#include <cmath>
#include <numbers>

namespace {

template <class T>
void DesignSectionIn(int32_t p, int32_t poles, double ripple, BBiquadPrototype<T>& out)
{
    const double pi = std::numbers::pi;
    // With 4 poles, p = 0 gives pi/8 and p = 1 gives 3 pi/8, the pair nearer the imaginary axis
    // and so more resonant.
    const double theta = pi / (2.0 * poles) + p * pi / poles;
    double rp = -std::cos(theta);
    double ip = std::sin(theta);
    if (ripple > 0.0001) {
        // The circle of poles becomes an ellipse.
        const double ratio = 100.0 / (100.0 - ripple);
        const double es = 1.0 / std::sqrt(ratio * ratio - 1.0);
        const double vx = std::log(es + std::sqrt(es * es + 1.0)) / poles;
        // The root needs es >= 1, which holds for ripples up to about 29.2 percent.
        const double kx = std::cosh(std::log(es + std::sqrt(es * es - 1.0)) / poles);
        rp = rp * std::sinh(vx) / kx;
        ip = ip * std::cosh(vx) / kx;
    }
    // Bilinear transform at 1 radian per sample: T = 2 tan(1/2).
    const double t = 2.0 * std::tan(0.5);
    const double t2 = t * t;
    const double m = rp * rp + ip * ip;
    const double d = 4.0 - 4.0 * rp * t + m * t2;
    out.X0 = static_cast<T>(t2 / d);
    out.X1 = static_cast<T>(2.0 * t2 / d);
    out.X2 = static_cast<T>(t2 / d);
    // Feedback is signed for adding: the denominator is 1 - Y1 z^-1 - Y2 z^-2. Gain at DC is 1/m,
    // which is 1 for Butterworth poles.
    out.Y1 = static_cast<T>((8.0 - 2.0 * m * t2) / d);
    out.Y2 = static_cast<T>((-4.0 - 4.0 * rp * t - m * t2) / d);
}

} // namespace

void DesignLowpassSection(int32_t p, int32_t poles, double ripple, BBiquadPrototype<float>& out)
{
    DesignSectionIn(p, poles, ripple, out);
}

void DesignLowpassSectionDouble(int32_t p, int32_t poles, double ripple, BBiquadPrototype<double>& out)
{
    DesignSectionIn(p, poles, ripple, out);
}

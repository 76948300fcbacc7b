#include "engine/effects/ampmodels/Mako62Networks.h"

#include <complex>
#include <numbers>

namespace OV::DSP::MAKO62 {

namespace {

using Poly = std::array<double, 5>;

// Tone stack: the numerator carries Post Gain, Bass sits in its first-order
// term and the low pole, Mid and Treble in its second- and third-order terms;
// the denominator is the resistive sum D0 times four fixed poles (54.97 Hz,
// 300 Hz, 20 kHz and 60 kHz, their time constants' elementary sums below),
// placed so that every knob at 0.5 meets the circuit's measured response.
constexpr double kTonePoleSum1 = 0.003436181744660997;
constexpr double kTonePoleSum2 = 1.5722418965851298e-06;
constexpr double kTonePoleSum3 = 1.636844189482913e-11;
constexpr double kTonePoleSum4 = 3.242012639711884e-17;

} // namespace

NetworkCoefficients Bilinear(const Poly& n, const Poly& d, int order, double k)
{
    // Sum of P_i K^i (1 - z^-1)^i (1 + z^-1)^(order - i), as powers of z^-1.
    const auto transform = [order, k](const Poly& p) {
        Poly z{};
        double kPower = 1.0;
        for (int i = 0; i <= order; ++i) {
            Poly term{};
            term[0] = p[size_t(i)] * kPower;
            for (int m = 0; m < order; ++m) {
                const double sign = m < i ? -1.0 : 1.0;
                for (int j = order; j > 0; --j)
                    term[size_t(j)] += sign * term[size_t(j - 1)];
            }
            for (int j = 0; j <= order; ++j)
                z[size_t(j)] += term[size_t(j)];
            kPower *= k;
        }
        return z;
    };
    const Poly zn = transform(n);
    const Poly zd = transform(d);
    NetworkCoefficients c;
    for (int j = 0; j <= order; ++j) {
        c.b[size_t(j)] = zn[size_t(j)] / zd[0];
        if (j > 0)
            c.a[size_t(j)] = -zd[size_t(j)] / zd[0];
    }
    return c;
}

NetworkCoefficients DesignLeadNetwork(double l, double rate)
{
    const double l2 = l * l;
    const Poly n{0.0, 6.11072e10 * l - 3.38272e10 * l2, 97012044.8 * l - 68804524.8 * l2, 34977.3248 * (l - l2), 0.0};
    const Poly d{3.48e12 + 2.976e11 * l - 1.5376e12 * l2, 6.84608059e10 + 3.848833075e10 * l - 5.368772618e10 * l2,
        49342290.22 + 94611943.46 * l - 107201722.3 * l2, 4368.346582 + 53955.38262 * l - 55411.49814 * l2,
        3.611166508 * (l - l2)};
    return Bilinear(n, d, 4, 2.0 * rate);
}

NetworkCoefficients DesignToneStack(double b, double g, double m, double t, double rate)
{
    const Poly n{0.0, g * (20161203.8 + 5339993.76 * t + 20464418.46 * m + 512270485.7 * b),
        g * (14182.468 + 42547.404 * m), g * (0.38203449 + 1.78282761 * t), 0.0};
    const double d0 = 5.369439335e10 + 3.199806684e10 * t + 5.971050405e10 * b;
    const Poly d{d0, d0 * kTonePoleSum1, d0 * kTonePoleSum2, d0 * kTonePoleSum3, d0 * kTonePoleSum4};
    return Bilinear(n, d, 4, 2.0 * rate);
}

NetworkCoefficients DesignFeedbackNetwork(double r, double p, double rate)
{
    // The network inverts: H = -N/D.
    const Poly n{0.0, -0.1468566083, -(0.0002007074865 * (1.0 - p) + 0.001054301019 * r),
        -1.440902865e-06 * r * (1.0 - p), 0.0};
    const Poly d{1.0, 1.371150066 + 36.02702441 * r - 0.001366690195 * p,
        0.002501950622 + 0.07762401324 * r - 0.001866152588 * p - 0.04906350517 * r * p,
        (1.796180043e-05 - 1.339733089e-05 * p) * r, 0.0};
    return Bilinear(n, d, 3, 2.0 * rate);
}

NetworkCoefficients DesignPostNetwork(double rate)
{
    const Poly n{0.0, 0.0, 0.0, 2.443534206e-06, 0.0};
    const Poly d{1.0, 0.15587, 0.00654852, 5.63013e-05, 0.0};
    return Bilinear(n, d, 3, 2.0 * rate);
}

double NetworkMagnitude(const NetworkCoefficients& c, double hertz, double rate)
{
    const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * hertz / rate);
    std::complex<double> num = 0.0, den = 1.0, zk = 1.0;
    for (int k = 0; k < 5; ++k) {
        num += c.b[size_t(k)] * zk;
        if (k > 0)
            den -= c.a[size_t(k)] * zk;
        zk *= z1;
    }
    return std::abs(num / den);
}

} // namespace OV::DSP::MAKO62

#include "engine/effects/ampmodels/EmberlineFilterDesigns.h"

#include <algorithm>

namespace OV::DSP::EMBERLINE {

namespace {

// Beyond this the feedback network's section is taken as at 345.6 kHz.
constexpr double kFeedbackHighestS = 2764800.0;

// The tone stack's higher denominator terms: a passive three-knob stack's
// shape, (1 + 4B)(1 + T)(1 + M) from the bass, mid and treble legs and
// G (1 + B) from the master's load on them, each pair of weights chosen so
// that the terms meet the stack's values at the default knobs and with all
// four knobs at 1. The quartic term is the master pot's divider G (1 - G),
// so it vanishes with the master at either end. Every knob setting keeps
// the stack's poles in the left half-plane.
constexpr double kStackLegs2 = 0.966430790675346;
constexpr double kStackMaster2 = 10.92957209324654;
constexpr double kStackLegs3 = 7.27439653428537e-05;
constexpr double kStackMaster3 = 0.0007201488465714631;
constexpr double kStackDivider4 = 1.0361732848224583e-08;

} // namespace

AnalogQuartic ToneStack(double B, double M, double T, double G)
{
    AnalogQuartic h;
    auto& n = h.numerator;
    auto& d = h.denominator;
    n[1] = G * (367.7642 + 53.31675 * T + 329.877 * M + 19140.21 * B);
    n[2] = G * (0.03758293 + 0.1024621 * T + 0.2105405 * M - 0.1838821 * M * M + 1.955996 * B + 9.570106 * B * M);
    n[3] = G * (2.685743e-5 * T * (1.0 - M) + 1.683897e-5 * M * (1.0 - M) + 0.00139779 * B * T + 0.0008763807 * B * M);
    d[0] = 681517.7 + 271683.7 * T + 1132690.7 * B;
    d[1] = 1732.555 + 36.52163 * G - 35.35534 * G * G + 691.9933 * T + 14.55917 * T * G - 21.9556 * T * T +
           340.7589 * M + 135.8419 * M * T - 10.88188 * M * M + 21408.51 * B + 60.69939 * B * G + 7698.781 * B * T +
           566.3454 * B * M;
    const double legs = (1.0 + 4.0 * B) * (1.0 + T) * (1.0 + M);
    const double load = G * (1.0 + B);
    d[2] = kStackLegs2 * legs + kStackMaster2 * load;
    d[3] = kStackLegs3 * legs + kStackMaster3 * load;
    d[4] = kStackDivider4 * G * (1.0 - G) * (1.0 + B) * (1.0 + T);
    return h;
}

AnalogQuartic PreGain(double p)
{
    AnalogQuartic h;
    auto& n = h.numerator;
    auto& d = h.denominator;
    n[1] = 0.0201719 * p;
    n[2] = 5.05838131e-5 * p - 1.39772507e-5 * p * p;
    n[3] = 2.53649433e-8 * p * (1.0 - p);
    d[0] = 1.0;
    d[1] = 0.0774752853 - 0.000603187197 * p;
    d[2] = 8.08302551e-5 - 1.83033238e-5 * p - 1.5849237e-5 * p * p;
    d[3] = 4.93730856e-9 + 3.05226316e-8 * p - 3.30751331e-8 * p * p;
    d[4] = 1.65244951e-12 * p * (1.0 - p);
    return h;
}

QuarticCoefficients Bilinear(const AnalogQuartic& analog, double S)
{
    // s^k becomes S^k (1 - z)^k (1 + z)^(4 - k) over (1 + z)^4, z = z^-1.
    std::array<double, 5> num{};
    std::array<double, 5> den{};
    double power = 1.0;
    for (int k = 0; k <= 4; ++k) {
        std::array<double, 5> term{1.0, 0.0, 0.0, 0.0, 0.0};
        for (int f = 0; f < 4; ++f) {
            const double sign = f < k ? -1.0 : 1.0;
            for (int i = 4; i > 0; --i)
                term[i] += sign * term[i - 1];
        }
        for (int i = 0; i <= 4; ++i) {
            num[i] += analog.numerator[k] * power * term[i];
            den[i] += analog.denominator[k] * power * term[i];
        }
        power *= S;
    }
    QuarticCoefficients q;
    for (int i = 0; i <= 4; ++i)
        q.b[i] = num[i] / den[0];
    for (int i = 0; i < 4; ++i)
        q.a[i] = -den[i + 1] / den[0];
    return q;
}

BiquadCoefficients FeedbackNetwork(double processingRate)
{
    const double S = std::clamp(2.0 * processingRate, 0.0, kFeedbackHighestS);
    const double n1 = 2e-8 * 660000.0;
    const double n2 = n1 * 0.0039600924;
    const double d1 = 0.0039600924 + 2e-8 * 1100000.0 + 2e-8 * 660000.0;
    const double d2 = 7.9201848e-11 * 660000.0;
    const double a0 = 1.0 + d1 * S + d2 * S * S;
    BiquadCoefficients c;
    c.b0 = static_cast<float>((n1 * S + n2 * S * S) / a0);
    c.b1 = static_cast<float>(-2.0 * n2 * S * S / a0);
    c.b2 = static_cast<float>((n2 * S * S - n1 * S) / a0);
    c.a1 = static_cast<float>(-(2.0 - 2.0 * d2 * S * S) / a0);
    c.a2 = static_cast<float>(-(1.0 - d1 * S + d2 * S * S) / a0);
    return c;
}

FirstOrderCoefficients DcBlocker(double processingRate)
{
    const double S = 2.0 * processingRate;
    const double a0 = 52310.0 * S + 52200.0;
    FirstOrderCoefficients c;
    c.b0 = static_cast<float>(2120.5866358919493 * S / a0);
    c.b1 = -c.b0;
    c.a1 = static_cast<float>((52310.0 * S - 52200.0) / a0);
    return c;
}

} // namespace OV::DSP::EMBERLINE

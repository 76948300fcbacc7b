#pragma once
// The Emberline's circuit sections in double precision: analog transfer
// functions of the tone stack, the overdrive pre-gain network and the power
// stage's feedback network, taken to the processing rate by the bilinear
// transform s -> S (1 - z^-1) / (1 + z^-1), S = 2 x processing rate.
// Pure functions, cheap enough for a control-period boundary.

#include <array>

namespace OV::DSP::EMBERLINE {

// Coefficients of s^0 .. s^4.
struct AnalogQuartic {
    std::array<double, 5> numerator{};
    std::array<double, 5> denominator{};
};

// y[n] = sum b[k] x[n-k] + sum a[k] y[n-1-k]: a holds -a1 .. -a4, all over a0.
struct QuarticCoefficients {
    std::array<double, 5> b{};
    std::array<double, 4> a{};

    bool operator==(const QuarticCoefficients&) const = default;
};

// Tapered bass, mid, treble, tapered master.
AnalogQuartic ToneStack(double bass, double mid, double treble, double master);
// The "Ovrd Pre" pot's taper.
AnalogQuartic PreGain(double taper);
QuarticCoefficients Bilinear(const AnalogQuartic& analog, double S);

// The feedback network's second-order section: b0, b1, b2, -a1, -a2 over a0.
struct BiquadCoefficients {
    float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
};
BiquadCoefficients FeedbackNetwork(double processingRate);

// The output DC blocker: b0, b1 = -b0, -a1.
struct FirstOrderCoefficients {
    float b0 = 0.0f, b1 = 0.0f, a1 = 0.0f;
};
FirstOrderCoefficients DcBlocker(double processingRate);

} // namespace OV::DSP::EMBERLINE

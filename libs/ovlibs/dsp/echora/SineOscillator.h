#pragma once
// A quadrature oscillator by rotation in double precision: the "Modern"
// echo lines read its sine (left) and cosine (right). Rendering thread only.

#include <cmath>
#include <numbers>

namespace OV::DSP {

struct SineOscillator {
    double x = 1.0;
    double y = 0.0;
    double c = 1.0;
    double s = 0.0;
    double angle = 0.0;
    double amplitude = 1.0;
    float output = 0.0f;

    void setFrequency(double frequency, double sampleRate)
    {
        angle = 2.0 * std::numbers::pi * frequency / sampleRate;
        c = std::cos(angle) * amplitude;
        s = std::sin(angle) * amplitude;
    }
    void reset()
    {
        x = 1.0;
        y = 0.0;
        output = 0.0f;
    }
    void step()
    {
        const double nx = x * c - y * s;
        y = x * s + y * c;
        x = nx;
        output = static_cast<float>(y);
    }
    float sine() const { return output; }
    float cosine() const { return static_cast<float>(x); }
};

} // namespace OV::DSP

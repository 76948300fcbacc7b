#pragma once
// A sine oscillator stepped with two multiply-adds per sample (the coupled
// form): s runs as minus the sine of the phase, c as its cosine. With
// k = 2 sin(pi f / rate) the phasor turns at exactly f Hz and keeps its
// amplitude without renormalisation.

#include <cstdint>

class BQuadratureLfo {
public:
    // Back to phase 0: s = 0, c = 1.
    void Reset()
    {
        s = 0.0f;
        c = 1.0f;
    }
    void Step()
    {
        s -= k * c;
        c += k * s;
    }
    // k for f at `rate`, in double precision; f is held to 0..kHighestHz and a
    // rate that is not positive stops the oscillator.
    void SetFrequency(double hz);
    void SetRate(float sampleRate) { rate = sampleRate; }
    // k anew from the held f and rate.
    void UpdateStep();

    // The cycle fraction 0..1 the oscillator stands at, growing with time.
    double Phase() const;
    // Puts the oscillator at cycle fraction p (0 <= p < 1).
    void SetPhase(double p);

    static constexpr double kHighestHz = 1000.0;

    float s = 0.0f;
    float c = 1.0f;
    float k = 0.0f;
    float rate = 0.0f;
    float f = 0.0f;
};

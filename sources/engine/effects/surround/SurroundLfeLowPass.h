#pragma once
// The low-pass of the surround panner's low-frequency speakers: a four-pole
// Butterworth prototyped at one radian per sample, shifted to the crossover
// by the all-pass substitution z^-1 -> (z^-1 - a) / (1 - a z^-1) and scaled
// to unity gain at DC. One channel; the audio thread runs Process.

#include <cstdint>

class SurroundLfeLowPass {
public:
    // `shift` is the substitution's coefficient for the crossover at the rate.
    void Design(double shift);
    void Reset();
    void Process(float* samples, int32_t frames);
    void CopyState(const SurroundLfeLowPass& other);

private:
    struct Section {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
        float z1 = 0.0f, z2 = 0.0f;
    };
    Section sections_[2];
};

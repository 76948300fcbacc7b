#pragma once
// A modulator that runs through a cycle at a frequency: the phase, its
// per-tick advance and the frequency as a normalized value that frequency
// modulation starts from. The LFOs and the step modulator build on it.

#include "engine/units/BContMod.h"

#include <cstdint>

class BContModWithFreq : public BContMod {
public:
    BContModWithFreq();
    ~BContModWithFreq() override = default;

    // Stores the control rate; the period follows it.
    void SetValue(float controlRate) override;
    void SetValueDirect(float controlRate) override;
    bool IsActive() const override { return true; }
    // The phase, reduced into 0..1.
    void SetPhase(const BModPhase& phase) override;
    void GetPhase(BModPhase& phase) override;

    // Hz to the per-tick increment, and the normalized form of the rate that
    // frequency modulation starts from. Not finite or negative: standing still.
    void SetFrequency(float hz);

    // The normalized frequency (0..1) of an input to Hz, about 0.0104 Hz at 0
    // and 212.6 Hz at 1, by a bit-pattern exponential.
    static float FrequencyFromInput(float normalized);
    // The inverse: Hz to 0..1, by a bit-pattern logarithm.
    static float NormalizedFromFrequency(float hz);

    // Per-tick increment from the input's value at `tick` when one is wired.
    void ReadFrequencyInput(int32_t tick)
    {
        if (frequencyInput != nullptr)
            increment = static_cast<double>(FrequencyFromInput(frequencyInput[tick])) * period;
    }

    // One tick on: the phase wraps once past 1.
    void StepPhase()
    {
        phase += increment;
        if (phase >= 1.0)
            phase -= 1.0;
    }

    double phase = 0.0;
    double increment = 0.0;
    float period = 1.0f / 44100.0f;
    // Per-tick modulated normalized frequency, valid for the current render.
    const float* frequencyInput = nullptr;
    float normalizedFrequency = 0.0f;

protected:
    BContModWithFreq(const BContModWithFreq& other) = default;

    // Back into 0..1 (non-finite phases restart at 0).
    static double ReducePhase(double value);
};

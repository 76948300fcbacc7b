#pragma once
// Trapezoidal (zero-delay-feedback) state-variable filter for shelving and
// bell equalisation. One record filters one channel.

namespace OV::DSP {

struct StateVariableFilter {
    static constexpr int lowShelf = 0;
    static constexpr int highShelf = 1;
    static constexpr int bell = 2;

    // Output mix gains of input, band-pass and low-pass.
    float m0 = 1.0f;
    float m1 = 0.0f;
    float m2 = 0.0f;
    // Integrator memories.
    float ic1 = 0.0f;
    float ic2 = 0.0f;
    // Integrator gains.
    float a1 = 1.0f;
    float a2 = 0.0f;
    float a3 = 0.0f;
    // The last values of the run, kept for the owner.
    float band = 0.0f;
    float low = 0.0f;
    float drive = 0.0f;
    float input = 0.0f;
    float g = 0.0f;
    float k = 0.0f;

    // Sets the coefficients and keeps the memories, so that a design while
    // running changes the response without a click. An unknown type, a NaN
    // value or a rate that is not positive and finite leaves the filter as it
    // was; other out-of-range values are clamped to a stable design.
    void design(float frequency, float quality, float gainDb, int type, float sampleRate);
    // Integrator gains from a prewarped gain g (the tangent of pi f / rate)
    // and the damping k, for a filter redesigned every sample.
    void setGainAndDamping(float gain, float damping)
    {
        g = gain;
        k = damping;
        a1 = 1.0f / ((g + k) * g + 1.0f);
        a2 = a1 * g;
        a3 = a2 * g;
    }
    // Memories and the kept values of the run to 0; the design stays.
    void clear()
    {
        ic1 = ic2 = 0.0f;
        band = low = drive = input = 0.0f;
    }

    float process(float x)
    {
        input = x;
        drive = x - ic2;
        band = a1 * ic1 + a2 * drive;
        low = ic2 + a2 * ic1 + a3 * drive;
        ic1 = 2.0f * band - ic1;
        ic2 = 2.0f * low - ic2;
        return m0 * x + m1 * band + m2 * low;
    }
};

} // namespace OV::DSP

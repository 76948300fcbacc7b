#pragma once
// The four-pole legacy filters: two second-order sections from a four-pole
// Butterworth prototype, each moved to the cutoff by a low-pass or high-pass
// substitution, with resonance scaling the prototype's feedback terms. "Legacy
// LP4", "Legacy HP4" and "Legacy BP4" run the sections in series with a soft
// knee between them; "Legacy BR4" runs them in parallel in double precision.
// The vowel filters reuse this base. Render thread for the spans and the
// update, preparation thread for SetValue, Reset and SetFixedHighPass; no
// locks, and every instance keeps its own channel state.

#include "engine/filters/BFilterBase_MF.h"
#include "engine/filters/BFilterChebychev.h"

#include <cstdint>

namespace LegacyFourPole {

// Steps shared by the four- and six-pole updates, from cutoff a and resonance r.
struct Shape {
    double c = 0.0;        // 1 - (1 - r)^2, clamped
    float halfAngle = 0.0f; // the cutoff's half-angle times the class factor
};
Shape ShapeInputs(const BFilterBase_MF& filter, float cutoff, float resonance, double classFactor);

} // namespace LegacyFourPole

template <class T>
class BFilter4Pole : public BFilterBase_MF, public BFilterChebychev<T, 2> {
public:
    using Chebychev = BFilterChebychev<T, 2>;

    // The prototypes are designed at once: they do not depend on the rate, and
    // an update before the first SetValue must not divide by zero.
    BFilter4Pole();

    // Stores the rate and resets, then designs the two prototype sections.
    void SetValue(float sampleRate) override;
    // Stores the rate and retunes the coefficients to it; the state is kept.
    void SetValueDirect(float sampleRate) override;
    void Reset() override;
    bool IsSounding() const override;
    // The sections multiplied out, times the output gain; the knee is ignored.
    void GetMagnitudeResponse(double* values, int32_t count) override;

    // A fixed, resonance-free high-pass at `hz` with both sections normalised at
    // half the sample rate. It holds until the next update that recomputes.
    void SetFixedHighPass(float hz);

    BBiquadCoefficients<T>& SectionA() { return this->sections[0]; }
    BBiquadCoefficients<T>& SectionB() { return this->sections[1]; }
    const BBiquadCoefficients<T>& SectionA() const { return this->sections[0]; }
    const BBiquadCoefficients<T>& SectionB() const { return this->sections[1]; }

    // Applied to the last section's output of the series forms.
    float outputGain = 1.0f;
    uint8_t fixedFrequency = 0;

protected:
    enum class Knee { AfterFirst, OnInput, None };

    // Section A, then B, with the knee where `knee` puts it.
    void ProcessSeries(BRenderThreadArea& context, int32_t offset, int32_t count, bool overwrite, Knee knee);
    // Both sections on the same input, summed; no knee, no gain. The double
    // form runs one channel at a time: four lanes would round its coefficients.
    void ProcessParallel(BRenderThreadArea& context, int32_t offset, int32_t count, bool overwrite);
    void GetParallelResponse(double* values, int32_t count) const;

    // The early-exit test; stores the inputs and clears the fixed high-pass
    // when either moved.
    bool InputsUnchanged(float cutoff, float resonance);
    // Section `index` from its prototype with the feedback terms scaled by
    // (1 + p c) and (1 + q c); a high-pass section has b1 and a1 negated.
    void BuildSection(int32_t index, double K, bool highPass, double p, double q, double c);
    // Numerator of section `index` times N.
    void ScaleNumerator(int32_t index, double N);
    // The common start of an update: the shaped inputs, the series output gain
    // and passband target e, and the angle.
    LegacyFourPole::Shape StartUpdate(float cutoff, float resonance, double classFactor, double& e);
    // Both sections of one kind at factor K (the series low- and high-pass).
    void BuildPair(double K, bool highPass, double c);
    // Section A a low-pass, B a high-pass, both at the angle (band-pass and band-reject).
    void BuildBand(double c);
};

class BFilter4PoleLP : public BFilter4Pole<float> {
public:
    void ProcessSpan(BRenderThreadArea& context, int32_t offset, int32_t count, bool overwrite) override;
    void UpdateCoefficients(float cutoff, float resonance) override;
    float CutoffFromHz(float hz) override;
};

class BFilter4PoleHP : public BFilter4Pole<float> {
public:
    void ProcessSpan(BRenderThreadArea& context, int32_t offset, int32_t count, bool overwrite) override;
    void UpdateCoefficients(float cutoff, float resonance) override;
    float CutoffFromHz(float hz) override;
};

class BFilter4PoleBP : public BFilter4Pole<float> {
public:
    void ProcessSpan(BRenderThreadArea& context, int32_t offset, int32_t count, bool overwrite) override;
    void UpdateCoefficients(float cutoff, float resonance) override;
    float CutoffFromHz(float hz) override;
};

class BFilter4PoleBR : public BFilter4Pole<double> {
public:
    void ProcessSpan(BRenderThreadArea& context, int32_t offset, int32_t count, bool overwrite) override;
    void UpdateCoefficients(float cutoff, float resonance) override;
    void GetMagnitudeResponse(double* values, int32_t count) override;
    float CutoffFromHz(float hz) override;
};

#pragma once
// The formant core: three constant-peak band-pass resonators tuned to the
// formants of a vowel, summed with the vowel's levels. A position morphs
// through the five vowels of one of two sets; a shift scales all formant
// frequencies by 0.5 to 2 and a sharpness narrows the resonances while
// raising their level. Frequencies, resonances and levels ramp over about
// 15 ms; the resonator coefficients follow every fourth sample.
//
// Parameters: 0 vowel position, 1 shift, 2 sharpness, 3 vowel set. All
// operations run on the rendering thread; the response reads only the
// formant values and factors.

#include "dsp/AlignedObject.h"
#include "dsp/CoefficientRamp.h"
#include "dsp/IDSPCore.h"

#include <cstdint>

namespace OV::TESSAROFX {

class alignas(16) FilterFormant : public FXPLUGIN::IDSPCore4Tessaro, public ov::memory::aligned_object<16> {
public:
    static constexpr int32_t kParameterCount = 4;
    static constexpr int32_t kMaxChannels = 16;
    static constexpr int32_t kRows = 10;
    // Frames per pass over the channels; a multiple of the coefficient period.
    static constexpr int32_t kChunk = 32;
    static constexpr int32_t kCoefficientPeriod = 4;

    struct Vowel {
        float frequency[3];
        float resonance[3];
        float level[3];
    };
    static const Vowel kVowels[kRows];

    FilterFormant();

    bool init() override;
    void release() override {}
    bool setSampleRate(float sampleRate, int32_t blockSize) override;
    void resume() override;
    void reset() override;
    void process(const float* const* inputs, float* const* outputs, uint32_t numFrames, const void* reserved,
                 int32_t reservedFlags) override;
    void updateParameters() override { smoother_.tick(); }
    void setParameter(uint32_t index, float value) override;
    float getParameter(uint32_t index) const override;
    void copyStateFrom(const FXPLUGIN::IDSPCore4Tessaro& other) override;

    void setVowelSet(int32_t set);
    void setVowel(float position);
    // The lanes stand at their targets without leaving suspension.
    void snapRamps();

    void getMagnitudeResponse(double* values, int32_t count) const;

    // The parameters are shown as they are; nothing converts Hz into them.
    static float displayValue(uint32_t index, float v) { return index < 4 ? v : -1.0f; }
    static float normalizedValue(uint32_t index, float x) { return index < 3 ? x : -1.0f; }

    int32_t vowelSet() const { return vowelSet_; }
    const LinearSmoother12& smoother() const { return smoother_; }

private:
    // Targets from the factors and the formant values; starts a ramp.
    void updateTargets();
    void settleAfterBlock(int32_t channels);

    float parameters_[4] = {};
    float shiftFactor_[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float sharpnessFactor_[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float levelFactor_[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    int32_t vowelSet_ = 0;
    float formantAngle_[4] = {};
    float formantResonance_[4] = {};
    float formantLevel_[4] = {};
    // b0, b2, a1, a2, one lane per resonator.
    alignas(16) float coefficients_[4][4] = {};
    // w1 and w2 of each resonator.
    alignas(16) float state_[kMaxChannels][2][4] = {};
    float sampleRate_ = -1.0f;
    float samplePeriod_ = -1.0f;
    int32_t blockSize_ = -1;
    LinearSmoother12 smoother_;
};

} // namespace OV::TESSAROFX

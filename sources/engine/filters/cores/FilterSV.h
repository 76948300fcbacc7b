#pragma once
// The single state-variable filter cores: a trapezoidal one-pole (SV1) and
// one, two or three zero-delay-feedback state-variable sections in series
// (SV2, SV4, SV6) with soft-clipped integrator states. Parameters arrive
// normalised; cutoffs are pitches 20 + 115 x semitones.
//
// All operations run on the thread that renders the owning filter, one call at
// a time; the response routines and conversions also serve the editing thread
// and read only stored values.

#include "engine/filters/cores/SVBuildingBlocks.h"

#include <cstdint>

namespace OV::TESSAROFX {

class FilterSV1 final : public SVCoreWith<FilterSV1, 3, 4> {
public:
    enum Parameter : uint32_t { Cutoff = 0, Unused = 1, Mode = 2 };

    bool init() override;
    bool setSampleRate(float rate, int32_t block) override;
    void reset() override;
    void process(const float* const* inputs, float* const* outputs, uint32_t frames, const void*, int32_t) override;
    void setParameter(uint32_t index, float value) override;
    void copyStateFrom(const FXPLUGIN::IDSPCore4Tessaro& other) override;

    // 0 low-pass, 1 high-pass; returns the clamped mode.
    int32_t setMode(int32_t mode);

    static float displayValue(uint32_t index, float value);
    static float normalizedValue(uint32_t index, float display);
    void getMagnitudeResponse(double* values, int32_t count) const;

    float g = 0.0f;
    int32_t mode = 0;
    float lowGain = 0.0f;
    float highGain = 0.0f;
    // The one-pole state at half scale.
    float state[kSVMaxChannels] = {};
    // Smoother lane 0: g.

private:
    void deriveCutoff();
};

class FilterSV2 final : public SVCoreWith<FilterSV2, 4, 8> {
public:
    enum Parameter : uint32_t { InputGain = 0, Cutoff = 1, Resonance = 2, Mode = 3 };

    bool init() override;
    bool setSampleRate(float rate, int32_t block) override;
    void reset() override;
    void process(const float* const* inputs, float* const* outputs, uint32_t frames, const void*, int32_t) override;
    void setParameter(uint32_t index, float value) override;
    void copyStateFrom(const FXPLUGIN::IDSPCore4Tessaro& other) override;

    // 0 low-pass, 1 band-pass, 2 high-pass; returns the clamped mode.
    int32_t setMode(int32_t mode);

    static float displayValue(uint32_t index, float value);
    static float normalizedValue(uint32_t index, float display);
    void getMagnitudeResponse(double* values, int32_t count) const;

    float g = 0.5f;
    float clipLevel = 0.0f;
    float compensation = 1.0f;
    float inputGain = 1.0f;
    int32_t mode = 0;
    float gains[3] = {};
    sv::SectionState section;
    // Smoother lanes: 0 input gain, 1 g, 2 resonance, 3 clip level, 4 output compensation.

private:
    void deriveParameter(uint32_t index);
};

// Mode and one-hot gains of the four-output cores (low, band, high, notch),
// one setter for both classes.
struct SVFourWayMode {
    int32_t mode = 0;
    float gains[4] = {};

    int32_t set(int32_t m);
    // Mix of one section's outputs for its input x.
    float mix(float x, const sv::SectionOutputs& o) const
    {
        return o.low * gains[0] + 2.0f * o.band * gains[1] + o.high * gains[2] + (x - 2.0f * o.band) * gains[3];
    }
};

// What the four- and six-pole cores share: their parameters, the mode mix,
// g and the output compensation, and how these reset and copy.
template <class Derived>
class SVFourWayCore : public SVCoreWith<Derived, 3, 4> {
public:
    enum Parameter : uint32_t { Cutoff = 0, Resonance = 1, Mode = 2 };

    // 0 low-pass, 1 band-pass, 2 high-pass, 3 notch; returns the clamped mode.
    int32_t setMode(int32_t m) { return modeMix.set(m); }
    int32_t mode() const { return modeMix.mode; }

    static float normalizedValue(uint32_t index, float display)
    {
        switch (index) {
        case Cutoff: return sv::CutoffFromDisplayHz(display);
        case Mode: return display / 3.0f;
        default: return 0.0f;
        }
    }

    float compensation = 1.0f;
    float g = 0.5f;
    SVFourWayMode modeMix;

protected:
    void ResetFourWay()
    {
        compensation = 1.0f;
        g = 0.5f;
        modeMix.set(modeMix.mode);
    }

    // After the core's own values: g, the compensation, the smoother targets
    // and the mode.
    void CopyFourWayFrom(const Derived& source)
    {
        g = source.g;
        compensation = source.compensation;
        this->smoother.target = source.smoother.target;
        setMode(source.modeMix.mode);
        this->smoother.request();
    }
};

class FilterSV4 final : public SVFourWayCore<FilterSV4> {
public:
    bool init() override;
    bool setSampleRate(float rate, int32_t block) override;
    void reset() override;
    void process(const float* const* inputs, float* const* outputs, uint32_t frames, const void*, int32_t) override;
    void setParameter(uint32_t index, float value) override;
    void copyStateFrom(const FXPLUGIN::IDSPCore4Tessaro& other) override;

    static float displayValue(uint32_t index, float value);
    void getMagnitudeResponse(double* values, int32_t count) const;

    // Damping of the second section relative to the first.
    static constexpr float kSecondSectionResonance = 0.666f;

    float resonance = 0.0f;
    sv::SectionState first;
    sv::SectionState second;
    // Smoother lanes: 0 g, 1 resonance a, 2 output compensation, 3 clip level.

private:
    void deriveCutoff();
    void deriveResonance();
};

class FilterSV6 final : public SVFourWayCore<FilterSV6> {
public:
    bool init() override;
    bool setSampleRate(float rate, int32_t block) override;
    void reset() override;
    void process(const float* const* inputs, float* const* outputs, uint32_t frames, const void*, int32_t) override;
    void setParameter(uint32_t index, float value) override;
    void copyStateFrom(const FXPLUGIN::IDSPCore4Tessaro& other) override;

    static float displayValue(uint32_t index, float value);
    void getMagnitudeResponse(double* values, int32_t count) const;

    // Shaped resonance r and its pitch-dependent scale s; a = s r is smoothed.
    float shapedResonance = 0.0f;
    float resonanceScale = 0.0f;
    sv::SectionState sections[3];
    // Smoother lanes: 0 g, 1 effective resonance a, 2 output compensation, 3 clip level.

    void updateResonance();

private:
    void deriveCutoff();
};

} // namespace OV::TESSAROFX

#pragma once
// The ladder filter cores: a zero-delay-feedback transistor ladder of four
// trapezoidal one-pole stages, a parabolic saturator at the ladder input, a
// low shelf in the feedback path, optional two-times oversampling, and twelve
// output mixes of the ladder input and the four stages. FilterLadderExtRange
// is the same filter over a wider cutoff range. Run on the thread that
// renders their filter; parameters are normalised 0..1 (0 drive, 1 cutoff,
// 2 resonance, 3 oversampling).

#include "engine/filters/cores/OversampledCore.h"

#include "dsp/CoefficientRamp.h"

#include <cstdint>

namespace OV::TESSAROFX {

// What both ladder classes share; they differ in the cutoff mapping only.
class FilterLadderCore : public OversampledCore {
public:
    static constexpr int32_t kParameterCount = 4;
    static constexpr int32_t kModes = 12;
    // Frames per process step: the work buffer holds them at factor 2.
    static constexpr uint32_t kChunk = 32;

    enum Lane { DriveLane = 0, ResonanceLane = 1 };

    bool init() override;
    bool setSampleRate(float sampleRate, int32_t blockSize) override;
    void resume() override;
    void reset() override;
    void process(const float* const* inputs, float* const* outputs, uint32_t frames, const void* reserved,
                 int32_t reservedFlags) override;
    void updateParameters() override;
    void setParameter(uint32_t index, float value) override;
    float getParameter(uint32_t index) const override;
    void copyStateFrom(const IDSPCore4Tessaro& other) override;
    // 16 frames while oversampling is asked for (the resampler pair), else 0.
    int32_t getLatency() const override;

    void setDrive(float value);
    void setCutoff(float value);
    // Clamped to 0..11; returns the mode taken.
    int32_t setMode(int32_t mode);
    // Applies the requested oversampling and sets the rate-dependent values.
    void configure();

    // The analog model at 2^(10 q + 4.4285) Hz, q = k / count; overwrite
    // false multiplies into the values.
    void getMagnitudeResponse(double* values, int32_t count, bool overwrite = true) const;

    // The output level over the squared resonance.
    static float gainCurve(int32_t mode, float squaredResonance);

    float parameters[kParameterCount] = {};
    bool requestedOversampling = false;
    float driveDecibels = 0.0f;
    float driveGain = 1.0f;
    float cutoffHz = 0.5f;
    float resonanceDisplay = 0.5f;
    int32_t mode = 0;
    bool appliedOversampling = false;
    // Per channel, recomputed every fourth oversampled sample.
    struct Derived {
        float drive;
        float G;
        float r;
        float outputGain;
        float t;
    };
    Derived derived[kMaxChannels] = {};
    float stages[kMaxChannels][4] = {};
    // Feedback low shelf: G1, 1 / (1 + G1), G1 - 1, g^2 - 1.
    float shelfG1 = 0.5f;
    float shelfNorm = 0.0f;
    float shelfG1Minus1 = 0.0f;
    float shelfGainMinus1 = 0.0f;
    float shelfState[kMaxChannels] = {};
    float work[2 * kChunk] = {};
    int32_t factor = 2;
    float internalRate = -1.0f;
    float internalPeriod = -1.0f;
    // Lane 0 drive gain, lane 1 shaped resonance.
    LinearSmoother4 smoother;
    float cutoffCurrent = 0.0f;
    float cutoffTarget = 0.0f;
    bool cutoffChanged = false;
    int32_t subSample[kMaxChannels] = {};

protected:
    // Cutoff pitch position in the exponential table: offset + scale x value.
    FilterLadderCore(float pitchScale, float pitchOffset, float initialResonanceDisplay);

private:
    float pitchScale_;
    float pitchOffset_;
    float initialResonanceDisplay_;
};

class FilterLadder : public FilterLadderCore {
public:
    FilterLadder() : FilterLadderCore(575.0f, 1481.8816f, 0.5f) {}

    static float displayValue(uint32_t index, float value);
    static float normalizedValue(uint32_t index, float value);
};

class FilterLadderExtRange : public FilterLadderCore {
public:
    FilterLadderExtRange() : FilterLadderCore(799.085f, 1281.8816f, 0.0f) {}

    static float displayValue(uint32_t index, float value);
    static float normalizedValue(uint32_t index, float value);
};

} // namespace OV::TESSAROFX

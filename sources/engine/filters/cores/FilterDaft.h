#pragma once
// The Daft filter core: a two-pole state-variable low-pass at twice the
// sample rate behind a saturating input stage, with a resonance path that
// feeds a high-passed, soft-clipped copy of the low-pass back to the input.
// The high-pass type is the saturated input minus the low-pass. Runs on the
// thread that renders its filter; parameters are normalised 0..1.

#include "engine/filters/cores/OversampledCore.h"

#include "dsp/CoefficientRamp.h"

#include <cstdint>

namespace OV::TESSAROFX {

class FilterDaft : public OversampledCore {
public:
    static constexpr int32_t kParameterCount = 4;
    // Frames per resampled chunk: the work buffer holds twice as many.
    static constexpr uint32_t kChunk = 32;

    enum Lane { DriveLane = 0, CutoffLane = 1, FeedbackLane = 2, ResonanceLane = 3 };

    FilterDaft();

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
    // The two resamplers' group delay in frames of the sample rate.
    int32_t getLatency() const override;

    // 0 low-pass, 1 high-pass; returns the mode taken.
    int32_t setMode(int32_t mode);
    void setDrive(float value);
    void setCutoff(float value);

    // The analog model at 2^(10 k / count + 4.4285) Hz.
    void getMagnitudeResponse(double* values, int32_t count) const;

    static float displayValue(uint32_t index, float value);
    static float normalizedValue(uint32_t index, float value);

    float parameters[kParameterCount] = {};
    float driveDisplay = 0.0f;
    float cutoffDisplay = 0.0f;
    float resonanceDisplay = 0.0f;
    int32_t mode = 0;
    float lowPassWeight = 1.0f;
    float highPassWeight = 0.0f;
    // Halved integrator states of the state-variable filter, and the halved
    // state of the one-pole high-pass in the resonance path.
    float y1[kMaxChannels] = {};
    float y2[kMaxChannels] = {};
    float feedback[kMaxChannels] = {};
    float work[2 * kChunk] = {};
    float doubledRate = -1.0f;
    float doubledPeriod = -1.0f;
    // Lanes: drive factor, cutoff in Hz, feedback amount, resonance q.
    LinearSmoother4 smoother;
};

} // namespace OV::TESSAROFX

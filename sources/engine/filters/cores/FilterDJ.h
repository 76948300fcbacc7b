#pragma once
// The adaptive-resonance cores: trapezoidal state-variable filters of one to
// three stages with soft-saturated states. A follower on the band-pass signal
// lowers the resonance feedback when that signal rises above a threshold, and
// the feedback is scaled by a curve over the cutoff. FilterDJExtRange is the
// same filter with a wider cutoff range (the core of the simple high-pass).
//
// Parameters: 0 cutoff, 1 resonance, 2 mode (0..8 as value x 8). Modes 0-2
// are LP/BP/HP with one stage, 3-5 four-pole, 6-8 two-pole with a four-pole
// peak. All operations run on the rendering thread; the response and display
// reads touch only the stored parameters and mode constants.

#include "engine/filters/cores/ParamRamp.h"

#include "dsp/AlignedObject.h"
#include "dsp/IDSPCore.h"

#include <cstdint>

namespace OV::TESSAROFX {

class alignas(16) FilterDJ : public FXPLUGIN::IDSPCore4Tessaro, public ov::memory::aligned_object<16> {
public:
    static constexpr int32_t kParameterCount = 3;
    static constexpr int32_t kMaxChannels = 16;
    static constexpr int32_t kModeCount = 9;

    FilterDJ() : FilterDJ(false) {}

    bool init() override;
    void release() override {}
    bool setSampleRate(float sampleRate, int32_t blockSize) override;
    void resume() override;
    void reset() override;
    void process(const float* const* inputs, float* const* outputs, uint32_t numFrames, const void* reserved,
                 int32_t reservedFlags) override;
    void updateParameters() override;
    void setParameter(uint32_t index, float value) override;
    float getParameter(uint32_t index) const override;
    void copyStateFrom(const FXPLUGIN::IDSPCore4Tessaro& other) override;

    void setMode(int32_t m);
    void setCutoff(float v);
    // The ramps stand at their targets without leaving suspension: a core
    // prepared anew starts at its remembered settings instead of ramping in.
    void snapRamps();

    void getMagnitudeResponse(double* values, int32_t count) const;

    static float displayValue(uint32_t index, float v);
    static float normalizedValue(uint32_t index, float x);

    // The cutoff in Hz the filter plays for parameter value v.
    float cutoffFrequency(float v) const;

    int32_t mode() const { return mode_; }
    float feedback() const { return feedback_; }
    float envelope() const { return envelope_; }
    const ParamRamp& ramp(int32_t i) const { return ramps_[i]; }

protected:
    explicit FilterDJ(bool extendedRange);

    // Values of the band-pass curve of the magnitude response times G,
    // multiplied into `values` unless overwrite.
    void computeResponse(double* values, int32_t count, bool overwrite) const;

private:
    struct Stage {
        float a, b, c;
    };
    struct ChannelState {
        Stage stage[3];
    };

    template <int Character, bool Mode4>
    void run(const float* const* inputs, float* const* outputs, int32_t channels, int32_t frames);
    void settleAfterBlock(int32_t channels);
    float resonanceScale(float hz) const;

    const bool extendedRange_;
    float parameters_[kParameterCount] = {};
    float coefficient_ = 0.0f;
    int32_t mode_ = 0;
    float threshold_ = 0.0f;
    float resonanceOffset_ = 0.0f;
    float resonanceRange_ = 0.0f;
    float gainA_ = 0.0f;
    float gainB_ = 0.0f;
    int32_t character_ = 0;
    float feedback_ = 0.0f;
    float envelope_ = 0.0f;
    float smoothedFeedback_ = 0.0f;
    float resonanceScale_ = 0.0f;
    float mix_[3] = {};
    bool firstBlock_ = true;
    ChannelState state_[kMaxChannels] = {};
    float sampleRate_ = -1.0f;
    float samplePeriod_ = -1.0f;
    int32_t blockSize_ = -1;
    ParamRamp ramps_[3];
};

class alignas(16) FilterDJExtRange : public FilterDJ {
public:
    FilterDJExtRange() : FilterDJ(true) {}

    // overwrite false multiplies the curve into the values already there.
    void getMagnitudeResponse(double* values, int32_t count, bool overwrite = true) const
    {
        computeResponse(values, count, overwrite);
    }

    static float displayValue(uint32_t index, float v);
    static float normalizedValue(uint32_t index, float x);
};

} // namespace OV::TESSAROFX

#pragma once
// A stereo feed-forward limiter without look-ahead: a peak follower and a
// slow loudness follower in decibels, and the gain that cancels whatever of
// the louder of the two lies above 0 dB of drive-scaled level. Inputs: left,
// right, key left, key right; two outputs, never beyond +-2.5.
//
// Parameters (normalised 0..1): 0 threshold (-40 dB at 0, 0 dB at 1),
// 1 release (6 s at 1), 2 output (-40..0 dB), 3 key switch, 4 fast attack.

#include "dsp/AlignedObject.h"
#include "dsp/CoefficientRamp.h"
#include "dsp/IDSPCore.h"

#include <cstdint>

namespace OV::DSP {

class Limiter : public OV::FXPLUGIN::IDSPCore4Tessaro, public ov::memory::aligned_object<64> {
public:
    static constexpr int32_t kParameterCount = 5;
    static constexpr float kOutputBound = 2.5f;

    Limiter();

    bool init() override;
    void release() override {}
    bool setSampleRate(float sampleRate, int32_t blockSize) override;
    void resume() override;
    // Fresh again: parameter changes act at once, the followers start over.
    void suspend() override;
    // The followers start over: a loud passage before does not hold the gain down.
    void reset() override;
    void process(const float* const* inputs, float* const* outputs, uint32_t numFrames, const void* reserved,
                 int32_t reservedFlags) override;
    void updateParameters() override { ramp_.tick(); }
    void setParameter(uint32_t index, float value) override;
    float getParameter(uint32_t index) const override;
    void copyStateFrom(const IDSPCore4Tessaro& other) override;
    bool setNumInputs(int32_t count) override;
    bool setNumOutputs(int32_t count) override;

private:
    void applyRelease();
    void settleLanes();

    float sampleRate_ = 0.0f;
    CoefficientRamp<4> ramp_;
    float values_[3] = {};
    bool sideChain_ = false;
    bool fastAttack_ = false;
    float releaseTime_ = 1.0f;
    float slowLevel_ = 0.0f;
    float slowRise_ = 0.0f;
    float slowFall_ = 0.0f;
    float peakLevel_ = 0.0f;
    float peakAttack_ = 0.0f;
    float peakRelease_ = 0.0f;
};

} // namespace OV::DSP

#pragma once
// A compact analogue chorus-flanger: both inputs summed into one modulated
// delay line with regeneration, spread back to a processed left output and a
// right output blended with the direct path. The LFO is a square wave
// smoothed twice by one-pole low-passes at the LFO rate. Three modes set the
// base delay, the input level, the smoothing limit and what the intensity
// acts on (mode 2 has adjustable regeneration).
//
// Parameters (0..1): 0 rate, 1 width, 2 intensity, 3 stereo, 4 sync, 5 mode
// (thirds), 7 delay; index 6 is the read-only LFO position (0 while
// suspended). A mode change while running fades the whole output to silence
// over 20 ms, switches and fades back.
//
// Rendering thread only; no locks. The delay line is sized in setSampleRate.

#include "dsp/AlignedObject.h"
#include "dsp/CoefficientRamp.h"
#include "dsp/IDSPCore.h"
#include "dsp/LFOHelper.h"

#include <array>
#include <cstdint>
#include <vector>

namespace OV::DSP {

class ChorusFlangerTCSCF : public OV::FXPLUGIN::IDSPCore, public ov::memory::aligned_object<64> {
public:
    static constexpr int32_t kParameterCount = 8;
    static constexpr int32_t kLfoPositionIndex = 6;

    ChorusFlangerTCSCF();

    bool init() override;
    void release() override;
    bool setSampleRate(float sampleRate, int32_t blockSize) override;
    void resume() override;
    void suspend() override { fresh_ = true; }
    void reset() override;
    void process(const float* const* inputs, float* const* outputs, uint32_t numFrames, const void* reserved,
                 int32_t reservedFlags) override;
    void updateParameters() override;
    int32_t getNumInputs() const override { return 2; }
    int32_t getNumOutputs() const override { return 2; }
    bool queryReserved() const override { return false; }
    void setParameter(uint32_t index, float value) override;
    float getParameter(uint32_t index) const override;
    bool wantsTempo() const override { return true; }
    void setTempo(double beatsPerMinute) override;
    bool wantsSongPosition() const override { return true; }
    void setSongPosition(double quarterNotes, bool playing) override;

    int32_t mode() const { return mode_; }
    int32_t bufferLength() const { return static_cast<int32_t>(buffer_.size()); }
    // The longest delay the read may reach, in samples.
    float maxDelay() const { return maxDelay_; }

private:
    enum Lane : std::size_t {
        kStereoLane = 0,
        kOutputNormLane = 1,
        kGateLane = 2,
        kInputGainLane = 3,
        kRegenerationLane = 4,
        kToneFeedLane = 5,
        kDirectCutLane = 6,
    };

    void applyMode();
    void updateIntensity();
    void updateSmoothing();
    void updateDepthScale();
    void settleWhileFresh();

    // Raw values by index; 6 holds nothing.
    std::array<float, kParameterCount> parameters_{};
    int32_t mode_ = 1;
    int32_t requestedMode_ = 1;
    bool pendingMode_ = false;
    bool fresh_ = true;
    float sampleRate_ = 44100.0f;
    float baseDelay_ = 0.00139f;
    float radPerSample_ = 0.0f;
    float lowCut472_ = 0.0f;
    float lowCut472Coefficient_ = 0.0f;
    float maxDelay_ = 0.0f;
    int32_t writeIndex_ = 0;
    float tonePrevious_ = 0.0f;
    float toneState_ = 0.0f;
    float toneA_ = 0.0f;
    float toneB_ = 0.0f;
    float lowCut141_ = 0.0f;
    float lowCut141Coefficient_ = 0.0f;
    float smooth1_ = 0.0f;
    float smooth2_ = 0.0f;
    float lfoSmoothing_ = 0.0f;
    LFOHelper lfo_;
    float depthScale_ = 0.0f;
    float previousPosition_ = 0.0f;
    float square_ = 1.0f;
    float depthSquared_ = 0.0f;
    CoefficientRamp<8> ramp_;
    std::vector<float> buffer_;
};

} // namespace OV::DSP

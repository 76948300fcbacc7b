#pragma once
// The feedback compressor: the detector hears the input times the gain it
// computed last, and the gain computer runs two or four times per frame.
// One detector per channel, one linked detector (the loudest channel), or one
// detector on the side-chain key (the last two inputs, behind the main ones).
//
// Parameters (normalised 0..1): 0 input gain (-10..+40 dB), 1 make-up gain
// (-40..+10 dB), 2 attack (0.1..50 ms), 3 release (0.05..1.2 s), 4 ratio
// (1..20), 5 mix, 6 fourfold control rate, 7 side-chain key, 8 link; 9 reads
// the gain reduction (0 none, 1 at 20 dB and more).

#include "dsp/AlignedObject.h"
#include "dsp/CoefficientRamp.h"
#include "dsp/IDSPCore.h"

#include <cstdint>

namespace OV::DSP {

class FBComp : public OV::FXPLUGIN::IDSPCore4Tessaro, public ov::memory::aligned_object<64> {
public:
    static constexpr int32_t kParameterCount = 10;
    // Parameters a caller may set; 9 is read only.
    static constexpr int32_t kSettableParameters = 9;
    static constexpr int32_t kMaxChannels = 16;
    static constexpr int32_t kGainReduction = 9;

    // Ramp lanes.
    enum Lane : int32_t {
        kInputGain = 0,
        kMakeupGain,
        kAttack,
        kRelease,
        kMix,
        kRatioExponent,
        kThreshold,
        kKneeFactor,
        kKneeGain,
        kKneeCurvature,
        kReleaseFloor,
    };

    FBComp();

    bool init() override;
    void release() override {}
    bool setSampleRate(float sampleRate, int32_t blockSize) override;
    // Smoothed values jump to their targets, wherever the control grid stands.
    void resume() override;
    void reset() override;
    void process(const float* const* inputs, float* const* outputs, uint32_t numFrames, const void* reserved,
                 int32_t reservedFlags) override;
    void updateParameters() override { ramp_.tick(); }
    void setParameter(uint32_t index, float value) override;
    float getParameter(uint32_t index) const override;
    void copyStateFrom(const IDSPCore4Tessaro& other) override;
    // Counts above 16 are refused.
    bool setNumInputs(int32_t count) override;
    bool setNumOutputs(int32_t count) override;
    // The output filters ring out after the input stops: the core keeps
    // running until they are silent.
    int32_t requestStop() override;
    bool isRunning() const override { return !suspended || ringing_; }

    // The gain the meter reads: the first detector's gain of the last frame.
    float meterGain() const { return meterGain_; }
    int32_t oversampling() const { return oversampling_; }
    float sampleRate() const { return sampleRate_; }

private:
    struct Detector {
        double envelope = 0.0;
        double slow = 0.0;
        double mean = 0.0;
        double gain = 1.0;
        double previousGain = 1.0;
        float frameGain = 1.0f;
        // The 10 Hz high-pass of the detector's input.
        float lastInput = 0.0f;
        float lastOutput = 0.0f;
    };
    struct OutputFilter {
        float lowPassInput = 0.0f;
        float lowPassOutput = 0.0f;
        float highPassInput = 0.0f;
        float highPassOutput = 0.0f;
    };

    void applyParameter(int32_t index, float value);
    void applyTimes();
    void applyRatio();
    void restDetectors();
    void settleIfFresh();
    // The key inputs behind the main ones are there and switched on.
    bool keyed() const;
    // A non-finite state (from a non-finite input) is started over.
    void recoverFromNonFinite();
    // One frame of detector d with input level x.
    void runDetector(Detector& d, float level, const float* lanes);
    float gainComputer(double mean, const float* lanes) const;

    static constexpr float kOffset = 1e-18f;

    float sampleRate_ = 48000.0f;
    float samplePeriod_ = 1.0f / 48000.0f;
    float values_[6] = {0.5f, 0.5f, 0.0f, 0.0f, 0.25f, 1.0f};
    bool highRate_ = true;
    bool sideChain_ = false;
    bool link_ = true;
    int32_t oversampling_ = 4;
    float oversamplingReciprocal_ = 0.25f;
    float slowCoefficient_ = 0.0f;
    // The output low-pass and the 10 Hz high-pass.
    float lowPassB_ = 0.0f;
    float lowPassA_ = 0.0f;
    float highPassB_ = 0.0f;
    float highPassA_ = 0.0f;
    float meterGain_ = 1.0f;
    // Stopped by the host while the output filters still held a signal.
    bool ringing_ = false;
    // The detectors were set to rest and have not run since.
    bool resting_ = false;
    Detector detectors_[kMaxChannels];
    OutputFilter filters_[kMaxChannels];
    CoefficientRamp<12> ramp_;
};

} // namespace OV::DSP

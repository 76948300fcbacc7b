#pragma once
// The transient designer: one gain for all channels, in dB the attack amount
// times a transient envelope plus the sustain amount times a sustain measure
// plus the output gain. The detector follows the loudest channel through a
// 10 Hz high-pass with six envelope followers; the gained signal passes a
// second 10 Hz high-pass, an optional clip at +-0.9999 and the output
// multiplier (the running gain, or with SmoothLevel the ramped running level).
//
// Parameters: 0 attack, 1 sustain, 2 output gain (0.5 is neutral for all
// three), then the switches 3 Clip, 4 AttackOff, 5 SustainOff, 6 AltDetector
// and 7 SmoothLevel (on above 0.5). Suspended (after construction and
// suspend) the core is silent and parameters take effect at once; after
// resume they glide over about 20 ms.
//
// Rendering thread only; no locks, no allocation.

#include "dsp/CoefficientRamp.h"
#include "dsp/AlignedObject.h"
#include "dsp/IDSPCore.h"

#include <cstdint>

namespace OV::DSP {

class TranDes : public OV::FXPLUGIN::IDSPCore4Tessaro, public ov::memory::aligned_object<64> {
public:
    static constexpr int32_t kParameterCount = 8;
    static constexpr int32_t kMaxChannels = 16;
    static constexpr int32_t kKernelCount = 64;
    // The clip stage's bound.
    static constexpr float kClipLevel = 0.9999f;
    // No follower steps further than this fraction of its distance: above 4/3
    // the error grows by more than a third of itself in the other direction
    // each sample, and above 2 it never settles. The fastest follower's
    // K/rate reaches the bound just below 44.1 kHz.
    static constexpr float kMaxFollowerStep = 4.0f / 3.0f;

    // The kernel key's bits.
    enum KeyBit : uint32_t {
        kRampBit = 1,
        kAltDetectorBit = 2,
        kAttackOffBit = 4,
        kSustainOffBit = 8,
        kSmoothLevelBit = 16,
        kClipBit = 32,
    };

    TranDes();

    bool init() override;
    void release() override {}
    bool setSampleRate(float sampleRate, int32_t blockSize) override;
    void resume() override;
    void suspend() override;
    void reset() override;
    void process(const float* const* inputs, float* const* outputs, uint32_t numFrames, const void* reserved,
                 int32_t reservedFlags) override;
    // At a control tick a stopping core whose filters have fallen silent
    // suspends: the stop lands on the same frame whatever the host's blocks.
    void updateParameters() override;
    void setParameter(uint32_t index, float value) override;
    float getParameter(uint32_t index) const override;
    void copyStateFrom(const IDSPCore4Tessaro& other) override;
    // The per-channel state has room for 16 channels: more, or fewer than 0,
    // are refused and the count kept.
    bool setNumInputs(int32_t count) override;
    bool setNumOutputs(int32_t count) override;
    // The input went quiet: the output high-pass rings out (within about
    // 0.3 s to -120 dB) and the core then suspends itself.
    int32_t requestStop() override;
    // The input sounds again before the core suspended: it keeps running.
    void cancelStop() { stopping = false; }
    bool isStopping() const { return stopping; }

    // The key process builds from the ramp's flag and the switches.
    uint32_t kernelKey() const;
    // One block through the specialised kernel of `key`.
    void runKernel(uint32_t key, const float* const* inputs, float* const* outputs, uint32_t count);
    // The same block with the switches tested per sample: the form every
    // specialised kernel must equal.
    void runGenericKernel(uint32_t key, const float* const* inputs, float* const* outputs, uint32_t count);

    float sampleRate = 0.0f;
    float samplePeriod = 0.0f;
    float params[kParameterCount] = {};
    bool clip = true;
    bool attackOff = false;
    bool sustainOff = false;
    bool altDetector = false;
    bool smoothLevel = false;
    float runningGain = 0.0f;
    float dcB0 = 0.0f, dcB1 = 0.0f, dcA1 = 0.0f;
    float detX1[kMaxChannels] = {}, detY1[kMaxChannels] = {};
    float outX1[kMaxChannels] = {}, outY1[kMaxChannels] = {};
    float envHpB0 = 0.0f, envHpB1 = 0.0f, envHpA1 = 0.0f;
    float envHpX1 = 0.0f, envHpY1 = 0.0f;
    float envLpB0 = 0.0f, envLpB1 = 0.0f, envLpA1 = 0.0f;
    float envLpX1 = 0.0f, envLpY1 = 0.0f;
    float fastAttack = 0.0f, fastAttackAlt = 0.0f;
    float fastRelease = 0.0f, fastReleaseAlt = 0.0f;
    float slowAttack = 0.0f, slowAttackAlt = 0.0f;
    float slowRelease = 0.0f, slowReleaseAlt = 0.0f;
    float transientRelease = 0.0f, transientReleaseAlt = 0.0f;
    float holdRelease = 0.0f;
    float midAttack = 0.0f, midRelease = 0.0f;
    float longAttack = 0.0f, longRelease = 0.0f;
    float fastEnv = kFastEnvStart;
    float slowEnv = kSlowEnvStart;
    float transientEnv = 0.0f;
    float holdEnv = kHoldEnvStart;
    float midEnv = kMidEnvStart;
    float longEnv = kLongEnvStart;
    // Lanes 0 attack dB per unit, 1 sustain dB per unit, 2 output gain dB,
    // 7 running level; 3 to 6 unused.
    CoefficientRamp<8> ramp;

private:
    static constexpr float kFastEnvStart = 0.262f;
    static constexpr float kSlowEnvStart = 0.425f;
    static constexpr float kHoldEnvStart = 0.403f;
    static constexpr float kMidEnvStart = 0.403f;
    static constexpr float kLongEnvStart = 0.63f;
    static constexpr int32_t kRunningLevelLane = 7;
    // -120 dB: below it every filter state counts as silent.
    static constexpr float kSilenceLevel = 1e-6f;
    static constexpr float kTailSeconds = 0.3f;

    bool filtersSilent() const;

    bool stopping = false;

    // Suspended, every current value takes its target at once.
    void settleWhileSuspended();
    // A block whose input or gain overflowed leaves its state unusable: start
    // the filters and followers anew so the next block is finite.
    void recoverFromNonFinite();
};

} // namespace OV::DSP

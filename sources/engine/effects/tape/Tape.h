#pragma once
// The tape machine: a base-rate input stage (low-cut and a 17 Hz bump), an
// oversampled middle (26 kHz low-pass twice around a high-frequency lift, the
// saturation curve, roll-off, the playback head's differentiator and a
// 3.2 kHz low-pass) and a base-rate output stage (80 Hz shelf, 20 Hz low-cut
// and the warmth path). Channels run in pairs, the four lanes of a section
// holding two filters for the pair's left and right.
//
// Audio thread: process and updateParameters; setParameter between blocks,
// or on the editing thread while the engine is suspended. Nothing allocates.

#include "dsp/AlignedObject.h"
#include "dsp/CoefficientRamp.h"
#include "dsp/IDSPCore.h"
#include "engine/effects/PolyphaseResampler.h"

#include <cstdint>

namespace OV::TESSAROFX {

class Tape : public OV::FXPLUGIN::IDSPCore4Tessaro, public ov::memory::aligned_object<16> {
public:
    static constexpr int32_t kParameterCount = 4;
    static constexpr int32_t kMaxPairs = 8;
    static constexpr uint32_t kChunk = 128;
    static constexpr uint32_t kMaxFactor = 4;
    // The saturator's curve spans this many table steps per unit of x.
    static constexpr float kCurveScale = 1395.1892f;

    using Lanes = float[4];
    // b0, b1, b2 and the negated a1, a2 of two filters in four lanes.
    struct Section {
        Lanes b0 = {};
        Lanes b1 = {};
        Lanes b2 = {};
        Lanes na1 = {};
        Lanes na2 = {};
    };
    struct DirectFormOne {
        Lanes x1 = {};
        Lanes x2 = {};
        Lanes y1 = {};
        Lanes y2 = {};
    };
    struct DirectFormTwo {
        Lanes w1 = {};
        Lanes w2 = {};
    };
    // One channel pair's filter and saturator states.
    struct PairState {
        DirectFormOne input;
        DirectFormTwo sectionA;
        DirectFormTwo sectionB;
        DirectFormTwo rolloff;
        DirectFormTwo playback;
        DirectFormOne output;
        DirectFormOne warmth;
        // Lanes 0/1 of each cascade's last section at the previous sample.
        float inputFeedback[2] = {};
        float liftFeedback[2] = {};
        float playbackFeedback[2] = {};
        float outputFeedback[2] = {};
        float storedInput[2] = {};
        // Not 0: a pair started afresh between a sample and its partner
        // saturates the stored 0 at this drive, and 0 / 0 is NaN.
        float storedDrive = 1.0f;
        float lastResult[2] = {};
    };

    // 2Q tan(pi f / Q): the bilinear transform's prewarped corner.
    static float Prewarp(double frequency, float rate);
    // The saturation of x at drive d: curve(x d / 1395.1892) 1395.1892 / d.
    static float Saturate(float x, float drive);

    Tape();
    ~Tape() override;

    bool init() override;
    void release() override;
    bool setSampleRate(float sampleRate, int32_t blockSize) override;
    void reset() override;
    void process(const float* const* inputs, float* const* outputs, uint32_t numFrames, const void* reserved,
                 int32_t reservedFlags) override;
    void updateParameters() override;
    void setParameter(uint32_t index, float value) override;
    float getParameter(uint32_t index) const override;
    void copyStateFrom(const IDSPCore4Tessaro& other) override;
    // The frames the output lags the input by at the quality asked for: the
    // converters' delay and the chain's own, measured when the rate is set.
    int32_t getLatency() const override { return latency_[highQualityRequested ? 1 : 0]; }
    // The drive, roll-off and warmth ramps on their targets, without a glide.
    void settle();

    void SetGain(float value);
    void UpdateOversampling();
    void UpdateFilters();
    void UpdateRolloffFilters(float rolloff);

    float gain = 0.0f;
    float hfRolloff = 1.0f;
    float warmth = 0.5f;
    bool highQualityRequested = false;
    bool highQuality = false;
    float gainDb = 0.0f;
    float drive = 300.0f;
    float warmthDb = 0.0f;
    float warmthGain = 1.0f;
    float appliedRolloff = 1.0f;

    Section inputStage;
    Section sectionA;
    Section sectionB;
    Section rolloffSection;
    Section playbackSection;
    Section outputStage;
    Section warmthPath;

    PairState pairs[kMaxPairs];
    bool saturatorSecondSample = true;
    uint32_t baseFactor = 2;
    uint32_t highQualityFactor = 4;
    uint32_t factor = 2;
    bool rolloffDirty = true;
    float sampleRate = -1.0f;
    int32_t blockSize = -1;

    // Lane 0 the drive, lane 1 the roll-off; advanced per oversampled sample.
    CoefficientRamp<4> driveRamp;
    // Lane 0 the warmth gain; advanced per base-rate sample.
    CoefficientRamp<4> warmthRamp;

    PolyphaseResampler upsampler;
    PolyphaseResampler upsamplerHighQuality;
    PolyphaseResampler downsampler;
    PolyphaseResampler downsamplerHighQuality;

private:
    // The ramps are the members for the last pair, which advances them, and
    // copies of them for the others.
    void processPair(const float* const* inputs, float* const* outputs, uint32_t offset, uint32_t frames,
                     int32_t first, int32_t second, CoefficientRamp<4>& drive, CoefficientRamp<4>& warmth,
                     bool lastPair);
    int32_t measureLatency(bool quality);
    void runInputStage(PairState& state, const float* left, const float* right, uint32_t frames);
    void runMiddle(PairState& state, CoefficientRamp<4>& ramp, uint32_t samples, bool lastPair);
    void runOutputStage(PairState& state, CoefficientRamp<4>& ramp, float* left, float* right, uint32_t frames);
    void saturatePair(PairState& state, const float* x, float drive, float* result);
    void setWarmth(float value);

    // At the base and the high quality, for the rate measured at.
    int32_t latency_[2] = {};
    float measuredRate_ = -1.0f;
    float inputWork_[2][kChunk] = {};
    float oversampledWork_[2][kChunk * kMaxFactor] = {};
};

} // namespace OV::TESSAROFX

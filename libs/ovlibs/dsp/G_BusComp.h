#pragma once
// The console-modelled bus compressor: a feedback design (each channel's
// detector hears its own gain-reduced signal of the frame before) with
// stepped attack, release and ratio, an automatic release, channel link to
// the strongest reduction, an external key (the mean of the last two inputs),
// make-up gain, wet/dry mix and a gain-reduction meter per channel. Up to 16
// channels, computed in double precision.
//
// Every setting applies to all channels alike, so the channels share one
// settings record and keep only their envelopes. Suspend and reset leave the
// envelopes alone: a core that was silent keeps its last reduction until new
// input releases it. A non-finite input sample is heard by the detector as
// silence, so its block is the only one it reaches.

#include "dsp/CurveParameter.h"
#include "dsp/GRMeter.h"
#include "dsp/IDSPCore.h"

#include <cstdint>

namespace OV::DSP::CSL {

class G_BusComp : public OV::FXPLUGIN::IDSPCore4Tessaro {
public:
    static constexpr int32_t kParameterCount = 11;
    static constexpr int32_t kMaxChannels = 16;
    static constexpr int32_t kSteps = 6;

    enum Parameter : uint32_t {
        kThreshold = 0,
        kMakeup = 1,
        kAttack = 2,
        kRelease = 3,
        kRatio = 4,
        kLink = 5,
        kExternalKey = 6,
        kMix = 7,
        kWet = 8,
        kDry = 9,
        kMeter = 10,
    };

    // The six steps of the attack, release and ratio switches.
    static constexpr double kAttackMs[kSteps] = {0.1, 0.3, 1.0, 3.0, 10.0, 30.0};
    static constexpr double kReleaseMs[kSteps] = {12.5, 18.75, 25.0, 50.0, 100.0, 75.0};
    static constexpr double kRatios[kSteps] = {1.5, 2.0, 3.0, 4.0, 5.0, 10.0};
    static constexpr double kRatioOffsetDb[kSteps] = {-12.0, -9.0, -5.0, -4.0, -3.3, -0.2};
    // The step a switch value selects: the engine sends the six values k/6,
    // and k/6 selects step k (values between them the step below).
    static int32_t stepOf(double value);

    // The coefficient that leaves 80 % of a step after `ms` milliseconds; 0
    // for 0 ms (instant).
    static double timeCoefficient(double ms, double sampleRate);
    // The detector's level domain: log2(x) / 32, -0.75 below 2^-24.
    static double logLevel(double x);

    G_BusComp();

    bool init() override { return true; }
    void release() override {}
    // Rates that are not finite and above 0 are refused, nothing changed.
    bool setSampleRate(float sampleRate, int32_t blockSize) override;
    void reset() override {}
    void process(const float* const* inputs, float* const* outputs, uint32_t numFrames, const void* reserved,
                 int32_t reservedFlags) override;
    void updateParameters() override {}
    // NaN, infinities and indices from 11 on store nothing; values are
    // clamped to 0..1.
    void setParameter(uint32_t index, float value) override;
    // Index 10: meter 0's reading in decades (1 = 20 dB); the others the
    // stored value on its display range.
    float getParameter(uint32_t index) const override;
    void copyStateFrom(const IDSPCore4Tessaro& other) override;
    // 0..16 channels; other counts are refused and the count stays.
    bool setNumInputs(int32_t count) override;
    bool setNumOutputs(int32_t count) override;

    // One frame of `count` detection samples: each channel's gain and the
    // smallest of them.
    void computeGains(const double* detection, uint32_t count);
    // One frame of `count` samples in place: the linked or the channel gain,
    // the meters, make-up and mix.
    void applyGains(double* samples, uint32_t count);
    void setMeterLinked(bool linked) { meterLinked = linked; }

    // What an owner reads for tests and meters.
    double channelGain(int32_t channel) const { return channelGains[channel]; }
    double reduction(int32_t channel) const { return envelopes[channel].reduction; }
    const GRMeter& meter(int32_t channel) const { return meters[channel]; }

private:
    struct Settings {
        double thresholdDb = 0.0;
        double ratioOffsetDb = 0.0;
        double thresholdLog = -0.21875;
        double attackCoef = 0.0;
        double releaseCoef = 0.0;
        double slowRiseCoef = 0.0;
        double slowFallCoef = 0.0;
        double makeupGain = 1.0;
        double inverseRatio = 0.0;
        double slopeTerm = 0.0;
        bool autoRelease = false;
        double attackMs = 0.0;
        double releaseMs = 0.0;
        double wet = 1.0;
        double dry = 0.0;
    };

    struct Envelope {
        // In units of 32 octaves: 0 none, 1 = 32 octaves.
        double reduction = 0.0;
        // The last frame's gain times its detection sample, over 128.
        double feedback = 0.0;
        double slowEnvelope = 0.0;
    };

    static constexpr double kSlowRiseExtraMs = 90.0;
    static constexpr double kSlowFallMs = 150.0;

    void updateThreshold();
    void updateTimes();

    CurveParameter parameters[kParameterCount];
    Settings settings;
    double sampleRate = 44100.0;
    Envelope envelopes[kMaxChannels];
    double channelGains[kMaxChannels] = {};
    double minimumGain = 1.0;
    bool linked = true;
    bool externalDetection = false;
    bool meterLinked = true;
    GRMeter meters[kMaxChannels];
};

} // namespace OV::DSP::CSL

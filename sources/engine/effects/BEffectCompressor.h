#pragma once
// The engine's compressor (effect type 2) with three detectors: "classic"
// (mode 0, an envelope that pulls the gain toward a full-compression gain),
// "enhanced" (mode 1, a piecewise compression curve through a second-order
// follower) and "pro" (mode 2, a soft-knee gain computer on a 32-sample
// look-ahead window, one gain for all channels, the signal delayed by 32
// frames). Modes 0 and 1 may detect on the average of all channels. Up to
// 16 channels, no dry path; the gain meters hold the gain last applied.
//
// Parameters come from the editing thread through the transfer and reach the
// sounding instance through CopyState; ProcessBlock runs on the audio thread
// and allocates nothing.

#include "engine/effects/DynamicsCurves.h"
#include "engine/effects/EffectTransfer.h"
#include "engine/units/BEffectBase.h"

#include <cstdint>

class BEffectCompressor final : public BEffectBase,
                                public effect_transfer::KindSetter<effect_transfer::PlainValues<BParFXCompressor>> {
public:
    static constexpr int32_t kLookAhead = 32;

    enum Mode : int32_t { kClassic = 0, kEnhanced = 1, kPro = 2 };

    // What the parameters give, copied whole to the sounding instance.
    struct Settings {
        float thresholdDb = -24.0f;
        float ratio = 0.25f;
        float attackMs = 50.0f;
        float releaseMs = 300.0f;
        int32_t mode = kClassic;
        bool link = true;
        float threshold = 0.0625f;
        // Mode 0.
        double attackFactor = 0.0;
        double releaseFactor = 0.0;
        float fullCompressionGain = 1.0f;
        // Mode 1.
        float smoothingRate = 0.0f;
        float decayFactor = 0.0f;
        float drive = 0.0f;
        // Mode 2.
        float proReleaseFactor = 0.0f;
        float proThresholdDb = 0.0f;
        float oneMinusRatio = 0.0f;
        float makeupDb = 0.0f;
        dynamics_curves::SmoothingLowPass smoothing;
    };

    // thresholdDb, ratio as the slope above threshold (1 no compression,
    // 0.25 is 4:1), attack and release in ms, mode 0..2, link for modes 0 and 1.
    void SetParameters(float thresholdDb, float ratio, float attackMs, float releaseMs, int32_t mode, bool link);
    void ApplyTransfer(const effect_transfer::PlainValues<BParFXCompressor>& values) override;

    // Stores the rate, resets and designs every factor again for it.
    void SetValue(float sampleRate) override;
    void SetValueDirect(float sampleRate) override;
    void Reset() override;
    // The look-ahead line goes; the detectors keep the level they followed,
    // which is no sound of its own, so the gain does not attack afresh.
    void DropHeldSignal() override;
    void CopyState(const BSoundObj& other) override;
    // Also while the pro mode's look-ahead line still holds input.
    bool IsSounding() const override;
    int32_t GetLatency() const override { return settings.mode == kPro ? kLookAhead : 0; }
    void ProcessBlock(BRenderThreadArea& context, bool overwrite) override;

    const Settings& CurrentSettings() const { return settings; }

    // The linear gain last applied to each channel (mode 2: its one gain on all).
    float gainMeter[kMaxChannels] = {};
    // Mode 2's reduction in dB (<= 0).
    float reductionMeterDb = 0.0f;
    // The gain meters as the editor shows them: each read moves them 0.2 of
    // the way to gainMeter. They start at unity so a fresh meter shows no
    // reduction.
    float shownGainMeter[kMaxChannels] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f,
                                          1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    // One meter step; 20 log10 of the first shown gain.
    float TakeGainMeterDb() override;

private:
    void DesignForRate();
    void ClearStates();
    void ClearProState();
    const float* DetectorOf(int32_t channel, int32_t channels, int32_t frames);
    void RenderClassic(BRenderThreadArea& context, int32_t channels, int32_t frames);
    void RenderEnhanced(BRenderThreadArea& context, int32_t channels, int32_t frames);
    void RenderPro(BRenderThreadArea& context, int32_t channels, int32_t frames);

    Settings settings;
    // Mode 0.
    double envelope[kMaxChannels] = {};
    double level[kMaxChannels] = {};
    // Mode 1.
    float firstState[kMaxChannels] = {};
    float secondState[kMaxChannels] = {};
    float heldLevel[kMaxChannels] = {};
    // Mode 2.
    float delayLines[kMaxChannels][kLookAhead] = {};
    int32_t delayPosition = 0;
    float peakWindow[kLookAhead] = {};
    int32_t windowPosition = 0;
    float previousKnee = 0.0f;
    double kneeHistory[2] = {};
    double smoothedHistory[2] = {};
    // Frames since the last that was not silent, up to the look-ahead: the
    // pro mode's line is empty when it reaches it.
    int32_t silentRun = kLookAhead;
    // The average of all channels for the linked detector.
    float linkedDetector[kProcessFrames] = {};
};

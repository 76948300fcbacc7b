#pragma once
// The Spirale phaser: a chain of 2 to 12 second-order all-pass stages whose
// frequency an LFO sweeps, with feedback around the chain through a band
// filter, a "Classic" and an "Ultra" range, a tempo-synced or free LFO and
// a stereo phase offset. It runs near 90 kHz (88.2 kHz from 44.1 kHz, 48 or
// 96 kHz as they are) so that the sweep's top stays below Nyquist.
//
// Rows (normalised 0..1): 0 Mode, 1 Stages, 2 Invert, 3 Feedback, 4
// Frequency, 5 Depth, 6 Mix, 7 StereoPhase, 8 Rate, 9 SpreadMod, 10 Sync, 11
// SyncNumerator, 12 SyncDenominator, 13 SyncType, 14 SpreadModPolarity, 15
// Spread. Continuous rows glide (100 ms); the switches and counts that would
// click glide through a slow bank (20 ms): a mode change is a crossfade and
// a stage change a fractional stage count.
//
// Threads: setParameter and setTempo may come from another thread than
// process: the value is published first, then its pending bit (release), and
// process takes the bits (acquire). Everything else on the audio thread, or
// while the core does not render (construction, init, setSampleRate).

#include "dsp/AlignedObject.h"
#include "dsp/ModulatableDSPCore.h"
#include "dsp/RampBank.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace ov::fxweave::dsp {

class Spirale : public ModulatableDSPCore<2, 2, 0>, public ov::memory::aligned_object<64> {
public:
    enum Row : int32_t {
        Mode,
        Stages,
        Invert,
        Feedback,
        Frequency,
        Depth,
        Mix,
        StereoPhase,
        Rate,
        SpreadMod,
        Sync,
        SyncNumerator,
        SyncDenominator,
        SyncType,
        SpreadModPolarity,
        Spread,
        kRowCount
    };
    static constexpr int32_t kParameterCount = kRowCount;
    static constexpr int32_t kMaxStages = 12;
    static constexpr int32_t kModulationInputs = 12;
    static constexpr float kMaxFeedback = 0.95f;

    Spirale();

    bool init() override;
    bool setSampleRate(float sampleRate, int32_t blockSize) override;
    void resume() override;
    // Fresh again: both banks arrive at their newest values.
    void suspend() override;
    // Stage, band and DC states from silence; a free LFO restarts at phase 0.
    void reset() override;
    void process(const float* const* inputs, float* const* outputs, uint32_t numFrames, const void* reserved,
                 int32_t reservedFlags) override;
    void updateParameters() override;
    void setParameter(uint32_t index, float value) override;
    float getParameter(uint32_t index) const override;
    bool wantsTempo() const override { return true; }
    void setTempo(double beatsPerMinute) override;
    bool wantsSongPosition() const override { return true; }
    void setSongPosition(double quarterNotes, bool playing) override;
    void copyStateFrom(const OV::FXPLUGIN::IDSPCore4Tessaro& other) override;
    std::string parameterText(int32_t index, float value) const override;

    void setDefaults() override {}
    void processInternal(const float* const* inputs, float* const* outputs, int32_t frames) override;
    bool prepareInternal(float, float, int32_t) override { return true; }
    int32_t getLatencyFrames() const override { return latency_; }

    // What the LFO runs at now, in Hz, and its phase 0..1.
    double lfoRateHz() const { return lfoRate_; }
    double lfoPhase() const { return phase_; }
    // The LFO of a channel as 0..1, smoothed at 4 Hz for a display.
    float lfoDisplay(int32_t channel) const { return display_[channel & 1]; }
    // Stages the chain runs, the faded one included.
    int32_t runningStages() const { return running_; }

private:
    struct Channel {
        double s1[kMaxStages] = {};
        double s2[kMaxStages] = {};
        double band1 = 0.0;
        double band2 = 0.0;
        double dc = 0.0;
    };

    void applyPendingRows();
    void applyRow(int32_t row, float x);
    void discretePass();
    void setSlowLane(std::size_t lane, float value);
    void recomputeModeAndStages();
    void recomputeRate();
    double lfoValue(double u) const;
    void renderSample(double x[2], double lfo[2]);
    void clearAudioState();
    float rowValue(int32_t row) const { return rows_[row].load(std::memory_order_relaxed); }

    std::atomic<float> rows_[kRowCount];
    std::atomic<uint32_t> pendingRows_{0};
    std::atomic<double> pendingTempo_{120.0};
    std::atomic<bool> tempoPending_{false};

    OV::FXPLUGIN::RampBank fast_;
    OV::FXPLUGIN::RampBank slow_;
    // Immediate recomputations asked for, and lanes that ramp (same bits).
    uint32_t dirty_ = 0;
    uint32_t ramping_ = 0;

    // Discrete slots: the normalised input, the last applied value, whether
    // it acted since the rate was set, and whether it waits for the pass.
    float slotInput_[8] = {};
    float slotValue_[8] = {};
    bool slotActed_[8] = {};
    bool slotDirty_[8] = {};

    // The mode constants crossfaded between Classic and Ultra.
    double constants_[6] = {};
    // Stage count: whole stages, the faded extra one's weight, the fractional count.
    int32_t stages_ = 2;
    double fraction_ = 0.0;
    double spreadScale_ = 1.0;
    double spreadCeiling_ = 10.0;
    double loudness_ = 1.0;
    int32_t running_ = 0;

    // LFO.
    bool freeRunning_ = true;
    int32_t numerator_ = 1;
    int32_t denominator_ = 1;
    int32_t ratioIndex_ = 0;
    double tempo_ = 120.0;
    double lfoRate_ = 0.0;
    double phase_ = 0.0;
    double increment_ = 0.0;
    double period_ = 1.0 / 44100.0;
    double maxGlide_ = 0.0;
    double glideRemaining_ = 0.0;
    double glideDirection_ = 0.0;
    double pendingGlide_ = -1.0;
    double amplitude_ = 1.0;
    double shapeO_ = 1.0;
    double shapeQ_ = 0.0;
    double shapeT_ = 1.0;
    float display_[2] = {};
    double displayCoefficient_ = 0.0;
    bool displayRestart_ = true;

    double dcCoefficient_ = 0.0;
    Channel channels_[2];
    std::vector<float> cleanInput_[2];
    int32_t latency_ = 0;
};

} // namespace ov::fxweave::dsp

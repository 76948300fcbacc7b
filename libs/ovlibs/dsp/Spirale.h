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
// Modulation inputs follow the audio channels in the input pointers, at the
// host rate, each read only while its bit in connectedModulationInputs is
// set: inputs 0 to 7 move fast lanes 0 to 7 (the rows Feedback, Frequency,
// Depth, Mix, StereoPhase, Rate, SpreadMod, Spread) sample by sample; 8 to
// 11 add the last sample of a block to Invert, Stages, Mode and
// SpreadModPolarity.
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

    // tan(w) by its series m + m^3/3 + 2m^5/15 up to the clamp point 0.6421710,
    // and above it a straight line of the series' slope there, 1.5257571: the
    // coefficients stay finite and smooth however high the notch goes.
    static double warpedTangent(double w);
    // That slope, built once at start (before the audio thread runs), never written.
    static float tangentKneeSlope();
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
    // The hertz that a Frequency or Rate value stands for in the Classic or
    // the Ultra range (the texts show it; other rows give 0).
    static float displayHertz(int32_t index, float value, bool ultra);
    // Its inverse: the value 0..1 whose hertz lies nearest `hertz`, clamped
    // to the range (typed texts come through here).
    static float valueForHertz(int32_t index, float hertz, bool ultra);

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
    void readControlInputs(const float* const* inputs, int32_t frames);
    void convertAudioInputs(const float* const* inputs, int32_t offset, int32_t frames);
    void modulateLanes(int32_t sample);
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
    // Fast lanes as this sample hears them: the bank's values, modulated.
    double lanes_[8] = {};
    // Audio-rate modulation: per fast lane its converter to the internal
    // rate, its block at that rate, whether it is heard and how many host
    // frames of silence still flush a disconnected one.
    OV::AB::SampleRateConverter modulationConverters_[8];
    std::vector<float> modulationBlocks_[8];
    uint32_t audioModulated_ = 0;
    int32_t flushFrames_[8] = {};
    uint32_t connectedBefore_ = 0;
    float slotModulation_[8] = {};
    // A host block of zeros: what a bad input block and a flushing
    // modulation input are heard as.
    std::vector<float> silence_;
    int32_t latency_ = 0;
};

} // namespace ov::fxweave::dsp

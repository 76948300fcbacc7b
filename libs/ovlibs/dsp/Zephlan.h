#pragma once
// The Zephlan flanger: four comb lines tuned to a pitch and to the intervals
// of a chord, their delays swept by one LFO, in three modes ("Standard",
// "Thru Zero", "Scan"). Below 88.2 kHz it runs at twice the host rate (at
// most 96 kHz inside), through the frame's two converters.
//
// Threads: parameters, tempo and rendering on the audio thread; init,
// setSampleRate and release on the owner's thread while nothing renders.
// While suspended (after construction and suspend) setParameter takes effect
// at once; after resume the values glide (15 ms, the chord ratios 10 ms).

#include "dsp/AlignedObject.h"
#include "dsp/GlidingPhase.h"
#include "dsp/MirroredStereoLine.h"
#include "dsp/ModulatableDSPCore.h"
#include "dsp/RampBank.h"
#include "dsp/StereoSvf.h"

#include <array>
#include <cstdint>
#include <string>

namespace ov::fxweave::dsp {

class Zephlan : public ModulatableDSPCore<2, 2, 0>, public ov::memory::aligned_object<64> {
public:
    enum Parameter : int32_t {
        Depth,
        Rate,
        Pitch,
        Voices,
        Width,
        Damping,
        Feedback,
        Invert,
        Mix,
        Detune,
        TapOffset,
        Chord,
        Mode,
        Shape,
        SyncType,
        Sync,
        SyncNumerator,
        SyncDenominator,
        kParameterCount
    };
    enum ModeKind : int32_t { Standard = 0, ThruZero = 1, Scan = 2 };
    enum ShapeKind : int32_t { Triangle = 0, SawUp = 1, SawDown = 2 };

    static constexpr int32_t kLines = 4;
    static constexpr uint32_t kLineFrames = 65536;
    // What clearing a line silences: more than the longest read at 96 kHz.
    static constexpr uint32_t kClearedFrames = 44100;
    static constexpr double kMinDelaySamples = 3.0;
    static constexpr uint32_t kFirstWriteIndex = 44100;

    // Throws std::bad_alloc.
    Zephlan();

    bool init() override;
    // False for a rate the converters refuse; nothing renders until a good one.
    bool setSampleRate(float sampleRate, int32_t blockSize) override;
    void suspend() override;
    // Clears the lines, the feedback and the LFO's smoothing; the parameters stay.
    void reset() override;
    void updateParameters() override;
    // Values are clamped to 0..1; NaN, infinities and indices from 18 on store nothing.
    void setParameter(uint32_t index, float value) override;
    // 0 for an unknown index.
    float getParameter(uint32_t index) const override;
    bool wantsTempo() const override { return true; }
    void setTempo(double beatsPerMinute) override;
    bool wantsSongPosition() const override { return true; }
    void setSongPosition(double quarterNotes, bool playing) override;
    void copyStateFrom(const IDSPCore4Tessaro& other) override;
    std::string parameterText(int32_t index, float value) const override;

    void setDefaults() override {}
    void processInternal(const float* const* inputs, float* const* outputs, int32_t frames) override;
    bool prepareInternal(float, float, int32_t) override { return true; }
    // Twice the input converter's latency while resampling, else 0.
    int32_t getLatencyFrames() const override;

    // What the lanes make of the parameters, for tests and displays.
    double tuningHz() const { return tuning_; }
    double lineDelaySamples(int32_t line) const;
    double lfoRateHz() const { return lfoRate_; }
    double lfoPhase() const { return lfo_.phase; }
    // The factor on the lines' sum before the dry/wet mix.
    double wetScale() const;
    int32_t mode() const { return mode_; }
    int32_t chord() const { return chord_; }

private:
    struct Line {
        Line() : samples(kFirstWriteIndex) {}
        MirroredStereoLine<kLineFrames> samples;
        // The recent line inputs for the damping filter's five taps, newest at ringIndex.
        std::array<StereoFrame, 8> ring{};
        uint32_t ringIndex = 0;
        double delaySamples = kMinDelaySamples;
        double sweepSpan = 0.0;
        double tapOffset = 0.0;
        double feedbackGain = 0.0;
        StereoFrame feedbackState;
        double scanGain = 0.0;
        double scanTarget = 0.0;
    };

    void applyLane(int32_t lane);
    void applyAllLanes();
    void updateDepth();
    void updateDelays();
    void updateFeedback();
    void updateShelf();
    void updateScanTargets(double phase);
    void updateLfoRate();
    double lane(int32_t index) const { return static_cast<double>(fast_.current(static_cast<std::size_t>(index))); }
    double voiceGain(int32_t line) const;

    std::array<float, kParameterCount> values_{};
    OV::FXPLUGIN::RampBank fast_;
    OV::FXPLUGIN::RampBank slow_;
    std::array<Line, kLines> lines_;
    GlidingPhase lfo_;
    StereoLowShelf shelf_;

    double rate_ = 44100.0;
    double depth_ = 0.0;
    double tuning_ = 0.0;
    double lfoRate_ = 0.0;
    double smoothedLfo_ = 1.0;
    double lfoSmoothing_ = 0.0;
    double scanSmoothing_ = 0.0;
    std::array<double, kLines> voiceGains_{1.0, 0.0, 0.0, 0.0};
    // cos and sin of -pi x/4 and -pi x/80 (the positive angles flip the sine).
    double wideCos_ = 1.0, wideSin_ = 0.0, narrowCos_ = 1.0, narrowSin_ = 0.0;
    double blend_ = 0.0;
    std::array<double, 5> damping_{0.0, 0.0, 1.0, 0.0, 0.0};
    double feedbackBase_ = 0.0;
    double inputNorm_ = 1.0;
    double polarity_ = 1.0;

    int32_t chord_ = 0;
    int32_t mode_ = Standard;
    int32_t shape_ = Triangle;
    int32_t ratioIndex_ = 0;
    bool synced_ = false;
    int32_t numerator_ = 1;
    int32_t denominator_ = 1;
    double tempo_ = 120.0;
    bool rateDirty_ = true;
};

} // namespace ov::fxweave::dsp

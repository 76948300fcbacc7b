#pragma once
// One stereo delay of the Echora delay core. Kind 0 ("Modern", "Diffusion")
// is a sample ring read with cubic interpolation that re-times by a
// cross-fade; kinds 1-3 ("Analogue", "Tape", "Vintage") are clocked rings of
// cells whose speed follows the delay time, so a time change bends the
// pitch, coloured on the way in. A bypassed line fades into a wire over
// 80 ms and clears.
//
// setSampleRate allocates and runs on the control thread with the line
// stopped; everything else runs on the core's processing thread. The delays
// and the re-time request are atomic so a re-time set between two samples
// is seen whole.

#include "dsp/AlignedFloatBuffer.h"
#include "dsp/StateVariableFilter.h"
#include "dsp/echora/AntiderivativeShaper.h"
#include "dsp/echora/BucketBrigadeFilter.h"
#include "dsp/echora/BucketBrigadeStage.h"
#include "dsp/echora/LinearGlide.h"
#include "dsp/echora/OnePoleGlide.h"
#include "dsp/echora/TapeSaturator.h"
#include "dsp/echora/VarispeedHead.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace OV::DSP {

struct TriangleLfo;
struct SineOscillator;
class WowFlutterSource;

// The two rings of a line; lines of the single and the first dual chain
// share theirs, as only one of the chains runs.
struct EchoBufferPair {
    AlignedFloatBuffer left;
    AlignedFloatBuffer right;
};

// The core's modulation sources a line reads (it never steps them).
struct EchoModulationSources {
    const TriangleLfo* lfo1 = nullptr;
    const TriangleLfo* lfo2 = nullptr;
    const SineOscillator* sine = nullptr;
    const WowFlutterSource* wowFlutter = nullptr;
};

class EchoLine {
public:
    static constexpr float kMostCellsPerSample = 50.5f;

    EchoLine(EchoBufferPair& shared, const EchoModulationSources& sources);
    explicit EchoLine(const EchoModulationSources& sources);
    EchoLine(const EchoLine&) = delete;
    EchoLine& operator=(const EchoLine&) = delete;

    // Sizes the rings for maxMs plus half the stereo range; false (and
    // nothing changed) for a rate that is not finite and positive. Throws
    // std::bad_alloc and keeps the old rings.
    bool setSampleRate(double minMs, double maxMs, double sampleRate, double stereoRangeMs);
    // 0 plain, 1 bucket brigade, 2 tape, 3 vintage; out of range is clamped.
    void setKind(int32_t kind);
    // p: fraction of minMs..maxMs; stereo: -1..1 of the stereo range, +
    // lengthens the left side.
    void setPosition(double p, double stereo);
    void setGain(float gain) { gain_.setTarget(gain); }
    void setLevel(float level) { level_.setTarget(level); }
    void setBypass(bool on);
    // outL = L cos + R sin, outR = L sin + R cos: pi/2 swaps the channels.
    void setRotation(double angle);

    // Once per sample, write before read.
    void write(float left, float right);
    void read(float& left, float& right);
    void clear(bool withBuffers);

    // The parameter table's setters, values 0..1.
    void setModernDepth(float x);
    void setAnalogueDepth(float x);
    void setTapeDepth(float x);
    void setVintageDepth(float x);
    void setModernStereo(float x);
    void setAnalogueStereo(float x);
    void setVintageStereo(float x);
    void setTapeAge(float x);
    void setTapeDrive(float x);
    void setTapeNoise(float x);
    // Chip type 0..3 and clock scale 0.5 or 1.
    void setBbdType(int32_t stageType, double clockScale);
    // Clock ratio 0.125..1, colour 0..1, nearest-cell read.
    void setVintageQuality(double ratio, float colour, bool plainRead);

    int32_t kind() const { return kind_; }
    int32_t bufferSize() const { return buffers_->left.size(); }
    double sampleRate() const { return sampleRate_; }
    double delayLeft() const { return delayLeft_.load(std::memory_order_relaxed); }
    double delayRight() const { return delayRight_.load(std::memory_order_relaxed); }
    double speedLeft() const { return speedLeft_; }
    double speedRight() const { return speedRight_; }
    double clockCells() const { return clockCells_; }
    double clockTarget() const { return clockTarget_; }
    bool bypassed() const { return bypassed_; }
    int32_t maxSamples() const { return maxSamples_; }

private:
    void init();
    void chooseDepth();
    void updateClock();
    void updateSpeeds();
    void setStereoFlag(int32_t forKind, bool on);
    void readPlain(float& left, float& right);
    void readClocked(float& left, float& right);
    float colour(int32_t channel, float x);

    std::unique_ptr<EchoBufferPair> owned_;
    EchoBufferPair* buffers_ = nullptr;
    EchoModulationSources sources_;

    double sampleRate_ = 44100.0;
    int32_t minSamples_ = 0;
    int32_t maxSamples_ = 0;
    int32_t stereoRangeSamples_ = 0;
    double minMs_ = 0.0;
    double maxMs_ = 5500.0;
    int32_t kind_ = 0;
    std::atomic<double> delayLeft_{0.0};
    std::atomic<double> delayRight_{0.0};
    std::atomic<bool> retimePending_{false};

    int32_t count_ = 0;
    double readLeft_ = 0.0;
    double readRight_ = 0.0;
    double nextLeft_ = 0.0;
    double nextRight_ = 0.0;
    LinearGlide<double> timeFade_;

    float modDepth_ = 0.0f;
    float modernDepth_ = 0.0f;
    float analogueDepth_ = 0.0f;
    float tapeDepth_ = 0.0f;
    float vintageDepth_ = 0.0f;
    float modScale_ = 0.0f;
    float modCentre_ = -2.0f;
    bool stereoFlags_[4] = {false, false, false, false};
    LinearGlide<float> stereoModFade_;

    LinearGlide<float> gain_;
    LinearGlide<float> level_;
    LinearGlide<float> bypassFade_;
    bool bypassed_ = false;
    float heldLeft_ = 0.0f;
    float heldRight_ = 0.0f;
    float cosTheta_ = 1.0f;
    float sinTheta_ = 0.0f;

    VarispeedHead heads_[2];
    double clockCells_ = 1.0;
    double clockTarget_ = 1.0;
    double speedLeft_ = 0.0;
    double speedRight_ = 0.0;
    OnePoleGlide<double> clockFade_;
    double bbdClockScale_ = 1.0;
    int32_t bbdType_ = 0;
    double vintageClockRatio_ = 1.0;
    float tapeJitter_ = 0.0f;
    float tapeBias_ = 0.0f;
    bool plainRead_ = false;
    float vintageColour_ = 1.0f;
    float vintageSmoothing_ = 0.0f;
    float vintageState_[2] = {0.0f, 0.0f};

    StateVariableFilter writeFilters_[2];
    BucketBrigadeStage brigadeStages_[2];
    BucketBrigadeFilter brigadeFilters_[2];
    TapeSaturator tapeSaturators_[2];
    AntiderivativeShaper vintageShapers_[2];
};

} // namespace OV::DSP

#pragma once
// A stereo pitch shifter of up to +-13 semitones: each voice (left, right) is
// a pair of overlapping grains read from a half-second ring at another speed
// than it is written. Grain length follows the pitch, random variation and
// detected transients; the grain window blends a triangle, a half sine and a
// Hann shape. When both voices come to the same pitch the right voice's
// grains are brought into step with the left's.
//
// Parameters (0..1): 0-2 pitch of both voices and the left and right offsets
// (24x - 12 semitones), 3-5 the same in cents (200x - 100), 6 mix, 7 grain
// size, 8 pitch tracking, 9 overlap, 10 window shape, 11 random range, 12
// random minimum, 13 random amount, 14 length smoothing, 15 envelope release,
// 16 transient release, 17 transient shortening, 18 character (writes 7 to 17
// from one of three sets).
//
// suspend (the fresh state, as after construction) makes parameter changes
// take effect at once; after resume they glide over 40 ms. reset clears the
// audio state. Rendering thread only for process and updateParameters; no
// locks, no allocation there. setSampleRate allocates the rings.

#include "dsp/AlignedFloatBuffer.h"
#include "dsp/AlignedObject.h"
#include "dsp/IDSPCore.h"
#include "dsp/RampBank.h"
#include "dsp/StateVariableFilter.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace OV::DSP {

class GrainWindows;

class PitchShifter : public OV::FXPLUGIN::IDSPCore, public ov::memory::aligned_object<64> {
public:
    static constexpr int32_t kParameterCount = 19;
    static constexpr float kMaxPitch = 13.0f;

    // Throws std::bad_alloc when the bank or the shared windows or noise
    // cannot be built.
    PitchShifter();

    bool init() override;
    void release() override {}
    // Rates outside 1 kHz..1 MHz, a block size below 1 or a failed
    // allocation are refused and leave the core as it was.
    bool setSampleRate(float sampleRate, int32_t blockSize) override;
    void resume() override;
    void suspend() override { fresh_ = true; }
    void reset() override;
    void process(const float* const* inputs, float* const* outputs, uint32_t numFrames, const void* reserved,
                 int32_t reservedFlags) override;
    void updateParameters() override { bank_.tick(); }
    int32_t getNumInputs() const override { return 2; }
    int32_t getNumOutputs() const override { return 2; }
    bool queryReserved() const override { return false; }
    // Non-finite values and unknown indices are ignored; values are clamped to 0..1.
    void setParameter(uint32_t index, float value) override;
    float getParameter(uint32_t index) const override;
    bool wantsTempo() const override { return false; }
    void setTempo(double) override {}
    bool wantsSongPosition() const override { return false; }
    void setSongPosition(double, bool) override {}

    // Grain length in samples for a voice at `pitch` semitones.
    int32_t grainLength(float pitch) const;
    float pitchLeft() const { return pitchLeft_; }
    float pitchRight() const { return pitchRight_; }
    // The wet gain each voice gets next (lanes 4 and 5).
    float wetGain(int32_t voice) const { return bank_.pending(voice == 0 ? kLeftGainLane : kRightGainLane); }
    int32_t ringCapacity() const { return ring_[0].size(); }
    float minGrain() const { return minGrain_; }
    // The nearer of the left voice's two grain taps, a negative offset in
    // samples from the newest: what the voice currently delays by.
    double readLag() const { return std::max(taps_[kLeftA].position, taps_[kLeftB].position); }
    float maxGrain() const { return maxGrain_; }

private:
    struct Grain {
        int32_t length = 0;
        int32_t fadeIn = 0;
        int32_t fadeOut = 0;
        int32_t counter = 0;
    };
    // Offset from the newest sample and its change per sample.
    struct GrainTap {
        double position = 0.0;
        double increment = 0.0;
    };
    enum GrainIndex { kLeftA = 0, kLeftB = 1, kRightA = 2, kRightB = 3 };

    enum Lane : int32_t {
        kShapeLane = 0,
        kOverlapLane = 1,
        kShortenLane = 2,
        kMixLane = 3,
        kLeftGainLane = 4,
        kRightGainLane = 5,
    };
    // The 5 Hz high-pass on a voice's output.
    struct HighPass {
        float a1 = 0.0f, a2 = 0.0f, a3 = 0.0f;
        float ic1 = 0.0f, ic2 = 0.0f;
        float process(float x)
        {
            const float v = x - ic2;
            const float band = a1 * ic1 + a2 * v;
            const float low = ic2 + a2 * ic1 + a3 * v;
            ic1 = 2.0f * band - ic1;
            ic2 = 2.0f * low - ic2;
            return x - 2.0f * band - low;
        }
    };

    void updatePitches();
    void updateWetGains();
    void designDetector();
    float decayFactor(float x) const;
    int32_t nextFadeOut(int32_t previous, float factor, float pitch) const;
    void drawRandomFactor();
    void restartGrain(int32_t grain, int32_t partner, float pitch, double speed);
    // A grain cut to `length` samples, half of them (at least one) fading in.
    void startSyncGrain(int32_t grain, int32_t length, double speed);
    void setTap(int32_t grain, double speed);
    void shortenGrain(int32_t grain, int32_t partner, float pitch);
    void scheduleFree();
    void scheduleSync();
    float windowGain(const Grain& g) const;
    float readRing(int32_t channel, double position) const;

    OV::FXPLUGIN::RampBank bank_;
    float parameters_[kParameterCount] = {};
    StateVariableFilter detector_[2];
    float envelope_ = 0.0f;
    float transient_ = 0.0f;
    float transientDecay_ = 0.0f;
    float envelopeDecay_ = 0.0f;
    AlignedFloatBuffer ring_[2];
    int32_t writeCount_ = 0;
    HighPass highPass_[2];
    float pitchLeft_ = 0.0f;
    float pitchRight_ = 0.0f;
    double rateLeft_ = 0.0;
    double rateRight_ = 0.0;
    // Re-synchronisation of the right voice's grains with the left's.
    bool aligned_ = false;
    bool r1_ = false, r2_ = false, r3_ = false, r4_ = false;
    bool syncing_ = false;
    bool fresh_ = true;
    float randomFactor_ = 1.0f;
    float lengthSmoothing_ = 0.0f;
    float shortenAmount_ = 0.0f;
    Grain grains_[4];
    GrainTap taps_[4];
    uint32_t randomIndex_ = 0;
    float sampleRate_ = 0.0f;
    float maxGrain_ = 0.0f;
    float minGrain_ = 0.0f;
    float semitones_[3] = {};
    float cents_[3] = {};
    float grainBase_ = 0.0f;
    float pitchTracking_ = 0.0f;
    float randomBase_ = 1.0f;
    float randomMin_ = 0.0f;
    float randomAmount_ = 0.0f;
    const GrainWindows* windows_;
    // The process's noise table, built by the first constructor if need be.
    const std::vector<float>* noise_;
};

} // namespace OV::DSP

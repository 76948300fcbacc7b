#pragma once
// A stereo look-ahead limiter. The detector is the envelope of the analytic
// signal (the magnitudes of a Hilbert all-pass network's pairs) together with
// the raw peaks; the gain is held against the peaks of a look-ahead window,
// smoothed by a Hann window over that window and applied to the audio
// delayed by the window length less one frame, so a peak meets a gain that
// has already come down. Inputs: left, right, key left, key right; two
// outputs.
//
// Parameters (normalised 0..1): 0 threshold (-40 dB at 0, 0 dB at 1),
// 1 release (1 s at 1), 2 ceiling (-40.05 .. -0.35 dB), 3 key switch; read
// only: 4 the current gain, 5 the gain reduction (1 at 40 dB), 6 and 7 the
// input and output meters.

#include "dsp/AlignedObject.h"
#include "dsp/HilbertAllpassNetwork.h"
#include "dsp/IDSPCore.h"
#include "dsp/RampBank.h"

#include <cstdint>
#include <vector>

namespace OV::DSP {

class HilbertLimiter : public OV::FXPLUGIN::IDSPCore4Tessaro, public ov::memory::aligned_object<64> {
public:
    static constexpr int32_t kParameterCount = 8;
    static constexpr int32_t kSettableParameters = 4;
    static constexpr int32_t kGain = 4;
    static constexpr int32_t kGainReduction = 5;
    static constexpr int32_t kInputMeter = 6;
    static constexpr int32_t kOutputMeter = 7;

    // A short window (32 frames at 44.1 kHz) or the engine's long one (128).
    explicit HilbertLimiter(bool shortWindow = false);

    bool init() override;
    void release() override {}
    bool setSampleRate(float sampleRate, int32_t blockSize) override;
    void resume() override;
    // Fresh again: parameter changes act at once.
    void suspend() override;
    // Rings, followers and the smoother start from silence.
    void reset() override;
    // Calls longer than the block size given to setSampleRate are split.
    void process(const float* const* inputs, float* const* outputs, uint32_t numFrames, const void* reserved,
                 int32_t reservedFlags) override;
    void updateParameters() override { ramp_.tick(); }
    void setParameter(uint32_t index, float value) override;
    float getParameter(uint32_t index) const override;
    void copyStateFrom(const IDSPCore4Tessaro& other) override;
    bool setNumInputs(int32_t count) override;
    bool setNumOutputs(int32_t count) override;
    // The audio's delay: the window length less one frame.
    int32_t getLatency() const override { return window_ - 1; }

    int32_t window() const { return window_; }
    int32_t rateFactor() const { return rateFactor_; }
    const HilbertAllpassNetwork& network() const { return network_; }

private:
    // A power-of-two ring of floats; every index is masked.
    struct Ring {
        std::vector<float> samples = std::vector<float>(1, 0.0f);
        uint32_t mask = 0;
        void resize(int32_t length);
        void clear();
        float& at(uint32_t index) { return samples[index & mask]; }
        float at(uint32_t index) const { return samples[index & mask]; }
    };

    // The Hann-window FIR over the last N gains, computed recursively: a comb
    // and a resonator, restarted from N fresh samples once per period so
    // rounding cannot pile up.
    struct HannGainSmoother {
        int32_t length = 32;
        double reciprocal = 1.0 / 32.0;
        double cosine = 0.9807852804032304;
        double twiceCosine = 1.9615705608064609;
        int32_t period = 44100;
        int32_t count = 0;
        std::vector<double> ring = std::vector<double>(64, 0.0);
        uint32_t writeIndex = 0;
        uint32_t mask = 63;
        double y = 0.0, y1 = 0.0, y2 = 0.0, sum = 0.0;
        double shadowY1 = 0.0, shadowY2 = 0.0, shadowSum = 0.0;

        void resize(int32_t window, int32_t restartPeriod);
        void clear();
        double step(double gain);
    };

    // The loudest decibel value of a channel's last N, held until it leaves.
    struct PeakWindow {
        float peak = -100.0f;
        int32_t countdown = 0;
        float update(const Ring& ring, uint32_t newest, int32_t window);
    };

    void processFrames(const float* const* inputs, float* const* outputs, int32_t offset, int32_t frames);
    void applyRelease();
    void setGainLane(std::size_t lane, float value);

    float sampleRate_ = 0.0f;
    OV::FXPLUGIN::RampBank ramp_;
    int32_t blockSize_ = 0;
    int32_t rateFactor_ = 1;
    int32_t window_ = 0;
    float values_[3] = {};
    float reduction_ = 0.0f;
    float inputMeter_ = -40.0f;
    float outputMeter_ = -40.0f;
    float warp_ = 0.89f;
    bool sideChain_ = false;
    float releaseTime_ = 0.01f;
    PeakWindow peakLeft_;
    PeakWindow peakRight_;
    HannGainSmoother smoother_;
    HilbertAllpassNetwork network_;
    float envelopeLeft_ = 0.0f;
    float envelopeRight_ = 0.0f;
    float envelopeAttack_ = 0.0f;
    float envelopeRelease_ = 0.0f;
    float follower_ = 0.0f;
    float level_ = 0.0f;
    float releaseCoefficient_ = 0.0f;
    float levelCoefficient_ = 0.0f;
    float meterRelease_ = 0.0f;
    Ring audioLeft_;
    Ring audioRight_;
    Ring decibelsLeft_;
    Ring decibelsRight_;
    uint32_t writeIndex_ = 0;
    std::vector<float> gains_;
    int32_t baseWindow_ = 128;
};

} // namespace OV::DSP

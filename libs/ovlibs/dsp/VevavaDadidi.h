#pragma once
// The Stoned phaser: a stereo chain of up to 20 second-order sections swept
// by one LFO through a fitted frequency curve, the circuit's regeneration
// folded into the sections, analogue-derived input and feedback filters, a
// color switch (sweep range and feedback) and a dry/wet mix.
//
// Parameters (0..1): 0 color, 1 sync, 2 feedback polarity, 3 feedback amount,
// 4 rate, 5 sweep low, 6 sweep high, 7 stereo offset, 8 mix, 9 sections
// (trunc(20 x)). Read-only 10: the LFO position, 0 while suspended.
// The chain of N sections is P / (1 - f P), P the 2N-th power of one
// first-order all-pass, f the feedback: solved each frame without a delay in
// the loop, so it stays bounded however fast the sweep moves.
// Suspended, parameters take effect at once; running, a feedback or section
// change fades the wet level out, switches and fades back in, and the other
// controls glide over 30 ms.
//
// Rendering thread only; no locks, no allocation.

#include "dsp/AlignedObject.h"
#include "dsp/CoefficientRamp.h"
#include "dsp/IDSPCore.h"
#include "dsp/LFOHelper.h"

#include <array>
#include <cstdint>

namespace OV::DSP {

class VevavaDadidi : public OV::FXPLUGIN::IDSPCore, public ov::memory::aligned_object<64> {
public:
    static constexpr int32_t kParameterCount = 10;
    static constexpr int32_t kLfoPositionIndex = 10;
    static constexpr int32_t kMaxSections = 20;
    static constexpr float kFeedbackLimit = 0.85f;

    VevavaDadidi();

    bool init() override;
    void release() override {}
    bool setSampleRate(float sampleRate, int32_t blockSize) override;
    void resume() override;
    void suspend() override { fresh_ = true; }
    void reset() override;
    void process(const float* const* inputs, float* const* outputs, uint32_t numFrames, const void* reserved,
                 int32_t reservedFlags) override;
    void updateParameters() override;
    int32_t getNumInputs() const override { return 2; }
    int32_t getNumOutputs() const override { return 2; }
    bool queryReserved() const override { return false; }
    void setParameter(uint32_t index, float value) override;
    float getParameter(uint32_t index) const override;
    bool wantsTempo() const override { return true; }
    void setTempo(double beatsPerMinute) override { lfo_.setTempo(beatsPerMinute); }
    bool wantsSongPosition() const override { return true; }
    void setSongPosition(double quarterNotes, bool playing) override { lfo_.setSongPosition(quarterNotes, playing); }

    // The section count and feedback in force.
    int32_t sections() const { return sections_; }
    float feedback() const { return feedback_; }

private:
    enum Lane : std::size_t { kCentreLane = 0, kRangeLane = 1, kWetLane = 2, kOffsetLane = 3 };

    void updateFeedback();
    void applyFeedback();
    void updateWet();
    void updateSweep();
    void designFilters();
    // While suspended every lane takes its target at the next tick.
    void settleWhileFresh();

    std::array<float, kParameterCount> parameters_{};
    bool fresh_ = true;
    float sampleRate_ = 44100.0f;
    float sweepMin_ = 0.0f;
    float sweepMax_ = 0.0f;
    float sweepMinScale_ = 0.0f;
    float sweepMaxScale_ = 0.0f;
    float feedbackSign_ = 1.0f;
    float feedback_ = 0.0f;
    float wetCeiling_ = 0.5f;
    float pendingFeedback_ = 0.0f;
    bool pendingChange_ = false;
    int32_t sections_ = 0;
    int32_t requestedSections_ = 0;
    CoefficientRamp<4> ramp_;
    LFOHelper lfo_;
    // The sweep curve's value of the previous frame, per channel.
    std::array<float, 2> curve_{};
    float frequencyScale_ = 0.0f;
    // Lanes 0-1 the input filter of left and right, 2-3 the feedback filter
    // of the previous chain outputs (shared poles).
    std::array<float, 4> b0_{}, b1_{}, b2_{}, a1_{}, a2_{}, s1_{}, s2_{};
    std::array<float, 2> chainOutput_{};
    std::array<float, 4> mixGains_{};
    // Each section is two first-order all-passes at the swept frequency; the
    // states of both channels side by side.
    std::array<std::array<double, 2>, 2 * kMaxSections> stageStates_{};
};

} // namespace OV::DSP

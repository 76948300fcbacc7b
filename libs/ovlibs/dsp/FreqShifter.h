#pragma once
// Single-sideband frequency shifting of a stereo signal: every frequency moves
// up or down by a fixed number of hertz. A Hilbert network splits each channel
// into a quadrature pair, a rotating phasor mixes it to the upper and the
// lower sideband, and a blend per channel chooses between them.
//
// Parameters (0..1): 0 left blend, 1 right blend (0 down, 1 up), 2 shift
// (0..10 Hz below the middle, 10..1000 Hz above), 3 mix. No smoothing: a
// change acts at the next frame. Rendering thread only; no locks, no heap.

#include "dsp/HilbertAllpassNetwork.h"
#include "dsp/IDSPCore.h"

#include <cstdint>

namespace OV::DSP {

class alignas(64) FreqShifter : public OV::FXPLUGIN::IDSPCore {
public:
    static constexpr int32_t kParameterCount = 4;
    // The network's warp: its 90-degree band then lies from about 200 Hz to 20 kHz.
    static constexpr float kWarp = -0.3f;

    bool init() override { return true; }
    void release() override {}
    // Rates outside 1 kHz..1 MHz or a block size below 1 are refused.
    bool setSampleRate(float sampleRate, int32_t blockSize) override;
    // Nothing is smoothed: suspended or not, changes act at the next frame.
    void resume() override {}
    void suspend() override {}
    void reset() override;
    void process(const float* const* inputs, float* const* outputs, uint32_t numFrames, const void* reserved,
                 int32_t reservedFlags) override;
    void updateParameters() override {}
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

    // Parameter 2 in hertz.
    static float shiftForControl(float x);
    float shiftHz() const { return shiftHz_; }
    const HilbertAllpassNetwork& network() const { return network_; }

private:
    void updateStep();

    float blendLeft_ = 0.0f;
    float blendRight_ = 0.0f;
    float mix_ = 0.0f;
    float frequencyControl_ = 0.0f;
    float sampleRate_ = -1.0f;
    float shiftHz_ = 0.0f;
    HilbertAllpassNetwork network_;
    double phasorRe_ = 1.0;
    double phasorIm_ = 0.0;
    double stepCos_ = 0.0;
    double stepSin_ = 0.0;
    double phaseIncrement_ = 0.0;
    double amplitude_ = 0.0;
};

} // namespace OV::DSP

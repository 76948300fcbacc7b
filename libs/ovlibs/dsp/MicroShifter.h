#pragma once
// A small stereo detune for doubling: each channel reads a 50 ms ring with a
// pointer that runs slightly faster or slower than the writer, modulated by a
// slow triangle LFO, and crossfades to a second read where the pointer meets
// the write position. The two reads are mixed with width control.
//
// Parameters (0..1): 0 left and 1 right detune (2x - 1 semitones), 2 width,
// 3 mix, 4 output gain, 5 modulation depth. suspend (the fresh state, as
// after construction) makes changes take effect at once; after resume they
// glide over 40 ms. Rendering thread only for process and updateParameters;
// no locks, no allocation there. setSampleRate allocates the rings.

#include "dsp/AlignedFloatBuffer.h"
#include "dsp/AlignedObject.h"
#include "dsp/IDSPCore.h"
#include "dsp/RampBank.h"

#include <cstdint>

namespace OV::DSP {

class MicroShifter : public OV::FXPLUGIN::IDSPCore, public ov::memory::aligned_object<64> {
public:
    static constexpr int32_t kParameterCount = 6;

    // Throws std::bad_alloc when the bank cannot be built.
    MicroShifter();

    bool init() override;
    void release() override;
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

    int32_t bufferLength() const { return bufferLength_; }
    int32_t crossfadeLength() const { return crossfadeLength_; }
    float readPosition(int32_t channel) const { return readPosition_[channel]; }

private:
    enum Lane : int32_t {
        kLeftDetuneLane = 0,
        kRightDetuneLane = 1,
        kMixLane = 2,
        kWidthLane = 3,
        kDepthLane = 4,
        kGainLane = 5,
    };

    float readAt(int32_t channel, float position) const;
    float channelSample(int32_t channel, float input);

    OV::FXPLUGIN::RampBank bank_;
    float parameters_[kParameterCount] = {};
    float sampleRate_ = 0.0f;
    int32_t bufferLength_ = 0;
    int32_t crossfadeLength_ = 0;
    bool fresh_ = true;
    int32_t writeIndex_[2] = {};
    float readPosition_[2] = {};
    AlignedFloatBuffer buffers_[2];
    float lfoValue_ = 0.0f;
    float lfoStep_ = 0.0f;
    float lfoDirection_ = 1.0f;
    float smoothedLfo_ = 0.0f;
    float smoothing_ = 0.0f;
};

} // namespace OV::DSP

#pragma once
// The stereo tube stage: an optional input high-pass, a sag that lowers the
// input gain as the output grows, four-times oversampled soft saturation and
// an optional tone chain (12 kHz low-pass, 80 Hz low shelf, second low-pass,
// output high-pass). Values always ramp; the bypass lane ramps on resume and
// suspend so that a host can fade the stage in and out, and processing
// itself never reads it. The compressor core runs one per channel strip at
// four times its rate.
//
// Audio thread: process and updateParameters; setParameter between blocks.
// Nothing allocates.

#include "dsp/AlignedObject.h"
#include "dsp/CoefficientRamp.h"
#include "dsp/IDSPCore.h"

#include <cstdint>

namespace OV::DSP {

class WarmTube : public OV::FXPLUGIN::IDSPCore, public ov::memory::aligned_object<64> {
public:
    static constexpr int32_t kParameterCount = 7;
    enum Lane : int32_t {
        kSag = 0,
        kToneFrequency = 1,
        kShelfGain = 2,
        kBypass = 3,
        kInputGain = 4,
        kExponent = 5,
        kCompensation = 6,
        kOutputGain = 7,
    };

    // Coefficients of a direct-form II section, already divided by a0.
    struct Section {
        float a1 = 0.0f;
        float a2 = 0.0f;
        float b0 = 0.0f;
        float b1 = 0.0f;
        float b2 = 0.0f;
    };

    // The Catmull-Rom weight of tap t (-2 .. 1) at fraction x; 0 for other taps.
    static float catmullRomWeight(int32_t tap, float x);
    // The curve of one sub-sample at input gain g and exponent k.
    static float saturate(float sample, float gain, float exponent);
    // (1.33 - 0.33 |x|) x: the drive the gain, exponent and compensation follow.
    static float shapedDrive(float drive);

    WarmTube() = default;

    bool init() override;
    void release() override {}
    bool setSampleRate(float sampleRate, int32_t blockSize) override;
    void resume() override;
    void suspend() override;
    void reset() override;
    void process(const float* const* inputs, float* const* outputs, uint32_t numFrames, const void* reserved,
                 int32_t reservedFlags) override;
    void updateParameters() override { ramp.tick(); }
    int32_t getNumInputs() const override { return 2; }
    int32_t getNumOutputs() const override { return 2; }
    bool queryReserved() const override { return false; }
    void setParameter(uint32_t index, float value) override;
    float getParameter(uint32_t index) const override;
    bool wantsTempo() const override { return false; }
    void setTempo(double) override {}
    bool wantsSongPosition() const override { return false; }
    void setSongPosition(double, bool) override {}

    float sampleRate = 44100.0f;
    float parameters[kParameterCount] = {};
    float drive = 0.0f;
    float sag = 0.0f;
    float shelfGainDb = 0.0f;
    float toneFrequency = 0.0f;
    float outputGainDb = 0.0f;
    bool inputHighPassOn = false;
    bool toneChainOn = false;

    // Input high-pass: stage 1 and 2 of both channels, their states and outputs.
    float highPassCoefficient[2] = {};
    float highPassState[2][2] = {};
    float highPassOutput[2][2] = {};

    float upsampling[4][4] = {};
    float decimation[4][4] = {};
    // Newest first.
    float inputHistory[2][4] = {};
    float shapedHistory[2][4][4] = {};

    float sagCoefficient = 0.0f;
    float sagEnvelope[2] = {};
    float lastOutput[2] = {};
    float outputHighPassCoefficient = 0.0f;

    Section lowPass12k;
    Section lowShelf;
    Section toneLowPass;
    // Direct-form II states of the three sections and the output high-pass,
    // and each stage's output of the previous frame.
    float sectionState[2][3][2] = {};
    float highPassLow[2] = {};
    float highPassInput[2] = {};
    float stageOutput[2][3] = {};

    CoefficientRamp<8> ramp;

private:
    void applyDrive(float value);
    void setOutputGain();
    void designShelf(float gainDb);
    void designLowPass(Section& section, float frequency) const;
    float toneChain(int32_t channel, float x);
    void clearAudioState();
};

} // namespace OV::DSP

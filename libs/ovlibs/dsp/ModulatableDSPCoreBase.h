#pragma once
// The frame of the library's modulation cores (phaser, chorus, flanger): a
// core that renders at an internal rate of its own choice near 44.1 kHz,
// converted from and to the host rate around it. The concrete core plugs in
// through four operations: its defaults, its render at the internal rate,
// its preparation for that rate and its latency.
//
// Threads: everything on the audio thread except construction, init,
// release and setSampleRate, which the owner calls while the core is not
// rendering. setSampleRate allocates the work buffers; process never does.

#include "ab/SampleRateConverter.h"
#include "dsp/IDSPCore.h"
#include "dsp/ModulatableComponent.h"
#include "dsp/ParameterStringProvider.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ov::fxweave::dsp {

class ModulatableDSPCoreBase : public OV::FXPLUGIN::IDSPCore4Tessaro,
                               public ParameterStringProvider,
                               public ModulatableComponent {
public:
    // The rate the template's choice of internal rate aims at.
    static constexpr double kTargetRate = 44100.0;
    static constexpr int32_t kRampMilliseconds = 20;

    ModulatableDSPCoreBase(int32_t inputs, int32_t outputs, int32_t modulationInputs, int32_t oversampling);

    void release() override;
    // Picks the internal rate 2^round(log2(2^e 44100 / rate)) x rate, sets up
    // the converters and calls prepareInternal. False for a rate the
    // converters refuse (nothing renders until a good rate comes).
    bool setSampleRate(float sampleRate, int32_t blockSize) override;
    // Clears both converters' history; the parameters stay.
    void reset() override;
    // Longer calls than the block size of setSampleRate are split.
    void process(const float* const* inputs, float* const* outputs, uint32_t numFrames, const void* reserved,
                 int32_t reservedFlags) override;
    int32_t getLatency() const override { return getLatencyFrames(); }
    std::string parameterText(int32_t index, float value) const override;

    // The family's own operations.
    // Writes the default normalised values; init calls it first.
    virtual void setDefaults() = 0;
    // Renders frames at the internal rate; inputs and outputs may alias.
    virtual void processInternal(const float* const* inputs, float* const* outputs, int32_t frames) = 0;
    // Coefficients and buffers for the internal rate, on the owner's thread.
    virtual bool prepareInternal(float internalRate, float resamplingFactor, int32_t internalBlock) = 0;
    // The audio's delay in host frames, converters included.
    virtual int32_t getLatencyFrames() const = 0;

    float hostRate() const { return hostRate_; }
    int32_t hostBlockSize() const { return hostBlock_; }
    float internalRate() const { return internalRate_; }
    // Internal rate over host rate.
    float resamplingFactor() const { return resamplingFactor_; }
    int32_t internalBlockSize() const { return internalBlock_; }
    bool isResampling() const { return resampling_; }
    int32_t rampBlocks() const { return rampBlocks_; }
    float rampStep() const { return rampStep_; }
    // The two converters' delay in host frames (0 without resampling).
    int32_t converterLatency() const;

protected:
    // Sets up the frame for a given internal rate and block: converters,
    // work buffers, the 20 ms ramp length. False when the converters refuse.
    bool configureRates(float hostRate, int32_t hostBlock, float internalRate, int32_t internalBlock);

    OV::AB::SampleRateConverter inputConverter;
    OV::AB::SampleRateConverter outputConverter;

private:
    void renderChunk(const float* const* inputs, float* const* outputs, int32_t frames);

    int32_t oversampling_ = 0;
    float hostRate_ = 0.0f;
    int32_t hostBlock_ = 0;
    float internalRate_ = 1.0f;
    float resamplingFactor_ = 1.0f;
    int32_t internalBlock_ = 1;
    bool resampling_ = false;
    // False until a rate is set up: process then passes nothing through.
    bool prepared_ = false;
    int32_t rampBlocks_ = 1;
    float rampStep_ = 0.0f;
    // Two channels of internal frames, with room for a block's rounding.
    int32_t workCapacity_ = 0;
    std::vector<float> work_[2];
};

} // namespace ov::fxweave::dsp

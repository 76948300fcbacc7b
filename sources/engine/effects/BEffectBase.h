#pragma once
// Root of every effect of the insert, bus and send chains. An effect slot of
// a chain holds two instances of one class: the main one receives the
// parameters, the second one sounds and takes the main one's parameters and
// state. Effects live in engine pool blocks held by module slots.

#include "engine/core/BSoundObj.h"
#include "engine/memory/BHeapArray.h"
#include "engine/patch/BMultiChannelProcessBuffer.h"

#include <cstdint>

class BEffectBase : public BSoundObj {
public:
    static constexpr int32_t kMaxChannels = 16;
    static constexpr int32_t kProcessFrames = 1024;

    // One empty process buffer per processing thread.
    BEffectBase();
    ~BEffectBase() override;

    // The sample rate; the running state is reset.
    void SetValue(float sampleRate) override;
    // Takes the other instance's bypass, level targets and routing. When the
    // other's parameters changed, an idle instance jumps to the new levels (a
    // sounding one keeps smoothing); the other's change mark is consumed.
    void CopyState(const BSoundObj& other) override;
    virtual void Reset();
    virtual void SetInputBuffer(float* buffer, int32_t channel);
    virtual void SetOutputBuffer(float* buffer, int32_t channel);
    virtual void SetChannelCount(int32_t count);
    virtual bool HasSideChainInput() const { return false; }
    // Samples the effect delays its output by.
    virtual int32_t GetLatency() const { return 0; }
    virtual bool AcceptsBusInput() const { return false; }
    virtual void SetOutputGain(float gain) { outputLevelTarget = gain; }
    // The running levels jump to their targets.
    virtual void ResetSmoothing();
    // The running levels of the instance that holds the parameters.
    virtual void CopyParameters(const BEffectBase& other);

    // Gives the thread's process buffer 1024 frames of `channels` channels and
    // points the inputs and outputs at process buffer 0, so that an effect fed
    // from a bus works in place there. Editing thread only: it allocates.
    void UseProcessBuffer(int32_t thread, int32_t channels);

    float* inputs[kMaxChannels] = {};
    float* outputs[kMaxChannels] = {};
    int32_t inputChannelCount = 2;
    int32_t outputChannelCount = 2;
    BHeapArray<BMultiChannelProcessBuffer> processBuffers{true};
    uint8_t resetFlag = 0;
    // Set by the parameter stage on the main instance; CopyState consumes it
    // from its source, which is why it may change through a const source.
    mutable uint8_t parametersChanged = 0;
    float outputLevelTarget = 1.0f;
    float dryLevelTarget = 0.0f;
    float outputLevel = 1.0f;
    float dryLevel = 0.0f;
    uint8_t inputActive = 0;
    int32_t routingIndex = -1;
    int32_t controlCountdown = 0;
    // A send effect leaves the mixing of its output into the destination to
    // the send routing.
    uint8_t sendFlag = 0;
};

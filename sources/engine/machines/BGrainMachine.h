#pragma once
// The grain machines: time machine, time machine 2 and tone machine read the
// sample in overlapping grains and share the playback position.

#include "engine/machines/BMachineBase.h"

#include <cstdint>

class BGrainMachine : public BMachineBase {
public:
    void StartNote(double start) override { playbackPosition = start; }
    double GetPosition() const override { return playbackPosition; }

    // One block into outputs[0 .. channels - 1] from frame 0 on: read ratio
    // exactly 1, a constant ratio, or the ratio times one pitch factor per
    // output frame. `frames` is lowered by the frames produced. `area` is
    // the calling thread's render area (its scratch, nothing else kept).
    virtual void RenderDirect(BRenderThreadArea& area, BVoice& voice, float* const* outputs, int32_t& frames) = 0;
    virtual void RenderResampled(BRenderThreadArea& area, BVoice& voice, float* const* outputs, float ratio,
                                 int32_t& frames) = 0;
    virtual void RenderModulated(BRenderThreadArea& area, BVoice& voice, float* const* outputs, const float* pitch,
                                 float ratio, int32_t& frames) = 0;

    double playbackPosition = 0.0;

protected:
    BGrainMachine() = default;
    BGrainMachine(const BGrainMachine&) = default;
};

// Fade factor of the grain cross-fades from the smoothness setting.
float GrainFadeFactor(float smoothness);

class BTimeMachine : public BGrainMachine {
public:
    BTimeMachine() = default;
    BMachineBase* CloneInto(void* memory) const override;
    void RenderDirect(BRenderThreadArea& area, BVoice& voice, float* const* outputs, int32_t& frames) override;
    void RenderResampled(BRenderThreadArea& area, BVoice& voice, float* const* outputs, float ratio,
                         int32_t& frames) override;
    void RenderModulated(BRenderThreadArea& area, BVoice& voice, float* const* outputs, const float* pitch,
                         float ratio, int32_t& frames) override;
    void CopyState(const BSoundObj& other) override;
    void ApplySourceParameters(const BParSrcMode& block, float engineRate) override;

    void SetGrainLength(float milliseconds);

    // Grain-size modulation, one value per 32 frames; null when none.
    const float* grainSizeModulation = nullptr;
    float fadeFactor = 0.0f;
    int32_t grainLength = 0;  // frames, at least 16 once set
    uint8_t hiQuality = 0;
    uint8_t fadeFollowsPitch = 0;

protected:
    BTimeMachine(const BTimeMachine&) = default;
};

class BTimeMachine2 : public BGrainMachine {
public:
    BTimeMachine2() = default;
    BMachineBase* CloneInto(void* memory) const override;
    void RenderDirect(BRenderThreadArea& area, BVoice& voice, float* const* outputs, int32_t& frames) override;
    void RenderResampled(BRenderThreadArea& area, BVoice& voice, float* const* outputs, float ratio,
                         int32_t& frames) override;
    void RenderModulated(BRenderThreadArea& area, BVoice& voice, float* const* outputs, const float* pitch,
                         float ratio, int32_t& frames) override;
    void CopyState(const BSoundObj& other) override;
    void ApplySourceParameters(const BParSrcMode& block, float engineRate) override;
    // Speeds below 0.01 (and NaN) are taken as 0.01.
    void SetSpeed(double value) override;

    int32_t transientSize = 0;  // samples
    uint8_t transientCopy = 0;

protected:
    BTimeMachine2(const BTimeMachine2&) = default;
};

class BToneMachine : public BGrainMachine {
public:
    BToneMachine() = default;
    BMachineBase* CloneInto(void* memory) const override;
    void RenderDirect(BRenderThreadArea& area, BVoice& voice, float* const* outputs, int32_t& frames) override;
    void RenderResampled(BRenderThreadArea& area, BVoice& voice, float* const* outputs, float ratio,
                         int32_t& frames) override;
    void RenderModulated(BRenderThreadArea& area, BVoice& voice, float* const* outputs, const float* pitch,
                         float ratio, int32_t& frames) override;
    void CopyState(const BSoundObj& other) override;
    void ApplySourceParameters(const BParSrcMode& block, float engineRate) override;
    bool HasToneParameters() const override { return true; }

    // After the block's render: the DC filter over the first `channels`
    // outputs when it is switched on.
    void RunDcFilter(BRenderThreadArea& area, int32_t frames, int32_t channels, float* const* outputs);

    // Grain period in output frames (at least 16), set per block by the voice
    // render; -1 before the first.
    int32_t period = -1;
    // Pitch factors (already 2^x), one per 32 frames; null when none.
    const float* pitchModulation = nullptr;
    float fadeFactor = 0.0f;
    float formantFactor = 1.0f;
    uint8_t dcFilter = 0;

protected:
    BToneMachine(const BToneMachine&) = default;
};

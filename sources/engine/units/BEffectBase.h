#pragma once
// Root of every signal processor in an effect chain (effects, filters, EQ
// bands). It holds what all of them share: the channel pointers of the
// current block, channel counts and block length, the smoothed output level,
// the input-active flag that drives tail detection and the control countdown.
// An effect writes its wet signal into the render context's scratch channels
// and leaves the level stage to the base. A slot of a bus or send chain holds
// two instances of one class: the main one receives the parameters, the
// second one sounds and takes the main one's parameters and state. Effects
// live in engine pool blocks held by module slots. The instrument data holds
// them through this class; the bodies are the effects' own (engine/effects).

#include "engine/units/BSoundObj.h"
#include "engine/patch/BMultiChannelProcessBuffer.h"
#include "engine/units/DryDelayLine.h"
#include "engine/units/BSoundObj.h"
#include "memory/BHeapArray.h"

#include <algorithm>
#include <cstdint>

class BAudioTaskQueue;
class BRenderThreadArea;

// Buffers of one effect instance, one per processing thread. A voice's copy
// of an effect owns none: a copy starts empty.
template <class Buffer>
class BEffectThreadBuffers : public BHeapArray<Buffer> {
public:
    BEffectThreadBuffers() : BHeapArray<Buffer>(true) {}
    BEffectThreadBuffers(const BEffectThreadBuffers&) : BHeapArray<Buffer>(true) {}
    BEffectThreadBuffers& operator=(const BEffectThreadBuffers&) = delete;
};
using BEffectProcessBuffers = BEffectThreadBuffers<BMultiChannelProcessBuffer>;
using BEffectDelayBuffers = BEffectThreadBuffers<BMultiChannelDelayBuffer>;

class BEffectBase : public BSoundObj {
public:
    static constexpr int32_t kMaxChannels = 16;
    // Blocks never exceed one scratch channel of the render context.
    static constexpr int32_t kProcessFrames = 1024;
    static constexpr int32_t kControlBlock = 32;

    // One empty process buffer and one empty delay buffer per processing thread.
    BEffectBase();
    ~BEffectBase() override;

    // Stores the sample rate, forgets the core values sent, then Reset.
    void SetValue(float sampleRate) override;
    // Takes the other instance's bypass, level targets and routing. When the
    // other's parameters changed, an idle instance jumps to the new levels (a
    // sounding one keeps smoothing); the other's change mark is consumed.
    void CopyState(const BSoundObj& other) override;

    virtual void Reset();
    // Before an effect switched back on from bypass runs again, on the thread
    // that runs its chain: what it holds of the signal from before the switch
    // would replay out of place, so it goes. The base resets the effect.
    virtual void DropHeldSignal() { Reset(); }
    virtual void SetInputBuffer(float* buffer, int32_t channel);
    virtual void SetOutputBuffer(float* buffer, int32_t channel);
    // Outputs := inputs on all 16 channels: the effect works in place.
    virtual void PassThrough();
    virtual float* GetOutputBuffer(int32_t channel) const;
    virtual float* GetInputBuffer(int32_t channel) const;
    virtual void SetBlockSize(int32_t frames);
    virtual void SetChannelCount(int32_t count);
    virtual void SetInputChannelCount(int32_t count);
    virtual void SetOutputChannelCount(int32_t count);
    virtual bool SupportsChannelCount(int32_t count) const { return true; }
    virtual bool HasSideChainInput() const { return false; }
    virtual bool IsSideChainEnabled() const { return false; }
    virtual int32_t GetLatency() const { return 0; }
    // Whether the effect keeps per-thread rings that follow its chain's latency.
    // The first instance of a two-instance position only receives values:
    // it needs no delay memory. Called right after creation, before the rate.
    virtual void HoldParametersOnly() {}
    // A voice's copy of a group effect with delay lines takes them from the
    // voice's copy block rather than share the group instance's: the bytes
    // a copy needs, and the memory handed to a placed copy (null when the
    // block holds too few). `previous` is the voice's copy this one replaces,
    // still readable, or null for a fresh copy.
    virtual int32_t VoiceMemoryBytes() const { return 0; }
    virtual void UseVoiceMemory(void* memory, int32_t bytes, const BEffectBase* previous) {}
    virtual bool HasTailRings() const { return IsSideChainEnabled(); }
    virtual void OnSendBlock() {}
    virtual void SetInputActive(bool active);
    // Input active, or bus input still pending in any thread's delay buffer.
    virtual bool IsSounding() const;
    virtual void OnSilent() {}
    virtual void ProcessBlock(BRenderThreadArea& context, bool overwrite) = 0;
    // Called before every block with the host tempo (0 when the host gives
    // none), so that synced times and rates follow it from that block on.
    virtual void FollowHostTempo(float bpm) {}
    virtual bool AcceptsBusInput() const { return false; }
    virtual void SetOutputGain(float gain);
    virtual void ResetSmoothing();
    virtual void CopyParameters(const BEffectBase& other);

    // An indexed parameter of the effect's core: clamped to 0..1 (NaN as 0)
    // and handed on only when it differs from the last value handed on for
    // that index, so a repeated transfer sends nothing new. Editing or
    // loading thread, or the audio thread between blocks; allocates nothing.
    void SetCoreParameter(int32_t index, float value);
    // What the core reports for an index; 0 for an effect without a core.
    virtual float GetCoreParameter(int32_t index) const { return 0.0f; }
    // The gain in dB the editor's gain-reduction meter reads (0 none, below 0
    // a reduction); audio thread, between blocks. An effect may smooth its
    // meter here, so every read is one meter step.
    virtual float TakeGainMeterDb() { return 0.0f; }
    // Where the effect places its input channels now, modulation included:
    // x, y pairs (0..1) of at most `capacity` channels; the count written.
    // Audio thread, after the effect ran.
    virtual int32_t GetSourcePositions(float (*xy)[2], int32_t capacity) const { return 0; }

    // Writes (overwrite) or adds the inputs, or the scratch channels when
    // fromScratch is set, times the smoothed dry level into this thread's
    // process buffer, before the effect overwrites anything. Nothing on a send
    // effect; an inaudible dry level only marks the dry path empty.
    void DryStage(BRenderThreadArea& context, int32_t frames, bool overwrite, bool fromScratch);
    // Writes (overwrite) or adds the scratch channels, or the inputs when
    // fromInput is set, times the smoothed output level into the outputs,
    // then adds the dry path when the dry stage filled it.
    void OutputStage(BRenderThreadArea& context, int32_t frames, bool overwrite, bool fromInput);

    // Gives the thread's process buffer 1024 frames of `channels` channels and
    // points the inputs and outputs at process buffer 0, so that an effect fed
    // from a bus works in place there. Editing thread only: it allocates.
    void UseProcessBuffer(int32_t thread, int32_t channels);

    // Senders: adds the context's send channels into the delay buffer of the
    // context's thread, `delay` frames after its read position.
    void AddToInputBus(BRenderThreadArea& context, int32_t delay, int32_t frames);
    // Before a side-chain effect renders: the other threads' process buffers
    // that hold valid frames are added into process buffer 0 and emptied.
    void MergeProcessBuffers();
    // Gives every thread's delay buffer the input channel count and the ring
    // for `delayFrames` when delay buffer 0 lacks them. The bus input is
    // suspended meanwhile, through the audio thread when a queue is given.
    // Editing thread only: it allocates.
    void ResizeDelayBuffers(int32_t delayFrames, BAudioTaskQueue* queue);
    // Side chain: folds the threads' rings and reads `frames` frames into
    // process buffer 0, whose valid frames it sets.
    void FeedSideChain(int32_t frames);
    // Send effects: folds the threads' rings and reads `frames` frames into the inputs.
    void ReadSendInput(int32_t frames);
    // Some thread's delay buffer holds frames not yet read.
    bool HasPendingBusInput() const;

    // Index of the first per-tick modulation value a new control period of
    // this block reads: a voice's values begin with the tick in progress
    // when its render starts inside a period (the countdown carries it), so
    // the first new period takes the second value.
    int32_t FirstFreshTick() const { return controlCountdown > 0 ? 1 : 0; }
    // Frames rendered without reading a tick still pass through the control
    // period, so the next tick read falls where the voice's ticks fall.
    void PassControlFrames(int32_t frames)
    {
        controlCountdown = ((controlCountdown - frames) % kControlBlock + kControlBlock) % kControlBlock;
    }

    // Renders the block in spans: whole without modulation rows, else cut at
    // every control period, whose tick (the row index) `onTick` takes before
    // the period's first span renders. render(offset, frames).
    template <class OnTick, class Render>
    void RenderControlSpans(int32_t frames, bool modulated, OnTick&& onTick, Render&& render)
    {
        if (!modulated) {
            render(0, frames);
            PassControlFrames(frames);
            return;
        }
        int32_t tick = FirstFreshTick();
        for (int32_t offset = 0; offset < frames;) {
            if (controlCountdown <= 0) {
                controlCountdown = kControlBlock;
                onTick(tick++);
            }
            const int32_t n = std::min(controlCountdown, frames - offset);
            render(offset, n);
            offset += n;
            controlCountdown -= n;
        }
    }

    int32_t InputChannelCount() const { return inputChannelCount; }
    int32_t OutputChannelCount() const { return outputChannelCount; }
    int32_t BlockLength() const { return blockLength; }

    float* inputs[kMaxChannels] = {};
    float* outputs[kMaxChannels] = {};
    int32_t blockLength = 0;
    int32_t inputChannelCount = 2;
    int32_t outputChannelCount = 2;
    BEffectProcessBuffers processBuffers;
    BEffectDelayBuffers delayBuffers;
    // The bus-input guard: set while the delay buffers are resized; nothing is
    // written to or read from them meanwhile.
    uint8_t suspended = 0;
    // Set by Reset, cleared at the end of every ProcessBlock.
    uint8_t resetFlag = 0;
    // Set when this parameter-holding instance changed; CopyState consumes it
    // from its source, which is why it may change through a const source.
    mutable uint8_t parametersChanged = 0;
    // Set by filters while their state rings or their parameters still move:
    // the chain counts the effect as sounding.
    uint8_t ringing = 0;
    float outputLevelTarget = 1.0f;
    float dryLevelTarget = 0.0f;
    float outputLevel = 1.0f;
    float dryLevel = 0.0f;
    // The dry stage wrote this thread's process buffer in this block.
    uint8_t dryPresent = 0;
    // Send effects: the send routing mixes their output, so there is no dry path.
    uint8_t dryDisabled = 0;
    // A latent effect's dry signal waits here for its processed signal.
    DryDelayLine dryDelay;
    uint8_t inputActive = 0;
    int32_t routingIndex = -1;
    // Samples left in the current control period; 0 starts one at once.
    int32_t controlCountdown = 0;

protected:
    // Where SetCoreParameter's values reach the core; an effect without one
    // takes nothing.
    virtual void SendCoreParameter(int32_t index, float value) {}
    // Whether a copy from `source` (before BEffectBase::CopyState consumes
    // its change flag) lands on settings at once: the source changed and
    // this instance hears no input, so nothing glides that could be heard.
    bool TakesCopyAtOnce(const BEffectBase& source) const
    {
        return source.parametersChanged != 0 && inputActive == 0;
    }
    // Hands every remembered value to the core again: a core prepared anew
    // holds its defaults.
    void ResendCoreParameters();

private:
    // The last values handed to the core, by index. Indices beyond the memo
    // are handed on every time.
    static constexpr int32_t kCoreParameterMemo = 32;
    int16_t sentCoreIndices[kCoreParameterMemo] = {};
    float sentCoreValues[kCoreParameterMemo] = {};
    int32_t sentCoreCount = 0;

    // Delay buffer 0 has channels and length and the guard is clear.
    bool BusInputOpen() const;
    // The other threads' rings folded into ring 0 for the next `frames` frames.
    void MergeDelayBuffers(int32_t frames);
};

#pragma once
// What the engine's chorus and flanger share: a delay memory of 4096 samples
// per channel, four sine oscillators and the tail tracking. Up to 16 channels
// render in place into the wet scratch channels; the effect base mixes dry
// and wet. Channels of equal parity run identical modulation.
//
// The memory is allocated for every channel when the instance gets its rate
// (editing thread), so that a channel count changing between blocks never
// allocates on the audio thread. An instance without memory renders silence.

#include "engine/effects/BDelayMemory.h"
#include "engine/effects/BQuadratureLfo.h"
#include "engine/effects/BSyncedSpeed.h"
#include "engine/units/BEffectBase.h"

#include <cstdint>

class BEffectMod : public BEffectBase {
public:
    BEffectMod();

    static constexpr int32_t kLineLength = 4096;
    static constexpr int32_t kLineMask = kLineLength - 1;
    static constexpr int32_t kOscillators = 4;
    // A stored sample above this keeps its channel sounding.
    static constexpr float kSilence = 0.000015258789f;
    // Input beyond this, and anything not finite, is stored as silence, so
    // that nothing unbounded stays in a line or a smoothing state.
    static constexpr float kLargestInput = 1.0e6f;

    // Base rate and reset, the rate into every oscillator (k stays), and the
    // memory for every channel.
    void SetValue(float sampleRate) override;
    // The rate and every oscillator's k anew; the running state is kept.
    void SetValueDirect(float sampleRate) override;
    void Reset() override;
    void SetChannelCount(int32_t count) override;
    void SetInputChannelCount(int32_t count) override;
    // Arms the tail: every input channel sounds until a whole memory length
    // passes without a sample above silence being stored.
    void SetInputActive(bool active) override;
    bool IsSounding() const override { return soundingChannels > 0; }
    bool AcceptsBusInput() const override { return true; }
    void HoldParametersOnly() override { memory.noStorage = true; }
    void ProcessBlock(BRenderThreadArea& context, bool overwrite) final;
    void FollowHostTempo(float bpm) final;

    const BQuadratureLfo& Oscillator(int32_t index) const { return oscillators[index & (kOscillators - 1)]; }

protected:
    // One channel's block from `in` into `out`; `oscillators` hold the
    // block-start state of the channel's parity.
    virtual void ProcessChannel(int32_t channel, const float* in, float* out, int32_t frames) = 0;
    // The oscillators that follow oscillator 0, set from its phase.
    virtual void AlignOscillators() = 0;

    // The read position of a tap `delay` samples behind the write index,
    // `frame` frames into the block, before its sweep: always within
    // kLineLength..2 kLineLength - 1, whatever the block length.
    int32_t TapBase(int32_t delay, int32_t frame) const
    {
        return ((memory.writeIndex + frame - delay) & kLineMask) + kLineLength;
    }
    // The third-order Lagrange read at x (> 0) of a line: the value at x - 1.
    static float ReadLine(const float* line, float x);
    // Tail tracking for the sample just stored at `index` of `line`.
    void TrackTail(int32_t channel, const float* line, int32_t index);
    // A delay in samples held to 0..kLineLength, and a sweep depth to what
    // such a delay leaves room for (0 for a delay of 0).
    static int32_t LineDelay(int32_t frames);
    static double SweepDepth(double depth, int32_t delay);
    // Cycle fraction p + offset brought below 1.
    static double Wrapped(double phase);
    static float Stored(float sample) { return sample >= -kLargestInput && sample <= kLargestInput ? sample : 0.0f; }
    // The oscillators' frequency, for those the effect sweeps with; a synced
    // speed is resolved again at every host tempo the effect meets.
    void SetSpeed(float hz, int32_t oscillatorCount);
    void SetSpeed(const BSyncedSpeed& synced, float hz, int32_t oscillatorCount);

    BDelayMemory memory;
    BQuadratureLfo oscillators[kOscillators];
    int32_t tailMarkers[kMaxChannels] = {};
    int32_t soundingChannels = 0;
    BSyncedSpeed speed;
    int32_t speedOscillators = kOscillators;

private:
    // Channels no longer counted lose their part in the tail.
    void DropTailsFrom(int32_t channel);
};

#pragma once
// The engine's phaser (effect type 37): four first-order all-pass stages in
// series per channel, their common coefficient swept by oscillator 0 (even
// channels) or 1 (odd ones) through an exponential, with feedback from the
// last stage. The coefficient depends on the sweep alone, not on the rate.
//
// Values from the editing thread through the transfer, to the sounding
// instance through CopyState; ProcessBlock on the audio thread, allocation-free.

#include "engine/effects/BQuadratureLfo.h"
#include "engine/effects/EffectTransfer.h"
#include "engine/units/BEffectBase.h"

#include <cstdint>

class BEffectPhaser final : public BEffectBase,
                            public effect_transfer::KindSetter<effect_transfer::LegacyPhaserValues> {
public:
    static constexpr int32_t kStages = 4;
    static constexpr float kMostFeedback = 0.85f;

    // The all-pass coefficient for a sweep value g (oscillator times depth).
    static float Coefficient(float g);

    void ApplyTransfer(const effect_transfer::LegacyPhaserValues& values) override;
    void SetValue(float sampleRate) override;
    // The rate and both oscillators' k anew; the running state is kept.
    void SetValueDirect(float sampleRate) override;
    void Reset() override;
    void CopyState(const BSoundObj& other) override;
    // Also while any stage holds more than silence: the stages flush what
    // decays below 1e-15 to 0, so the tail ends at the same frame whatever
    // the block length.
    bool IsSounding() const override;
    bool AcceptsBusInput() const override { return true; }
    void ProcessBlock(BRenderThreadArea& context, bool overwrite) override;
    void FollowHostTempo(float bpm) override;

    float Depth() const { return depth; }
    float Feedback() const { return feedback; }
    const BQuadratureLfo& Oscillator(int32_t index) const { return oscillators[index & 1]; }

private:
    void AlignOscillators();
    void ClearStages();

    float stageInputs[kMaxChannels][kStages] = {};
    float stageOutputs[kMaxChannels][kStages] = {};
    float feedback = 0.0f;
    float depth = 0.0f;
    float phaseOffset = 0.0f;
    BQuadratureLfo oscillators[2];
    BSyncedSpeed speed;
};

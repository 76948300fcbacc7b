#pragma once
// The engine's chorus (effect type 39): two taps per channel, tap A at the
// delay time and tap B at half of it, each swept by its own oscillator and
// smoothed by a one-pole (0.95), summed into the wet signal. Oscillators 0/1
// sweep tap A of even/odd channels, 2/3 tap B, 0.015 of a cycle behind.
//
// Values from the editing thread through the transfer, to the sounding
// instance through CopyState; ProcessBlock on the audio thread, allocation-free.

#include "engine/effects/BEffectMod.h"
#include "engine/effects/EffectTransfer.h"

class BEffectChorus final : public BEffectMod,
                            public effect_transfer::KindSetter<effect_transfer::LegacyChorusValues> {
public:
    static constexpr float kSmoothing = 0.95f;
    static constexpr double kTapBPhase = 0.015;

    void ApplyTransfer(const effect_transfer::LegacyChorusValues& values) override;
    void Reset() override;
    void CopyState(const BSoundObj& other) override;

    int32_t TapADelay() const { return tapADelay; }
    int32_t TapBDelay() const { return tapBDelay; }
    double Depth() const { return depth; }
    float PhaseOffset() const { return phaseOffset; }

protected:
    void ProcessChannel(int32_t channel, const float* in, float* out, int32_t frames) override;
    void AlignOscillators() override;

private:
    float phaseOffset = 0.0f;
    int32_t tapADelay = 0;
    int32_t tapBDelay = 0;
    float stateA[kMaxChannels] = {};
    float stateB[kMaxChannels] = {};
    double depth = 0.0;
};

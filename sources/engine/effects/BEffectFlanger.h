#pragma once
// The engine's flanger (effect type 38): one tap per channel at the colour
// delay, swept by oscillator 0 (even channels) or 1 (odd ones), and negative
// feedback of the tap into the sample just stored.
//
// Values from the editing thread through the transfer, to the sounding
// instance through CopyState; ProcessBlock on the audio thread, allocation-free.

#include "engine/effects/BEffectMod.h"
#include "engine/effects/EffectTransfer.h"

class BEffectFlanger final : public BEffectMod,
                             public effect_transfer::KindSetter<effect_transfer::LegacyFlangerValues> {
public:
    static constexpr float kMostFeedback = 0.95f;

    void ApplyTransfer(const effect_transfer::LegacyFlangerValues& values) override;
    void Reset() override;
    void CopyState(const BSoundObj& other) override;

    int32_t Delay() const { return delay; }
    double Depth() const { return depth; }
    float Feedback() const { return feedback; }

protected:
    void ProcessChannel(int32_t channel, const float* in, float* out, int32_t frames) override;
    void AlignOscillators() override;

private:
    float feedback = 0.0f;
    float phaseOffset = 0.0f;
    int32_t delay = 0;
    double depth = 0.0;
};

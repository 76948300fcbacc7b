#pragma once
// A smoothed linear gain (effect type 46) with a dry path; it takes bus input,
// so it also serves as a send effect. A new gain is reached exponentially,
// 1/1800 of the way per sample; at unity the input passes untouched.
//
// The gain comes from the editing thread through the transfer and reaches the
// sounding instance through CopyState; ProcessBlock runs on the audio thread.

#include "engine/effects/EffectTransfer.h"
#include "engine/units/BEffectBase.h"

class BEffectGainer final : public BEffectBase,
                            public effect_transfer::KindSetter<effect_transfer::PlainValues<BParFXGainer>> {
public:
    static constexpr float kSmoothing = 0.00055555557f;

    void ApplyTransfer(const effect_transfer::PlainValues<BParFXGainer>& values) override;
    void Reset() override;
    // Takes the other's target; an idle instance jumps to it when it changed.
    void CopyState(const BSoundObj& other) override;
    bool AcceptsBusInput() const override { return true; }
    void ProcessBlock(BRenderThreadArea& context, bool overwrite) override;

    float TargetGain() const { return targetGain; }
    float CurrentGain() const { return currentGain; }

private:
    float targetGain = 1.0f;
    float currentGain = 1.0f;
};

#pragma once
// Phase inversion and left/right swap (effect type 4). The swap applies to
// two channels only; with neither switch on the input passes untouched. No
// dry path.
//
// The switches come from the editing thread through the transfer and reach
// the sounding instance through CopyState; ProcessBlock runs on the audio thread.

#include "engine/effects/EffectTransfer.h"
#include "engine/units/BEffectBase.h"

class BEffectInverter final : public BEffectBase, public effect_transfer::KindSetter<BParFXInverter> {
public:
    void SetSwitches(bool invert, bool swap);
    void ApplyTransfer(const BParFXInverter& block) override;
    void CopyState(const BSoundObj& other) override;
    void ProcessBlock(BRenderThreadArea& context, bool overwrite) override;

    bool Inverts() const { return invert; }
    bool Swaps() const { return swap; }

private:
    bool invert = false;
    bool swap = false;
};

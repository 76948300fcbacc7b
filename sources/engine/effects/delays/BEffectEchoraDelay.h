#pragma once
// The Echora delay as an engine effect: the multi-mode delay core behind the
// core wrapper, on buses, sends, outputs and group inserts. A prepared core
// starts in the engine's start state; a synced time and the core's own grid
// follow the host tempo from the next block.

#include "dsp/echora/FXFDelay.h"
#include "engine/effects/EffectTransfer.h"
#include "engine/effects/IDSPCoreWrapper.h"
#include "engine/parblocks/BNoteValue.h"
#include "engine/parblocks/BParFXSendKinds.h"
#include "engine/units/BEffectBase.h"

class BEffectEchoraDelay final : public OV::IDSPCoreWrapper<OV::DSP::FXFDelay, BEffectBase>,
                                 public effect_transfer::KindSetter<effect_transfer::PlainValues<BParFXEchoraDelay>> {
public:
    bool AcceptsBusInput() const override { return true; }
    void SetValue(float sampleRate) override;
    void SetValueDirect(float sampleRate) override;
    // The other instance's time and its note value come along.
    void CopyState(const BSoundObj& other) override;
    void FollowHostTempo(float bpm) override;
    // The block's time and its note value: a synced time is placed anew at
    // every tempo.
    void ApplyTransfer(const effect_transfer::PlainValues<BParFXEchoraDelay>& values) override;

private:
    void SendSyncedTime(float bpm);
    void HoldDryForTheConverters();

    BNoteValueTime timeSync_;
    float time_ = 0.0f;
    float tempo_ = 0.0f;
};

#pragma once
// The Quorin reverb as an engine effect: the reverb container, a "Room" and
// a "Hall" core of which one is heard, behind the core wrapper. It takes bus
// input, so it also serves as a send effect.

#include "dsp/ReverbContainer.h"
#include "engine/effects/IDSPCoreWrapper.h"
#include "engine/units/BEffectBase.h"

class BEffectQuorinReverb final : public OV::IDSPCoreWrapper<OV::DSP::ReverbContainer, BEffectBase> {
public:
    bool AcceptsBusInput() const override { return true; }
};

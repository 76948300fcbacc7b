#pragma once
// The plate reverb as an engine effect (type 42): the plate core behind the
// core wrapper. The engine mixes dry and wet, so the core runs at full mix.
// It takes bus input, so it also serves as a send effect; switched off it
// rings out for the tail the core reports.

#include "dsp/PlateReverb.h"
#include "engine/effects/IDSPCoreWrapper.h"
#include "engine/units/BEffectBase.h"

class BEffectPlateReverb final : public OV::IDSPCoreWrapper<OV::DSP::PlateReverb, BEffectBase> {
public:
    bool AcceptsBusInput() const override { return true; }
};

#pragma once
// The console equaliser "Ferrum G-EQ" as an engine effect: the G_EQ core
// with ramped parameters behind the core wrapper. The block's twelve band
// values reach the core as its knobs and bell switches; the drawn response
// is the product of the sections the core runs.

#include "dsp/G_EQ.h"
#include "engine/effects/EffectTransfer.h"
#include "engine/effects/IDSPCoreWrapper.h"
#include "engine/units/BEffectBase.h"

#include <cstdint>

class BEffectDIVOVA final : public OV::IDSPCoreWrapper<OV::DSP::CSL::G_EQ, BEffectBase>,
                            public effect_transfer::KindSetter<effect_transfer::PlainValues<BParFXDIVOVA>> {
public:
    void ApplyTransfer(const effect_transfer::PlainValues<BParFXDIVOVA>& values) override;

    // Magnitudes at count points from 2^4.4285 Hz (about 21.5 Hz) up in
    // tenths of ten octaves; returns the number of sections evaluated.
    int32_t GetMagnitudeResponse(double* values, int32_t count) const;
};

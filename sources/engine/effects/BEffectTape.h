#pragma once
// The tape saturator as an engine effect: the tape core behind the core
// wrapper, in buses, outputs and group chains.

#include "engine/effects/IDSPCoreWrapper.h"
#include "engine/effects/tape/Tape.h"
#include "engine/units/BEffectBase.h"

class BEffectTape final : public OV::IDSPCoreWrapper<OV::TESSAROFX::Tape, BEffectBase> {
public:
    // An instance that hears nothing takes changed settings without the glide.
    void CopyState(const BSoundObj& other) override
    {
        const bool atOnce = TakesCopyAtOnce(static_cast<const BEffectBase&>(other));
        IDSPCoreWrapper::CopyState(other);
        if (atOnce)
            core.settle();
    }
};

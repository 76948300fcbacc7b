#pragma once
// The Cantilo chorus (effect type 31): the seven-voice chorus core behind
// the modulation-effect adapter; its ten transfer indexes are the core's
// parameters.

#include "dsp/Cantilo.h"
#include "engine/effects/ModulatableDSPCoreWrapper.h"

struct BEffectCantiloTraits {
    using Core = ov::fxweave::dsp::cantilo::Cantilo;
};

class BEffectCantilo : public ModulatableDSPCoreWrapper<BEffectCantiloTraits> {};

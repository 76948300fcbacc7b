#pragma once
// "Ferrum Bus Comp" in instrument and bus chains: while its external key
// switch (core parameter 6) is on, the compressor is keyed by the chain's
// side-chain input rather than by the signal it compresses.

#include "dsp/G_BusComp.h"
#include "engine/effects/BEffectSSLGBusComp.h"
#include "engine/effects/SideChainCoreForm.h"

class BEffectSSLGBusCompSC final
    : public OV::SideChainCoreForm<BEffectSSLGBusComp, OV::DSP::CSL::G_BusComp::kExternalKey> {};

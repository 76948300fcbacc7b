#pragma once
// "Ferrum Bus Comp", the console bus compressor, as an engine effect in group
// and output chains: the bus compressor core behind the core wrapper. Its
// gain-reduction reading is core parameter 10, which the meter collector
// reads after each block. The core has no latency.

#include "dsp/G_BusComp.h"
#include "engine/effects/IDSPCoreWrapper.h"
#include "engine/units/BEffectBase.h"

class BEffectSSLGBusComp : public OV::IDSPCoreWrapper<OV::DSP::CSL::G_BusComp, BEffectBase> {};

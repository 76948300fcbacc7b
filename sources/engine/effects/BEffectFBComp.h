#pragma once
// The feedback compressor as an effect of group and output chains: the core
// wrapper around the library's core, the main signal keying itself. Parameter
// 9 of the core is the gain reduction its meter reads.

#include "dsp/FBComp.h"
#include "engine/effects/IDSPCoreWrapper.h"
#include "engine/units/BEffectBase.h"

class BEffectFBComp : public OV::IDSPCoreWrapper<OV::DSP::FBComp, BEffectBase> {
public:
    static constexpr int32_t kSideChainSwitch = 7;

    BEffectFBComp() { core.init(); }
};

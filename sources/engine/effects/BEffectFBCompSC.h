#pragma once
// The feedback compressor of instrument and bus chains: with its side-chain
// switch on, the side-chain sources key it.

#include "engine/effects/BEffectFBComp.h"
#include "engine/effects/SideChainCoreForm.h"

class BEffectFBCompSC final : public OV::SideChainCoreForm<BEffectFBComp, BEffectFBComp::kSideChainSwitch> {};

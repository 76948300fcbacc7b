#pragma once
// The "Transparent Limiter" of instrument and bus chains: with its side-chain
// switch on, the side-chain sources key it.

#include "engine/effects/BEffectHilbertLimiter.h"

class BEffectHilbertLimiterSC final : public BEffectHilbertLimiter {
public:
    BEffectHilbertLimiterSC()
    {
        sideChainInput = 1;
        core.setNumInputs(4);
    }
};

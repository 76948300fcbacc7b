#pragma once
// The "Transparent Limiter" of output chains: the look-ahead limiter behind
// the stereo wrapper. Its latency is the look-ahead window less one frame;
// the meter reads core parameter 5.

#include "dsp/HilbertLimiter.h"
#include "engine/effects/EffectTransfer.h"
#include "engine/effects/ModulatableDSPCoreWrapper.h"

struct BEffectHilbertLimiterTraits {
    using Core = OV::DSP::HilbertLimiter;
    static constexpr bool kSideChain = true;
};

class BEffectHilbertLimiter : public ModulatableDSPCoreWrapper<BEffectHilbertLimiterTraits>,
                              public effect_transfer::KindSetter<effect_transfer::CoreOptionFlag> {
public:
    BEffectHilbertLimiter()
    {
        core.init();
        // Without a side chain the core has no key inputs to read.
        core.setNumInputs(2);
    }

    // The core's key switch, which only a form with a side chain follows.
    void ApplyTransfer(const effect_transfer::CoreOptionFlag& values) override
    {
        sideChainEnabled = values.on && sideChainInput != 0 ? 1 : 0;
    }

    void CopyState(const BSoundObj& other) override
    {
        ModulatableDSPCoreWrapper::CopyState(other);
        sideChainEnabled = static_cast<const BEffectHilbertLimiter&>(other).sideChainEnabled;
    }
};

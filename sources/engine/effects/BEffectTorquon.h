#pragma once
// The Torquon GT compressor ("Torquon GT"): the Tumultor core behind the
// modulation-effect adapter. The effect's thirteen transfer indexes reach
// the core through a fixed table of core parameter numbers; its option flag
// follows the core's external-key switch. The side-chain form keys the core
// from process buffer 0 while that switch is on.

#include "engine/effects/EffectTransfer.h"
#include "engine/effects/ModulatableDSPCoreWrapper.h"
#include "engine/effects/Tumultor_CompXTWrapper.h"

#include <cstdint>

struct BEffectTorquonTraits {
    using Core = Tumultor_CompXTWrapper;
    static constexpr bool kSideChain = false;
    // The dry and shaper lines' delay, which the bus compensates.
    static int32_t Latency(const Core&) { return 16; }
};

struct BEffectTorquonSCTraits : BEffectTorquonTraits {
    static constexpr bool kSideChain = true;
};

template <class Traits>
class BEffectTorquonOf : public ModulatableDSPCoreWrapper<Traits>,
                         public effect_transfer::KindSetter<effect_transfer::CoreOptionFlag> {
public:
    // The core's external-key switch.
    static constexpr int32_t kExternalKey = 10;

    BEffectTorquonOf()
    {
        for (const auto& [index, value] : {std::pair{42, 0.1f}, {43, 0.1f}, {7, 0.0f}, {8, 1.0f}, {9, 0.0f},
                                           {46, 0.0f}, {48, 0.0f}, {51, 0.0f}, {54, 0.0f}, {22, 1.0f}})
            this->core.setParameter(static_cast<uint32_t>(index), value);
        this->sideChainInput = Traits::kSideChain ? 1 : 0;
    }

    void ApplyTransfer(const effect_transfer::CoreOptionFlag& flag) override
    {
        this->sideChainEnabled = flag.on && this->sideChainInput != 0 ? 1 : 0;
    }

    // The sounding instance keys from the side chain as its core's switch says.
    void CopyState(const BSoundObj& other) override
    {
        ModulatableDSPCoreWrapper<Traits>::CopyState(other);
        this->sideChainEnabled = this->sideChainInput != 0 && this->core.getParameter(kExternalKey) > 0.5f ? 1 : 0;
    }

protected:
    void SendCoreParameter(int32_t index, float value) override
    {
        const int32_t coreIndex = effect_transfer::TorquonCoreParameter(index);
        if (coreIndex >= 0)
            this->core.setParameter(static_cast<uint32_t>(coreIndex), value);
    }
};

class BEffectTorquon final : public BEffectTorquonOf<BEffectTorquonTraits> {};
class BEffectTorquonSC final : public BEffectTorquonOf<BEffectTorquonSCTraits> {};

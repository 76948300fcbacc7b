#pragma once
// The Spirale phaser ("Spirale"): the library's phaser core behind the
// modulation-effect adapter. Its rate comes as a tempo-sync setting: a free
// rate goes to the core's Rate row with its sync off; a note length switches
// the sync on and becomes the core's numerator, denominator and sync type,
// and the engine's tempo goes along. Every value reaches the core once until
// it changes.

#include "dsp/Spirale.h"
#include "engine/effects/EffectTransfer.h"
#include "engine/effects/ModulatableDSPCoreWrapper.h"

#include <cstdint>

struct BEffectSpiraleTraits {
    using Core = ov::fxweave::dsp::Spirale;
};

class BEffectSpirale final : public ModulatableDSPCoreWrapper<BEffectSpiraleTraits>,
                             public effect_transfer::KindSetter<effect_transfer::TempoSyncRate> {
public:
    BEffectSpirale() { core.init(); }

    // Editing thread, with the render held as for every edit of the effect.
    void ApplyTransfer(const effect_transfer::TempoSyncRate& rate) override;
};

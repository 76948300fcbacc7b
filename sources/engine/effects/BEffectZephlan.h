#pragma once
// The Zephlan flanger (effect type 30): the tuned comb core behind the
// modulation-effect adapter. Its rate follows the tempo-sync menu: free, the
// core's rate control; synced, the core's own note-length sync at the
// engine's tempo.

#include "dsp/Zephlan.h"
#include "engine/effects/EffectTransfer.h"
#include "engine/effects/ModulatableDSPCoreWrapper.h"
#include "engine/effects/TempoSyncRateTransfer.h"
#include "engine/parblocks/BNoteValue.h"

struct BEffectZephlanTraits {
    using Core = ov::fxweave::dsp::Zephlan;
};

class BEffectZephlan : public ModulatableDSPCoreWrapper<BEffectZephlanTraits>,
                       public effect_transfer::KindSetter<effect_transfer::TempoSyncRate> {
public:
    using Z = ov::fxweave::dsp::Zephlan;
    static constexpr effect_transfer::TempoSyncIndices kSyncIndices{Z::Rate, Z::Sync, Z::SyncNumerator,
                                                                    Z::SyncDenominator, Z::SyncType};

    void ApplyTransfer(const effect_transfer::TempoSyncRate& values) override
    {
        effect_transfer::SendTempoSyncRate(*this, values, kSyncIndices);
        FollowTempo(BNoteValue::EffectiveTempo(values.tempo));
    }
};

/*
 * Hands a rate setting to the core under the core's own parameter numbers, then passes on the
 * effective tempo, so that the core's tempo follows the same setting.
 */
#include "engine/effects/BEffectSpirale.h"

#include "engine/effects/TempoSyncRateTransfer.h"
#include "engine/parblocks/BNoteValue.h"

void BEffectSpirale::ApplyTransfer(const effect_transfer::TempoSyncRate& rate)
{
    using Spirale = ov::fxweave::dsp::Spirale;
    static constexpr effect_transfer::TempoSyncIndices kSyncIndices{Spirale::Rate, Spirale::Sync, Spirale::SyncNumerator,
                                                                    Spirale::SyncDenominator, Spirale::SyncType};
    effect_transfer::SendTempoSyncRate(*this, rate, kSyncIndices);
    FollowTempo(BNoteValue::EffectiveTempo(rate.tempo));
}

#include "engine/parblocks/BParFX.h"
#include "engine/parblocks/BParameterArraySer.h"

bool BParFX::IsTempoSynced() const
{
    switch (effectType) {
    case kSpirale:
        return spirale.rateSync.synced;
    case kZephlan:
        return zephlan.rateSync.synced;
    case kPhaser:
        return phaser.speedSync.synced;
    case kFlanger:
        return flanger.speedSync.synced;
    case kChorus:
        return chorus.speedSync.synced;
    case kEchoraDelay:
        return echoraDelay.timeSync.synced;
    case kDelay:
        return delay.timeSync.synced;
    default:
        return false;
    }
}

bool AnyEffectTempoSynced(const BParameterArraySer<BParFX, 8>& chain)
{
    for (int32_t s = 0; s < 8; ++s)
        if (const BParFX* effect = chain.Get(s); effect != nullptr && effect->IsTempoSynced())
            return true;
    return false;
}

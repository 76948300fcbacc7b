#include "engine/parblocks/BParFX.h"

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

#include "engine/effects/BEffectSends.h"
#include "engine/parblocks/BParFX.h"

#include <algorithm>

static_assert(BParFXSendLevels::kValueCount == BEffectSends::kLevelCount, "one level per send and side-chain value");

// Send Levels takes the bypass but no output level: the module does not
// change its own audio. The levels land in target and current alike.
void ApplySendLevelsBlock(const BParFX& block, BEffectBase& effect)
{
    effect.disabled = block.bypassed ? 1 : 0;
    if (auto* sends = dynamic_cast<BEffectSends*>(&effect)) {
        std::copy_n(block.sendLevels.values, BEffectSends::kLevelCount, sends->target);
        std::copy_n(block.sendLevels.values, BEffectSends::kLevelCount, sends->current);
    }
    effect.parametersChanged = 1;
}

#include "engine/effects/BEffectBase.h"
#include "engine/effects/BEffectSends.h"
#include "engine/filters/BFilterParameterTransfer.h"
#include "engine/parblocks/BParFX.h"

void BParFX::ApplyToEffect(BEffectBase& effect) const
{
    if (effectType == kSendLevels) {
        ApplySendLevelsBlock(*this, effect);
        return;
    }
    // A filter kind without a rule takes nothing, not even the level.
    if (effectType == kFilter && !filter_transfer::HasTransfer(filter.filterType))
        return;
    effect.disabled = bypassed ? 1 : 0;
    effect.SetOutputGain(outputLevel);
    if (effectType >= kSpirale)
        effect.dryLevelTarget = dryLevel;
    if (effectType == kFilter)
        filter_transfer::ApplyFilterBlock(filter, effect);
    effect.parametersChanged = 1;
}

#include "engine/effects/BEffectBase.h"
#include "engine/parblocks/BParFX.h"

void BParFX::ApplyToEffect(BEffectBase& effect) const
{
    effect.disabled = bypassed ? 1 : 0;
    effect.SetOutputGain(outputLevel);
    if (effectType >= kSpirale)
        effect.dryLevelTarget = dryLevel;
    effect.parametersChanged = 1;
}

#pragma once
// An effect of a block's type in a slot, as a chain rebuild leaves it: rate,
// channels, smoothing, the block's values, reset. The tests of the effect
// classes run what the engine would run.

#include "engine/effects/BEffectCreation.h"
#include "engine/parblocks/BParFX.h"
#include "engine/patch/BModuleSlot.h"
#include "engine/units/BEffectBase.h"
#include "engine/units/UnitKindKeys.h"

struct PreparedEffect {
    BModuleSlot slot;
    BEffectBase* effect = nullptr;

    PreparedEffect(const BParFX& block, float rate)
    {
        CreateBusEffect(slot, block);
        effect = dynamic_cast<BEffectBase*>(slot.object);
        if (effect == nullptr)
            return;
        effect->typeCode = EffectTypeCode(&block);
        effect->SetValue(rate);
        effect->SetChannelCount(2);
        effect->ResetSmoothing();
        block.ApplyToEffect(nullptr, *effect);
        effect->Reset();
        effect->ResetSmoothing();
    }
};

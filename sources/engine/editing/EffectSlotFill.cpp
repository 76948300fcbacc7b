/*
 * Fills an empty slot of an effect chain; the checks on index, occupancy and type all come before
 * the reset, so a refusal leaves the chain untouched.
 */
#include "engine/editing/EffectSlotFill.h"

bool IsSendEffectType(int32_t type)
{
    return type >= BParFX::kPhaser && type <= BParFX::kGainer;
}

bool IsEffectSlotFilled(const EffectChainSlots& chain, int32_t slot)
{
    const BParFX* block = chain.Get(slot);
    return block != nullptr && block->effectType != BParFX::kNone;
}

bool RefusesEffectType(const EffectChainSlots& chain, int32_t type, int32_t replacedSlot)
{
    if (type != BParFX::kSurroundPanner)
        return false;
    // The default replacedSlot of -1 matches no slot, so all eight count; naming the slot about to
    // be emptied lets one panner take another's place.
    for (int32_t s = 0; s < 8; ++s)
        if (const BParFX* block = chain.Get(s);
            s != replacedSlot && block != nullptr && block->effectType == BParFX::kSurroundPanner)
            return true;
    return false;
}

bool FillEffectSlot(EffectChainSlots& chain, int32_t slot, int32_t type, int32_t filterKind)
{
    if (!EffectChainSlots::IsValidIndex(slot) || IsEffectSlotFilled(chain, slot) || RefusesEffectType(chain, type))
        return false;
    BParFX* block = chain.ResetSlot(slot);
    if (block == nullptr)
        return false;
    block->effectType = type;
    block->insertLevel = IsSendEffectType(type) ? 1.0f : 0.0f;
    if (type == BParFX::kFilter)
        block->filter.filterType = filterKind;
    return true;
}

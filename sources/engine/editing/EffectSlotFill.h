#pragma once
// One slot of an effect chain as the insertions and the chain moves see it:
// whether it holds an effect, and filling an empty one with a fresh block.
// Editing thread, under the slot's guard.

#include "engine/parblocks/BParFX.h"
#include "engine/parblocks/BParameterArraySer.h"

#include <cstdint>

using EffectChainSlots = BParameterArraySer<BParFX, 8>;

// The send effects, which start at full level.
bool IsSendEffectType(int32_t type);
bool IsEffectSlotFilled(const EffectChainSlots& chain, int32_t slot);
// A chain holds one surround panner at most; the one in `replacedSlot` is
// about to go.
bool RefusesEffectType(const EffectChainSlots& chain, int32_t type, int32_t replacedSlot = -1);
// The block reset to the type's defaults; false when the slot is taken, the
// chain refuses the type or no memory is left (the slot then stays empty).
bool FillEffectSlot(EffectChainSlots& chain, int32_t slot, int32_t type, int32_t filterKind);

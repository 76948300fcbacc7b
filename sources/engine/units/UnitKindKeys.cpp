/*
 * Packs a block's type and the setting that selects its variant into one integer, so that
 * comparing two keys shows whether a unit still fits.
 */
#include "engine/units/UnitKindKeys.h"

#include "engine/parblocks/BParFX.h"
#include "engine/parblocks/BParSrcMode.h"

namespace {

constexpr int32_t kMachineFamily = 0x300;

} // namespace

int32_t EffectTypeCode(const BParFX* block)
{
    if (block == nullptr || block->effectType == BParFX::kNone)
        return -1;
    const int32_t kind = block->effectType == BParFX::kFilter ? block->filter.filterType : 0;
    // Type 8 with filter type 5 gives (0x408 << 8) | 5 = 0x40805.
    return ((block->effectType | 0x400) << 8) | kind;
}

bool EffectTypeHasSecondInstance(int32_t type)
{
    return type != BParFX::kSurroundPanner && type != BParFX::kIRC;
}

int32_t MachineKindKey(const BParSrcMode& block)
{
    const int32_t mode = block.sourceMode;
    if (mode <= BParSrcMode::kSampler || mode == BParSrcMode::kDFD || mode > BParSrcMode::kLastMode)
        return -1;
    // The switch is part of the key, so toggling it alone changes the result.
    return ((mode | kMachineFamily) << 8) | (block.dcFilter ? 1 : 0);
}

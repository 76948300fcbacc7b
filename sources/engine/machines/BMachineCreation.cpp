#include "engine/machines/BMachineCreation.h"

#include "engine/parblocks/BParSrcMode.h"
#include "engine/patch/BModuleSlot.h"

// No machine class is built yet: every mode plays through the sampler path.
void CreateSourceMachine(BModuleSlot&, int32_t) {}

int32_t MachineKindKey(const BParSrcMode& block)
{
    const int32_t mode = block.sourceMode;
    if (mode < 1 || mode > 9 || mode == BParSrcMode::kDFD)
        return -1;
    return ((mode | 0x300) << 8) | (block.dcFilter ? 1 : 0);
}

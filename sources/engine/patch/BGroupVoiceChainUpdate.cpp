// Whether a rebuild must hand its modules to the group's playing voices at
// once, or whether marking the engine for a later re-sync will do.

#include "engine/patch/BGroup.h"

#include "engine/units/BContMod.h"

namespace voice_chain_update {

// A shareable modulator whose block has retrigger off runs once for the group.
bool RunsFreeForGroup(const BContMod& module, const BParInternalMod& block)
{
    return (module.capabilityFlags & BContMod::kShareable) != 0 && block.retrigger == 0;
}

} // namespace voice_chain_update

bool BGroup::NeedsVoiceChainUpdate(const uint8_t* changed, bool force) const
{
    if (force)
        return true;
    for (int32_t slot = 0; slot < kModulatorSlots; ++slot) {
        const BModuleSlot& record = modulatorInstances[slot];
        const auto* module = dynamic_cast<const BContMod*>(record.object);
        if (module == nullptr)
            continue;
        const bool renewed = changed[slot] != 0 || record.keep == 0;
        if (slot < kInternalModulators) {
            const BParInternalMod* block = internalModulators.Get(slot);
            if (block == nullptr || block->bypassed != 0 || !block->HasAssignedTarget())
                continue;
            // The voices learn of a shared output only from the commit.
            const bool sharing = module->sharedBuffer != nullptr;
            if (voice_chain_update::RunsFreeForGroup(*module, *block) != sharing || renewed)
                return true;
        } else {
            const BParExternalMod* block = externalModulators.Get(slot - kInternalModulators);
            if (block == nullptr || !block->HasAssignedTarget())
                continue;
            const bool zoneEnvelope = block->sourceClass == BParExternalMod::kOtherClass;
            const bool optionedSource = block->sourceClass == BParExternalMod::kSource && block->storedBytes[0] != 0;
            if ((zoneEnvelope || optionedSource) && renewed)
                return true;
        }
    }
    return false;
}

bool BGroup::HasTargetFillPending(const uint8_t* changed) const
{
    for (int32_t slot = 0; slot < kModulatorSlots; ++slot)
        if (changed[slot] != 0 && modulatorInstances[slot].object != nullptr)
            return true;
    return false;
}

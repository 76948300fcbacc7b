// The filter panels' curve: the magnitudes the slot's own filter object
// answers for its present coefficients.

#include "engine/control/BEnginePanelQueries.h"
#include "engine/editing/EffectSlotEdits.h"
#include "engine/effects/BEffectDIVOVA.h"
#include "engine/face/BRackOperations.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BInsertBus.h"
#include "engine/patch/BProgram.h"
#include "engine/processing/BProcessingLocks.h"
#include "engine/units/BFilterBase.h"

namespace {

// The processing object of a group's insert slot, or of an instrument
// chain's slot by its code (1 insert, 20 master, 3..18 the buses).
BSoundObj* FilterObjectAt(BProgram& program, int32_t groupIndex, int32_t slot, int32_t chainCode)
{
    BModuleSlot* instance = nullptr;
    if (groupIndex >= 0) {
        BGroup* group = program.GetGroup(groupIndex);
        instance = group != nullptr ? group->GetEffectInstance(slot) : nullptr;
    } else if (chainCode == effect_chain_code::kInsert) {
        instance = program.GetMainBus().GetEffectInstance(slot);
    } else if (chainCode == effect_chain_code::kSecond) {
        instance = program.GetAuxBus().GetEffectInstance(slot);
    } else if (chainCode >= effect_chain_code::kFirstBus && chainCode <= effect_chain_code::kLastBus) {
        instance = program.buses[chainCode - effect_chain_code::kFirstBus].GetEffectInstance(slot);
    }
    return instance != nullptr ? instance->object : nullptr;
}

} // namespace

int32_t BEnginePanelQueries::GetFilterResponse(int32_t programIndex, int32_t groupIndex, int32_t /*bus*/,
                                               int32_t slot, int32_t chainCode, int32_t n, double* out)
{
    if (programIndex < 0 || n <= 0 || out == nullptr)
        return -1;
    // The guard keeps an edit from freeing the object while it is read.
    BProcessingLocks::SlotGuard guard(parts_.locks, BProcessingLocks::GuardedSlotOf(programIndex));
    BProgram* program = parts_.rack.GetProgram(programIndex);
    BSoundObj* object = program != nullptr ? FilterObjectAt(*program, groupIndex, slot, chainCode) : nullptr;
    if (auto* filter = dynamic_cast<BFilterBase*>(object)) {
        filter->GetMagnitudeResponse(out, n);
        return 0;
    }
    if (auto* equaliser = dynamic_cast<BEffectDIVOVA*>(object)) {
        equaliser->GetMagnitudeResponse(out, n);
        return 0;
    }
    return -1;
}

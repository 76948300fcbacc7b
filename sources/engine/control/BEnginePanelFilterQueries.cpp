// The filter panels' curve: the magnitudes the slot's own filter object
// answers for its present coefficients.

#include "engine/control/BEnginePanelQueries.h"
#include "engine/effects/BEffectDIVOVA.h"
#include "engine/face/BRackOperations.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/processing/BProcessingLocks.h"
#include "engine/units/BFilterBase.h"

int32_t BEnginePanelQueries::GetFilterResponse(int32_t programIndex, int32_t groupIndex, int32_t /*bus*/,
                                               int32_t slot, int32_t /*chainCode*/, int32_t n, double* out)
{
    if (programIndex < 0 || groupIndex < 0 || n <= 0 || out == nullptr)
        return -1;
    // The guard keeps an edit from freeing the object while it is read.
    BProcessingLocks::SlotGuard guard(parts_.locks, BProcessingLocks::GuardedSlotOf(programIndex));
    BProgram* program = parts_.rack.GetProgram(programIndex);
    BGroup* group = program != nullptr ? program->GetGroup(groupIndex) : nullptr;
    BModuleSlot* instance = group != nullptr ? group->GetEffectInstance(slot) : nullptr;
    BSoundObj* object = instance != nullptr ? instance->object : nullptr;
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

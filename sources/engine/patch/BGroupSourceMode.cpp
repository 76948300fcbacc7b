#include "engine/core/BEngine.h"
#include "engine/patch/BGroup.h"
#include "engine/units/BUnitCreation.h"

void BGroup::ApplySourceParameters(const BParSrcMode& block, BMachineBase& machine) const
{
    const BEngine* engine = GetEngine();
    UnitCreation().applySourceParameters(machine, block,
                                         engine != nullptr ? engine->GetSampleRate() : kDetachedSampleRate,
                                         engine != nullptr ? engine->GetTempoBpm() : kDetachedTempoBpm);
}

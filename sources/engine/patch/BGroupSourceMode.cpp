/*
 * Passes a source-mode block on to a machine with the engine's sample rate and tempo, or with the
 * detached defaults while the group has no engine services.
 */
#include "engine/patch/BModelServices.h"
#include "engine/patch/BGroup.h"
#include "engine/units/BUnitCreation.h"

void BGroup::ApplySourceParameters(const BParSrcMode& block, BMachineBase& machine) const
{
    const BModelServices* engine = GetServices();
    UnitCreation().applySourceParameters(machine, block,
                                         engine != nullptr ? engine->GetSampleRate() : kDetachedSampleRate,
                                         engine != nullptr ? engine->GetTempoBpm() : kDetachedTempoBpm);
}

#include "engine/patch/BModelServices.h"
#include "engine/machines/BMachineCreation.h"
#include "engine/patch/BGroup.h"

void BGroup::ApplySourceParameters(const BParSrcMode& block, BMachineBase& machine) const
{
    const BModelServices* engine = GetServices();
    ::ApplySourceParameters(machine, block, engine != nullptr ? engine->GetSampleRate() : kDetachedSampleRate,
                            engine != nullptr ? engine->GetTempoBpm() : kDetachedTempoBpm);
}

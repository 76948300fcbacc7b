#include "engine/core/BEngine.h"
#include "engine/machines/BMachineCreation.h"
#include "engine/patch/BGroup.h"

namespace {
// What a group outside an engine assumes.
constexpr float kDetachedGroupRate = 44100.0f;
constexpr float kDetachedGroupTempo = 120.0f;
}  // namespace

void BGroup::ApplySourceParameters(const BParSrcMode& block, BMachineBase& machine) const
{
    const BEngine* engine = GetEngine();
    ::ApplySourceParameters(machine, block, engine != nullptr ? engine->GetSampleRate() : kDetachedGroupRate,
                            engine != nullptr ? engine->GetTempoBpm() : kDetachedGroupTempo);
}

#include "engine/machines/BWavetableMachine.h"

#include "engine/parblocks/BParSrcMode.h"

#include <algorithm>

BMachineBase* BWavetableMachine::CloneInto(void* memory) const
{
    return new (memory) BWavetableMachine(*this);
}

void BWavetableMachine::CopyState(const BSoundObj& other)
{
    BMachineBase::CopyState(other);
    const auto& source = static_cast<const BWavetableMachine&>(other);
    SetForm(source.form);
    SetTablePosition(source.tablePosition);
    SetStartPhase(source.startPhase);
    SetPhaseRandom(source.phaseRandom);
    SetFormMode(source.formMode);
    SetQuality(source.quality);
    SetFamily(source.family != 0);
    SetInharmonic(source.inharmonic);
}

void BWavetableMachine::ApplySourceParameters(const BParSrcMode& block, float)
{
    SetForm(block.form);
    SetTablePosition(block.position);
    SetStartPhase(block.phase);
    SetPhaseRandom(block.phaseRandom);
    SetFormMode(block.formType);
    SetQuality(block.quality);
    SetFamily(block.wavetableSwitch);
    SetInharmonic(block.inharmonic);
}

void BWavetableMachine::SetFormMode(int32_t mode)
{
    formMode = std::clamp(mode, 0, kLastFormMode);
}

void BWavetableMachine::SetQuality(int32_t value)
{
    quality = std::clamp(value, 0, kLastQuality);
}

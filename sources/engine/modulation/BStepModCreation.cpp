/*
 * Picks a step modulator class by target count from a table built at compile time, and copies a
 * parameter block into the created module, converting its rate at the given tempo.
 */
#include "engine/modulation/BStepModCreation.h"

#include "engine/modulation/BArp32Step.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/patch/BModuleSlot.h"

#include <algorithm>
#include <array>
#include <utility>

namespace step_mod_creation {

using StepFactory = void (*)(BModuleSlot&);
constexpr int32_t kMaxStepTargets = 16;

template <class T>
void CreateStepIn(BModuleSlot& slot)
{
    slot.Create<T>();
}

// One creation per target count: index n - 1 makes the class with n targets.
template <int... I>
constexpr std::array<StepFactory, sizeof...(I)> StepFactories(std::integer_sequence<int, I...>)
{
    return {&CreateStepIn<BArp32StepWithTargets<I + 1>>...};
}

constexpr auto kFactories = StepFactories(std::make_integer_sequence<int, kMaxStepTargets>{});

} // namespace step_mod_creation

void CreateStepModulator(BModuleSlot& slot, int32_t mode, int32_t targetCount)
{
    // Mode 0 is the one mode with a class here; other modes and counts outside 1..16 leave the
    // slot as it was.
    if (mode != 0 || targetCount < 1 || targetCount > step_mod_creation::kMaxStepTargets)
        return;
    step_mod_creation::kFactories[targetCount - 1](slot);
}

void ApplyStepModParameters(const BParInternalMod& block, BContMod& module, float tempo)
{
    module.disabled = block.bypassed;
    // A module of another kind keeps just the bypass flag written above.
    auto* step = dynamic_cast<BArp32Step*>(&module);
    if (step == nullptr)
        return;
    const BParArp& p = block.arp;
    step->SetStepCount(p.stepCount);
    step->SetOneShot(p.option684 ? 1 : 0);
    step->tempoRate = {p.rateSync, p.rate, true};
    step->SetFrequency(step->tempoRate.HertzAt(tempo));
    // Limits the index to 0..kMaxSteps - 1: a negative count writes no step, and one above
    // kMaxSteps stops there.
    const int32_t count = std::clamp(p.stepCount, 0, BArp32Step::kMaxSteps);
    for (int32_t i = 0; i < count; ++i)
        step->SetStep(i, p.steps[i]);
}

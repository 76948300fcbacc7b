/*
 * Turns a waveform code and a target count into a concrete LFO class. The count is a template
 * argument but known only at run time, so tables of creation functions, filled at compile time,
 * bridge the two: one index picks the waveform, the next the count. ApplyLfoParameters then writes
 * a block's settings into the module and can be repeated at a new tempo.
 */
#include "engine/modulation/BLfoCreation.h"

#include "engine/modulation/BLfoWaveforms.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/patch/BModuleSlot.h"

#include <array>
#include <utility>

namespace lfo_creation {

using LfoFactory = void (*)(BModuleSlot&);
// Sizes the tables and bounds the check in CreateLfoModulator; raising it adds a class per
// waveform for each further count.
constexpr int32_t kMaxLfoTargets = 16;

template <class T>
void CreateLfoIn(BModuleSlot& slot)
{
    slot.Create<T>();
}

// One creation per target count: index n - 1 makes the class with n targets.
template <template <int> class WithTargets, int... I>
constexpr std::array<LfoFactory, sizeof...(I)> LfoFactories(std::integer_sequence<int, I...>)
{
    return {&CreateLfoIn<WithTargets<I + 1>>...};
}

template <template <int> class WithTargets>
constexpr auto kFactories = LfoFactories<WithTargets>(std::make_integer_sequence<int, kMaxLfoTargets>{});

// By waveform code.
constexpr const std::array<LfoFactory, kMaxLfoTargets>* kByWaveform[] = {
    &kFactories<BLfoSineWithTargets>,     &kFactories<BLfoRectangleWithTargets>,
    &kFactories<BLfoTriangleWithTargets>, &kFactories<BLfoSawToothWithTargets>,
    &kFactories<BLfoChaoticWithTargets>,  &kFactories<BLfoMultiWithTargets>,
    &kFactories<BLfoMultiDigitalWithTargets>,
};

} // namespace lfo_creation

void CreateLfoModulator(BModuleSlot& slot, int32_t waveform, int32_t targetCount)
{
    using namespace lfo_creation;
    // Both indices are checked before the tables are read; when one is out of range the slot is
    // left untouched.
    if (targetCount < 1 || targetCount > kMaxLfoTargets || waveform < 0 ||
        waveform >= static_cast<int32_t>(std::size(kByWaveform)))
        return;
    (*kByWaveform[waveform])[targetCount - 1](slot);
}

void ApplyLfoParameters(const BParInternalMod& block, BContMod& module, float tempo)
{
    module.disabled = block.bypassed;
    auto* lfo = dynamic_cast<BLfoBase*>(&module);
    if (lfo == nullptr)
        return;
    const BParLFO& p = block.lfo;
    lfo->tempoRate = {p.freqSync, p.values[BParLFO::Freq], true};
    lfo->SetFrequency(lfo->tempoRate.HertzAt(tempo));
    lfo->SetFadeIn(p.fadeInSync.ToValue(p.values[BParLFO::FadeIn], tempo));
    lfo->SetStartPhase(p.values[BParLFO::Phase]);
    // HasPulseWidth is true from BLfoBasePW down, which is what makes the static cast valid.
    if (lfo->HasPulseWidth())
        static_cast<BLfoBasePW*>(lfo)->SetPulseWidth(p.values[BParLFO::PW]);
    if (p.waveform == BParLFO::kMulti || p.waveform == BParLFO::kMultiDigital) {
        if (auto* multi = dynamic_cast<BLfoMultiBase*>(lfo)) {
            // The order has to follow BLfoMultiBase::Weight: sine, saw, triangle, rectangle,
            // random.
            const float weights[BLfoMultiBase::kWeightCount] = {p.values[BParLFO::Sine], p.values[BParLFO::Saw],
                                                                p.values[BParLFO::Tri], p.values[BParLFO::Rect],
                                                                p.values[BParLFO::Rand]};
            multi->SetWeights(weights, p.option673);
        }
    }
}

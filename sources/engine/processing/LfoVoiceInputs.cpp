/*
 * Connects an LFO to the modulation values written for it in a voice render, and supplies the
 * unmodulated values such rows start from. Connect looks the slots up by target id, module id and
 * voice stamp, and stores pointers into them in the LFO, so the slots have to be written before it
 * runs. BaseValue and FilterBaseValue read settings from the group's own objects instead; both
 * return false only for ids they do not handle.
 */
#include "engine/processing/LfoVoiceInputs.h"

#include "engine/filters/BFilterBase_IDSPCore.h"
#include "engine/filters/BFilterBase_MF.h"
#include "engine/modulation/BLfoBase.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BModuleSlot.h"
#include "engine/renderdata/BVoice.h"
#include "engine/units/BRenderThreadArea.h"

namespace lfo_voice_inputs {

namespace {

constexpr int32_t kFrequencyTarget = 22;
constexpr int32_t kPulseWidthTarget = 23;
constexpr int32_t kStartPhaseTarget = 170;
constexpr int32_t kCutoffTarget = 27;
constexpr int32_t kResonanceTarget = 28;

// The two subtypes inside the 21 to 79 range that FilterBaseValue does not treat as plain cutoff
// and resonance filters.
bool IsFormant(int32_t subtype)
{
    return subtype == 66 || subtype == 67;
}

} // namespace

bool Connect(BRenderThreadArea& area, BVoice& voice, uint32_t voiceStamp, int32_t position)
{
    auto* lfo = dynamic_cast<BLfoBase*>(voice.modules[position]);
    if (lfo == nullptr)
        return false;
    const int32_t subSlot = voice.moduleIds[position];
    // A render that starts inside a period repeats that tick's value first:
    // the LFO renders from the next value on.
    const int32_t carried = (area.controlPhase & 31) != 0 ? 1 : 0;
    bool wired = false;
    // Besides returning the pointer, this records in `wired` that at least one input was found,
    // which becomes Connect's result. The offset is added only to a real pointer: a control phase
    // of 40 leaves 8 within the period and skips one value, a phase of 64 leaves 0 and skips none.
    const auto find = [&](int32_t target) -> const float* {
        const float* values = area.modSlots.Find(target, subSlot, voiceStamp);
        wired = wired || values != nullptr;
        return values != nullptr ? values + carried : nullptr;
    };
    // Assigned even when there is nothing to read, so that a pointer from an earlier render does
    // not stay in use.
    lfo->frequencyInput = (lfo->capabilityFlags & BContMod::kFrequencyInput) != 0 ? find(kFrequencyTarget) : nullptr;
    if ((lfo->capabilityFlags & BContMod::kLfoInputs) != 0) {
        lfo->startPhaseInput = find(kStartPhaseTarget);
        // This test is what permits the unchecked cast to the pulse width class.
        if (lfo->HasPulseWidth())
            static_cast<BLfoBasePW*>(lfo)->pulseWidthInput = find(kPulseWidthTarget);
    }
    return wired;
}

bool BaseValue(const BContMod* master, int32_t targetId, float& value)
{
    if (targetId != kFrequencyTarget && targetId != kPulseWidthTarget && targetId != kStartPhaseTarget)
        return false;
    // No modulator there: 0, as for every absent object; one without the
    // input sits mid-range.
    value = master == nullptr || targetId == kStartPhaseTarget ? 0.0f : 0.5f;
    // Two casts, because the frequency is kept in a different class from the start phase and pulse
    // width; a modulator that has a frequency but is no LFO can still answer id 22. Both are null
    // for a null master.
    const auto* lfo = dynamic_cast<const BLfoBase*>(master);
    const auto* freq = dynamic_cast<const BContModWithFreq*>(master);
    const uint32_t flags = master != nullptr ? master->capabilityFlags : 0;
    if (targetId == kFrequencyTarget) {
        if (freq != nullptr && (flags & BContMod::kFrequencyInput) != 0)
            value = freq->normalizedFrequency;
    } else if (lfo != nullptr && (flags & BContMod::kLfoInputs) != 0) {
        // An LFO shape without a pulse width keeps the 0.5 set above for id 23.
        if (targetId == kStartPhaseTarget)
            value = lfo->startPhase;
        else if (lfo->HasPulseWidth())
            value = static_cast<const BLfoBasePW*>(lfo)->normalizedPulseWidth;
    }
    return true;
}

bool FilterBaseValue(const BGroup* group, int32_t targetId, int32_t slot, float& value)
{
    if (targetId != kCutoffTarget && targetId != kResonanceTarget)
        return false;
    value = 0.0f;
    if (group == nullptr || slot < 0 || slot >= BGroup::kInsertEffectSlots)
        return true;
    const BModuleSlot& record = group->effectInstances[slot];
    const auto* filter = record.IsLive() ? dynamic_cast<const BFilterBase_MF*>(record.object) : nullptr;
    if (filter == nullptr)
        return true;
    // Only the low byte of the type code carries the subtype.
    const int32_t subtype = filter->typeCode & 0xFF;
    // Within 21 to 79 only the subtype decides: 30 is plain, 66 is not. Outside that range 82 is
    // refused, and so is a filter that calls itself an equalizer. A filter that is not plain
    // reports 0.
    const bool plain = subtype >= 21 && subtype <= 79 ? !IsFormant(subtype) : subtype != 82 && !filter->IsEqualizer();
    if (!plain)
        return true;
    const bool cutoff = targetId == kCutoffTarget;
    // Core-based filters keep their values in numbered parameters, and each filter names the two
    // that stand for cutoff and resonance.
    if (const auto* core = dynamic_cast<const BFilterBase_IDSPCore*>(filter))
        value = core->GetCoreParameter(cutoff ? core->firstRoutedIndex : core->secondRoutedIndex);
    else
        value = cutoff ? filter->GetCutoff() : filter->GetResonance();
    return true;
}

} // namespace lfo_voice_inputs

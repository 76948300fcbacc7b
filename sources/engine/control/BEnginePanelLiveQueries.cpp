// What the panels read of the running engine: the shown group's live
// modulation, the keys the MIDI input pressed and the morph effect's display.

#include "engine/control/BEnginePanelQueries.h"

#include "engine/face/BRackOperations.h"
#include "engine/parameters/ParameterDescriptorTable.h"
#include "engine/parameters/ParameterField.h"
#include "engine/parblocks/BParFX.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/processing/BEventStage.h"
#include "engine/render/BVoiceRenderer.h"
#include "engine/units/BRenderThreadArea.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace {

// Inclusive upper bound of the parameter ids the two live value queries accept, checked before the
// descriptor table is indexed.
constexpr int32_t kLastNamedId = 476;
// Modulation targets the live value combines with the shown group.
constexpr int32_t kLiveVolumeTarget = 2;
constexpr int32_t kLivePanTarget = 3;
constexpr int32_t kLivePitchTarget = 6;
constexpr int32_t kLiveCutoffTarget = 27;
// The send levels and the side-chain levels after them.
constexpr int32_t kFirstLiveLevelTarget = 103;
constexpr int32_t kLastLiveLevelTarget = 127;

// A modulated value as the parameter's control position 0..1.
float livePosition(const BParameterDescriptor& d, float value)
{
    float position = d.ToNormalized(value);
    // A bipolar parameter normalizes to -1..1, so it is shifted and halved: -1 becomes 0, 0
    // becomes 0.5 and 1 stays 1.
    if (d.bipolar)
        position = (position + 1.0f) * 0.5f;
    // Finiteness is tested first because std::clamp lets NaN through. NaN and both infinities give
    // 0, while a finite 1.3 is cut to 1.
    return std::isfinite(position) ? std::clamp(position, 0.0f, 1.0f) : 0.0f;
}

} // namespace

// Takes the monitor's value for the parameter's own modulation target, combines it with the
// setting it modulates where the target calls for that, and converts the result to 0..1. The group
// is the one the voices report as current, not one the caller names. A result of -1 means unknown
// and cannot be mistaken for a position.
float BEnginePanelQueries::GetLiveModulationValue(int32_t slot, int32_t id)
{
    constexpr float kUnknown = -1.0f;
    if (id < 0 || id > kLastNamedId || slot < -1 || slot >= BModSlotTable::kSubSlots)
        return kUnknown;
    const BParameterDescriptor& d = ParameterDescriptorTable::Get(id);
    const int32_t kind = d.modTargetKind;
    if (kind <= 0 || kind >= BModSlotTable::kTargets || !d.HasConversions())
        return kUnknown;
    float value = 0.0f;
    // Entries are addressed flat, kSubSlots to a target, so slot 2 of target 27 is 27 * kSubSlots
    // + 2. Slot -1 is accepted and reads the same entry as slot 0.
    if (!parts_.voices.GetModulationMonitor().Read(kind * BModSlotTable::kSubSlots + std::max(slot, 0), value))
        return kUnknown;
    BProgram* program = parts_.rack.GetProgram(parts_.voices.GetCurrentInstrument());
    BGroup* group = program != nullptr ? program->GetGroup(parts_.voices.GetCurrentGroup()) : nullptr;
    // Amplifier targets are modulated around the group's own setting.
    if (group != nullptr) {
        // Volume scales and pan adds. Tune is a ratio that log2 turns into octaves, so 2.0 adds 1
        // and 0.5 subtracts 1; zero or less has no logarithm and adds nothing.
        if (kind == kLiveVolumeTarget)
            value *= group->volume;
        else if (kind == kLivePanTarget)
            value += group->pan;
        else if (kind == kLivePitchTarget && group->tune > 0.0f)
            value += std::log2(group->tune);
    }
    if (kind == kLiveCutoffTarget) {
        const BParFX* fx = group != nullptr ? group->insertEffects.Get(std::max(slot, 0)) : nullptr;
        if (fx == nullptr || fx->effectType != BParFX::kFilter)
            return kUnknown;
    }
    if (kind >= kFirstLiveLevelTarget && kind <= kLastLiveLevelTarget) {
        // A level is modulated around the one the slot's effect holds.
        BParFX* fx = group != nullptr ? group->insertEffects.Get(std::max(slot, 0)) : nullptr;
        const BParameterField field = fx != nullptr ? LocateEffectValue(*fx, id) : BParameterField{};
        // The order of the tests matters: without an effect block the default field has to fail
        // IsValid, which ends the condition before fx is dereferenced. The type tests guard the
        // float read below.
        if (!field.IsValid() || field.type != BFieldType::kFloat || fx->effectType != field.requiredType)
            return kUnknown;
        value *= *static_cast<const float*>(field.pointer);
    }
    return livePosition(d, value);
}

// Here the caller names the target and the id supplies just the conversion to a position. No group
// setting is mixed in, unlike in GetLiveModulationValue.
float BEnginePanelQueries::GetLiveTargetValue(int32_t slot, int32_t targetKind, int32_t id)
{
    constexpr float kUnknown = -1.0f;
    if (id < 0 || id > kLastNamedId || slot < -1 || slot >= BModSlotTable::kSubSlots || targetKind <= 0 ||
        targetKind >= BModSlotTable::kTargets)
        return kUnknown;
    const BParameterDescriptor& d = ParameterDescriptorTable::Get(id);
    float value = 0.0f;
    if (!d.HasConversions() ||
        !parts_.voices.GetModulationMonitor().Read(targetKind * BModSlotTable::kSubSlots + std::max(slot, 0), value))
        return kUnknown;
    return livePosition(d, value);
}

bool BEnginePanelQueries::GetModulationInputValue(int32_t programIndex, int32_t groupIndex, int32_t slot,
                                                  float& value)
{
    // A group that is not the current one ends the test early, and value is then left unwritten.
    return parts_.voices.IsCurrentGroup(programIndex, groupIndex) &&
           parts_.voices.GetModulationMonitor().ReadSourceInput(slot, value);
}

void BEnginePanelQueries::GetKeyPresses(uint32_t (&presses)[128], uint8_t (&velocities)[128]) const
{
    parts_.events.GetMidiQueue().GetKeyPresses(presses, velocities);
}

int32_t BEnginePanelQueries::RequestMorphDisplayData(int32_t programIndex, int32_t groupIndex, int32_t slotIndex)
{
    BDYXResponse& display = parts_.morphDisplay;
    // One try on every thread: the audio thread never waits, and the
    // interface asks again on its next tick rather than sleeping.
    if (!display.TryEnter())
        return -1;
    // The old bins are cleared in the same hold that stores the new address, so a reader that gets
    // in afterwards cannot pair the previous slot's curve with this one.
    std::fill(std::begin(display.values), std::end(display.values), std::complex<float>());
    display.status[0] = 0;
    display.status[1] = 0;
    display.programIndex = programIndex;
    display.groupIndex = groupIndex;
    display.slotIndex = slotIndex;
    display.Leave();
    return 0;
}

int32_t BEnginePanelQueries::GetMorphResponse(int32_t n, double* out)
{
    BDYXResponse& display = parts_.morphDisplay;
    if (!display.TryEnter())
        return -1;
    // Entries past the last bin get 0.000001, which is -120 dB as an amplitude. A null buffer or a
    // count of zero or less writes nothing and still returns 0.
    for (int32_t i = 0; out != nullptr && i < n; ++i)
        out[i] = i < BDYXResponse::kBinCount ? std::abs(display.values[i]) : double(0.000001f);
    display.Leave();
    return 0;
}

int32_t BEnginePanelQueries::GetMorphResponseNodes(const BDYXResponse::Node** table, int32_t* count, int32_t* source,
                                                   float* morph)
{
    BDYXResponse& display = parts_.morphDisplay;
    if (!display.TryEnter())
        return -1;
    if (table != nullptr)
        *table = display.nodes;
    if (count != nullptr)
        *count = display.nodeCount;
    if (source != nullptr)
        *source = display.sourceIndex;
    if (morph != nullptr)
        *morph = display.morph;
    display.Leave();
    return 0;
}

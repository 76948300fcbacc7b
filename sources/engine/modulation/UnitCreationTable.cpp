#include "engine/modulation/UnitCreationTable.h"

#include "engine/effects/BEffectCreation.h"
#include "engine/filters/BFilter2Pole.h"
#include "engine/filters/BFilter4Pole.h"
#include "engine/filters/BFilterBase_MF.h"
#include "engine/filters/BFilterCreation.h"
#include "engine/machines/BMachineCreation.h"
#include "engine/machines/TM3ResourceManager.h"
#include "engine/modulation/BEnvFollowerCreation.h"
#include "engine/modulation/BEnvelopeCreation.h"
#include "engine/modulation/BExtMod.h"
#include "engine/modulation/BGlide.h"
#include "engine/modulation/BLfoCreation.h"
#include "engine/modulation/BStepModCreation.h"
#include "engine/modulation/BZEnvMod.h"
#include "engine/modulation/ModulatorParameterTransfer.h"
#include "engine/parblocks/BParExternalMod.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BModuleSlot.h"
#include "engine/units/BUnitCreation.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace {

// Calls `make.template operator()<N>()` with the block's target count as a
// compile-time N, 1..16; other counts create nothing.
template <class Make>
void WithTargetCount(int32_t count, Make&& make)
{
    [&]<int... I>(std::integer_sequence<int, I...>) {
        ((count == I + 1 ? (make.template operator()<I + 1>(), 0) : 0), ...);
    }(std::make_integer_sequence<int, BParModBase::kMaxAssignments>{});
}

void CreateGroupModulator(BModuleSlot& slot, int32_t index, const BParModBase& block)
{
    const int32_t count = std::clamp(block.assignmentCount, 0, BParModBase::kMaxAssignments);
    if (index >= BGroup::kInternalModulators) {
        const auto& external = static_cast<const BParExternalMod&>(block);
        if (external.sourceClass == BParExternalMod::kSource)
            WithTargetCount(count, [&]<int N>() { slot.Create<BExtModWithTargets<N>>(); });
        else
            WithTargetCount(count, [&]<int N>() { slot.Create<BZEnvModWithTargets<N>>(); });
        return;
    }
    const auto& internal = static_cast<const BParInternalMod&>(block);
    switch (internal.modulatorKind) {
    case BParInternalMod::kEnvelope: CreateEnvelopeModulator(slot, internal.env.envelopeType, count); break;
    case BParInternalMod::kLFO: CreateLfoModulator(slot, internal.lfo.waveform, count); break;
    case BParInternalMod::kGlide:
        WithTargetCount(count, [&]<int N>() { slot.Create<BGlideWithTargets<N>>(); });
        break;
    case BParInternalMod::kStepModulator: CreateStepModulator(slot, internal.arp.mode, count); break;
    case BParInternalMod::kEnvelopeFollower: CreateEnvFollowerModulator(slot, count); break;
    default: break;
    }
}

void StartExternalSource(BContMod& module, const BParExternalMod& block)
{
    auto* source = dynamic_cast<BExtMod*>(&module);
    if (source == nullptr)
        return;
    source->SetSource(block);
    if (block.sourceKind == BParExternalMod::kController && block.storedValue >= 0) {
        // Starts at the stored controller value, no ramp.
        source->current = source->pending = static_cast<float>(block.storedValue) * (1.0f / 127.0f);
        source->countdown = -1;
    } else if (block.sourceKind == BParExternalMod::kController ||
               block.sourceKind == BParExternalMod::kScriptValue) {
        source->awaitingValue = 1;
    }
}

// The kind key keeps only the low byte of a selector: a source whose
// selector differs above it has the same key but must not be kept.
bool ExternalSourceDiffers(const BSoundObj& module, const BParExternalMod& block)
{
    auto* source = dynamic_cast<const BExtMod*>(&module);
    return source != nullptr && (source->sourceKind != block.sourceKind ||
                                 source->controllerNumber != block.controllerNumber ||
                                 source->scriptValueIndex != block.scriptValueIndex);
}

void SetExternalValue(BContMod& module, int32_t kind, int32_t controller, float value, int32_t tick)
{
    auto* source = dynamic_cast<BExtMod*>(&module);
    if (source == nullptr || source->sourceKind != kind ||
        (kind == BParExternalMod::kController && source->controllerNumber != controller))
        return;
    source->TakeValueAt(value, tick);
}

void BindZoneEnvelope(BContMod& copy, BZoneLevelEnv* envelope)
{
    if (auto* zoneEnvelope = dynamic_cast<BZEnvMod*>(&copy))
        zoneEnvelope->envelope = envelope;
}

void StartGlide(BContMod& copy, float semitones)
{
    if (auto* glide = dynamic_cast<BGlide*>(&copy))
        glide->Start(semitones);
}

std::unique_ptr<BFilterBase> MakeDcBlocker(float rate, float cornerHz)
{
    auto filter = std::make_unique<BFilter4PoleHP>();
    filter->SetValue(rate);
    filter->SetFixedHighPass(cornerHz);
    filter->Reset();
    return filter;
}

std::unique_ptr<BFilterBase> MakeHighPass(float rate, float cutoffHz)
{
    auto filter = std::make_unique<BFilter2PoleHP>();
    filter->SetValue(rate);
    filter->UpdateCoefficients(filter->CutoffFromHz(cutoffHz), 0.0f);
    return filter;
}

bool RunningCutoffHz(const BSoundObj& unit, float& hz)
{
    const auto* filter = dynamic_cast<const BFilterBase_MF*>(&unit);
    if (filter == nullptr)
        return false;
    hz = filter->GetCutoffHz();
    return true;
}

bool CutoffFromText(BSoundObj& unit, const char* text, float& stored)
{
    auto* filter = dynamic_cast<BFilterBase_MF*>(&unit);
    if (filter == nullptr)
        return false;
    stored = filter->CutoffFromText(text);
    return true;
}

std::unique_ptr<BTimeStretchPool> MakeTimeStretchPool(float sampleRate, int32_t processingThreads, BPoolMem* pool)
{
    return std::make_unique<TM3ResourceManager>(sampleRate, processingThreads, pool);
}

const BUnitCreation kUnitCreation{
    .createModulator = &CreateGroupModulator,
    .startExternalSource = &StartExternalSource,
    .externalSourceDiffers = &ExternalSourceDiffers,
    .setExternalValue = &SetExternalValue,
    .bindZoneEnvelope = &BindZoneEnvelope,
    .startGlide = &StartGlide,
    .applyModulatorParameters = &ApplyModulatorParameters,
    .applyModulatorTempo = &ApplyModulatorTempo,
    .createSourceMachine = &CreateSourceMachine,
    .applySourceParameters = &ApplySourceParameters,
    .createGroupEffect = &filter_creation::CreateGroupEffect,
    .createMorphEffect = &CreateMorphEffect,
    .createOutputEffect = &CreateOutputEffect,
    .convertEqualiserBlock = &filter_creation::ConvertEqualiserBlock,
    .makeDcBlocker = &MakeDcBlocker,
    .makeHighPass = &MakeHighPass,
    .runningCutoffHz = &RunningCutoffHz,
    .cutoffFromText = &CutoffFromText,
    .makeTimeStretchPool = &MakeTimeStretchPool,
};

// Groups are also built without an engine (tests, file tools): the table is
// there once the library is loaded.
[[maybe_unused]] const bool kUnitCreationInstalled = (InstallUnitCreation(), true);

} // namespace

void InstallUnitCreation() { SetUnitCreation(&kUnitCreation); }

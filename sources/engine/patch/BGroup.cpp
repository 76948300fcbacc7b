/*
 * Brings a group to its defaults and hands out its routings, criteria and module slots by checked
 * index. Construction runs Reset first and then fills what Reset leaves alone. Both routing loops
 * reach the matrices through GetOutputRouting, whose const overload holds the only mapping from
 * channel count to matrix.
 */
#include "engine/patch/BGroup.h"

#include "engine/units/BSoundObj.h"
#include "engine/parameters/ParameterDescriptorTable.h"
#include "engine/parameters/ParameterIds.h"
#include "engine/parblocks/SurroundLayouts.h"
#include "engine/units/BSoundObj.h"
#include "formats/serialization/BSerError.h"
#include "memory/BPoolMem.h"
#include "memory/SampleMemory.h"
#include "scrivo-common/data/DataSupport.h"

#include <cmath>

const char* const BGroup::kDefaultModulationScript =
    "on modulate\r\n"
    "    $out := $in * (1.0 - (1.0 - $signal) * ...\r\n"
    "         $intensity)\r\n"
    "end on\r\n";

BGroup::BGroup() : id(ov::scrivo::data::nextUniqueId())
{
    Reset();
    // Neither this table nor modulatorOrder has a member initialiser, and Reset touches neither,
    // so without these loops both would hold indeterminate values.
    for (int64_t& index : indexes)
        index = -1;
    for (int16_t& slot : modulatorOrder)
        slot = -1;
    // Reset does not touch the script list: the default is added once here, and a later Reset
    // keeps whatever the list holds.
    modulationScripts.emplace_back(kDefaultModulationScript);
    automation.SetAllocator(GetGlobalEnginePool());
    if (!automation.IsAllocated())
        automation.SetCapacity(kAutomationCapacity);
}

BGroup::~BGroup()
{
    ReleaseModuleSlots();
}

void BGroup::Reset()
{
    name = kDefaultName;
    volume = GetParameterDefault(ParameterId::volume);
    pan = 0.0f;
    tune = 1.0f;
    midiChannel = -1;
    output = -1;
    soloed = 0;
    muted = 0;
    effectiveMute = 0;
    sampleChannelCount = 0;
    keyTracking = 1;
    reverse = 0;
    releaseTrigger = 0;
    releaseTriggerNoteMonophonic = 1;
    rlsTrigCounter = 0;
    voiceGroup = -1;
    interpQuality = 0;
    fxIdxAmpSplitPoint = kDefaultAmpSplitPoint;
    invertPhase = 0;
    swapChannels = 0;
    storedVersion = kVersion;

    for (BParStartCriteria& criteria : startCriteria)
        criteria.SetDefaults();
    sourceMode.SetDefaults();
    sendLevels.SetDefaults();
    // The running effect instances go with their parameter blocks.
    for (BModuleSlot& slot : effectInstances)
        slot.Release();
    // Clearing the blocks leaves the modulator and machine modules in their slots;
    // RebuildModulation brings those in line with the blocks.
    insertEffects.Clear();
    internalModulators.Clear();
    externalModulators.Clear();
    automation.Free();
    // Counts from 1 because the argument is a channel count, not an index. The matrices end up
    // empty; the routing of a new group comes from ResetOutputRouting.
    for (int32_t channels = 1; channels <= kRoutingCount; ++channels)
        GetOutputRouting(channels)->Clear();
}

void BGroup::ResetOutputRouting()
{
    constexpr int32_t kUnityCode = 4;
    for (int32_t channels = 1; channels <= kRoutingCount; ++channels) {
        BGroupOutputRoutingBase* routing = GetOutputRouting(channels);
        routing->Clear();
        // A voice wider than the outputs folds its extra channels onto them,
        // so no channel of a wide sample goes unheard. One output takes the
        // voice's first channel alone: the render feeds a mono voice into two
        // channels, which would sound it twice.
        const int32_t voiceChannels = channels == 1 ? 1 : BGroupOutputRoutingBase::kColumns;
        // With two outputs, voice channels 0 and 2 go to output 0, and 1 and 3 to output 1.
        for (int32_t c = 0; c < voiceChannels; ++c)
            routing->SetCode(c, c % channels, kUnityCode);
    }
}

BGroupOutputRoutingBase* BGroup::GetOutputRouting(int32_t channels)
{
    // The cast to const selects the other overload; without it this method would call itself
    // without end. Casting const away again is allowed because the object is not const here.
    return const_cast<BGroupOutputRoutingBase*>(static_cast<const BGroup*>(this)->GetOutputRouting(channels));
}

const BGroupOutputRoutingBase* BGroup::GetOutputRouting(int32_t channels) const
{
    // Each matrix is a type of its own, sized by its channel count, so they cannot sit in one
    // array. The loops over 1 to kRoutingCount use the result without a null test, so every count
    // in that range needs a case.
    switch (channels) {
    case 1: return &outRouting1;
    case 2: return &outRouting2;
    case 3: return &outRouting3;
    case 4: return &outRouting4;
    case 5: return &outRouting5;
    case 6: return &outRouting6;
    case 7: return &outRouting7;
    case 8: return &outRouting8;
    case 9: return &outRouting9;
    case 10: return &outRouting10;
    case 11: return &outRouting11;
    case 12: return &outRouting12;
    case 13: return &outRouting13;
    case 14: return &outRouting14;
    case 15: return &outRouting15;
    case 16: return &outRouting16;
    default: return nullptr;
    }
}

BParStartCriteria* BGroup::GetStartCriteria(int32_t index)
{
    return index >= 0 && index < kStartCriteria ? &startCriteria[index] : nullptr;
}

BModuleSlot* BGroup::GetModulatorInstance(int32_t slot)
{
    return slot >= 0 && slot < kModulatorSlots ? &modulatorInstances[slot] : nullptr;
}

BModuleSlot* BGroup::GetModuleSlot(int32_t slot)
{
    if (slot >= 0 && slot < kModulatorSlots)
        return &modulatorInstances[slot];
    if (slot == kMachineSlot)
        return &machineInstance;
    // Slot 49 gives effect 0 and slot 56 effect 7; 57 and negative slots fall through to null.
    if (slot > kMachineSlot && slot < kModuleSlots)
        return &effectInstances[slot - kFirstEffectSlot];
    return nullptr;
}

BModuleSlot* BGroup::GetEffectInstance(int32_t slot)
{
    return slot >= 0 && slot < kInsertEffectSlots ? &effectInstances[slot] : nullptr;
}

int64_t* BGroup::GetIndex(int32_t which)
{
    return which >= 0 && which < kIndexCount ? &indexes[which] : nullptr;
}

float* BGroup::GetDynamicsValue(int32_t index)
{
    return index >= 0 && index < BParGroupDynamics::kValueCount ? &dynamics.values[index] : nullptr;
}

void BGroup::ReleaseModuleSlots()
{
    for (BModuleSlot& slot : modulatorInstances)
        slot.Release();
    machineInstance.Release();
    for (BModuleSlot& slot : effectInstances)
        slot.Release();
}

const char* BGroup::GetOutputChannelName(int32_t channel) const
{
    // The first panner in slot order decides, whether or not it is switched on, and the sample
    // channel count is then not looked at.
    for (int32_t slot = 0; slot < kInsertEffectSlots; ++slot) {
        const BParFX* fx = insertEffects.Get(slot);
        if (fx != nullptr && fx->effectType == BParFX::kSurroundPanner)
            return surround_layouts::SpeakerLabel(fx->surroundPanner.layoutNumber, channel);
    }
    if (sampleChannelCount == 1)
        return channel == 0 ? "C" : nullptr;
    if (sampleChannelCount == 2)
        return channel == 0 ? "L" : channel == 1 ? "R" : nullptr;
    // Also reached while the channel count is still 0, not yet known.
    return nullptr;
}

float BGroup::GetTuneOctaves() const
{
    // The factor is 1 / ln 2, which turns the natural logarithm into base 2: a ratio of 2 gives 1,
    // 0.5 gives -1. The test also sends a NaN ratio to -10, since NaN compares false.
    return tune > 0.0f ? std::log(tune) * 1.442695f : -10.0f;
}

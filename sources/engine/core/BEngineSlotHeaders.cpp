// What the rack's slot headers read of a slot and set on it.

#include "engine/core/BEngine.h"
#include "engine/effects/morph/BDYXResponse.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BOutputConfiguration.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BVoiceLimit.h"
#include "engine/patch/BZone.h"
#include "engine/processing/BStreamingThread.h"
#include "engine/sync/LiveValue.h"
#include "formats/files/BAppSettings.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <climits>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <unordered_set>

static_assert(BEngineRenderState::kInstrumentIndexes == BBank::kProgramIndexCount);

namespace {

const BProgramContainer* slotHeaderContainer(const BEngine& engine, int32_t slot)
{
    const BBank* rack = engine.GetRack();
    const BProgramContainer* container = rack != nullptr ? rack->GetSlot(slot) : nullptr;
    return container != nullptr && container->IsInUse() ? container : nullptr;
}

// The program, or with wholeSlot every program of its slot.
template <class F> void forEachHeaderProgram(const BEngine& engine, int32_t programIndex, bool wholeSlot, F&& visit)
{
    if (programIndex < 0 || programIndex >= BBank::kProgramIndexCount) return;
    if (!wholeSlot) {
        if (BProgram* program = engine.GetProgram(programIndex)) visit(*program);
        return;
    }
    const int32_t first = programIndex / BBank::kProgramsPerSlot * BBank::kProgramsPerSlot;
    for (int32_t entry = 0; entry < BBank::kProgramsPerSlot; ++entry)
        if (BProgram* program = engine.GetProgram(first + entry)) visit(*program);
}

} // namespace

bool BEngine::GetSlotSoloMute(int32_t slot, bool& solo, bool& mute) const
{
    solo = mute = false;
    if (slotHeaderContainer(*this, slot) == nullptr) return false;
    solo = rack_->slotFlags[slot][BBank::kSlotSolo] != 0;
    mute = rack_->slotFlags[slot][BBank::kSlotEffectiveMute] != 0;
    return true;
}

int32_t BEngine::GetSlotOutput(int32_t slot) const
{
    const BProgramContainer* container = slotHeaderContainer(*this, slot);
    return container != nullptr ? container->outputIndex : -1;
}

int32_t BEngine::GetSlotOutputChannelCount(int32_t slot) const
{
    const int32_t output = GetSlotOutput(slot);
    const BOutputConfiguration::OutputPartition* partition =
        output >= 0 ? rack_->GetOutputConfiguration().GetPartition(output) : nullptr;
    return partition != nullptr ? std::max<int32_t>(partition->numChannels, 0) : 0;
}

bool BEngine::SetProgramOutputChannel(int32_t slot, int32_t output)
{
    if (slotHeaderContainer(*this, slot) == nullptr) return false;
    const BOutputConfiguration::OutputPartition* partition = rack_->GetOutputConfiguration().GetPartition(output);
    if (partition == nullptr || partition->IsAux() || partition->numChannels < 1 || partition->numChannels > 16)
        return false;
    BProcessingLocks::SlotGuard guard(GetProcessingLocks(), slot);
    rack_->GetSlot(slot)->SetOutputChannel(output, false);
    return true;
}

int32_t BEngine::GetSampleLoadState(int32_t programIndex, bool wholeSlot) const
{
    if (programIndex < 0 || programIndex >= BBank::kProgramIndexCount) return 0;
    int32_t loaded = 0;
    int32_t purged = 0;
    bool any = false;
    // A script's purge runs on a worker.
    BProcessingLocks::SlotGuard guard(locks_, BProcessingLocks::GuardedSlotOf(programIndex));
    forEachHeaderProgram(*this, programIndex, wholeSlot, [&](BProgram& program) {
        any = true;
        for (int32_t z = 0; z < program.GetZoneCount(); ++z) {
            const BZone* zone = program.GetZone(z);
            if (zone == nullptr || zone->GetSample() == nullptr) continue;
            ++(zone->purged != 0 ? purged : loaded);
        }
    });
    // An empty slot has no state to show.
    if (!any) return 0;
    if (purged == 0) return 1;
    return loaded == 0 ? 3 : 2;
}

int64_t BEngine::GetSampleMemoryUsage(int32_t programIndex, bool wholeSlot) const
{
    std::unordered_set<const BSample*> counted;
    int64_t bytes = 0;
    forEachHeaderProgram(*this, programIndex, wholeSlot, [&](BProgram& program) {
        for (int32_t z = 0; z < program.GetZoneCount(); ++z) {
            const BZone* zone = program.GetZone(z);
            const BSample* sample = zone != nullptr ? zone->GetSample() : nullptr;
            if (sample != nullptr && counted.insert(sample).second) bytes += sample->audioMemory.GetSizeAcrossThreads();
        }
    });
    return bytes;
}

int32_t BEngine::GetPlayingVoiceCount(int32_t programIndex, bool wholeSlot) const
{
    if (programIndex < 0 || programIndex >= BBank::kProgramIndexCount) return 0;
    const BEngineRenderState& render = GetRenderState();
    if (wholeSlot) {
        const int32_t slot = BBank::SlotOfProgram(programIndex);
        return slotHeaderContainer(*this, slot) != nullptr ? render.slotVoiceCount[slot].load(std::memory_order_relaxed) : 0;
    }
    return GetProgram(programIndex) != nullptr ? render.instrumentVoiceCount[programIndex].load(std::memory_order_relaxed) : 0;
}

int32_t BEngine::GetMaxVoices(int32_t programIndex, bool wholeSlot) const
{
    if (wholeSlot) {
        const BProgramContainer* container = slotHeaderContainer(*this, programIndex / BBank::kProgramsPerSlot);
        return container != nullptr ? const_cast<BProgramContainer*>(container)->GetVoiceLimit().maxNumVoices : 0;
    }
    BProgram* program = GetProgram(programIndex);
    return program != nullptr ? program->GetVoiceLimit(0).maxNumVoices : 0;
}

void BEngine::SetMaxVoices(int32_t programIndex, bool wholeSlot, int32_t voices)
{
    if (programIndex < 0 || programIndex >= BBank::kProgramIndexCount) return;
    voices = std::clamp(voices, 1, BVoiceLimit::kMaxVoices);
    const int32_t slot = programIndex / BBank::kProgramsPerSlot;
    BVoiceLimit* limit = nullptr;
    if (wholeSlot) {
        if (slotHeaderContainer(*this, slot) != nullptr) limit = &rack_->GetSlot(slot)->GetVoiceLimit();
    } else if (BProgram* program = GetProgram(programIndex)) {
        limit = &program->GetVoiceLimit(0);
    }
    if (limit == nullptr) return;
    {
        // The voice stealer reads the limit while it renders.
        BProcessingLocks::SlotGuard guard(GetProcessingLocks(), slot);
        WriteLive(limit->maxNumVoices, voices);
    }
    // The pools follow the limits of every slot (the engine stops only when
    // a size changes).
    UpdateVoiceBufferSizes(2, true, false);
}

void BEngine::ResetSampleMarkers(int32_t index, bool bank)
{
    const int32_t programIndex = bank ? index : index * BBank::kProgramsPerSlot;
    forEachHeaderProgram(*this, programIndex, !bank, [](BProgram& program) {
        for (int32_t z = 0; z < program.GetZoneCount(); ++z)
            if (BZone* zone = program.GetZone(z)) WriteLive(zone->used, uint8_t(0));
    });
}

bool BEngine::TakePurgeActivity(int32_t slot)
{
    if (slot < 0 || slot >= BBank::kSlotCount) return false;
    return loadCounters_.TakePurgeActivity(slot);
}

bool BEngine::TakeMidiActivity(int32_t slot)
{
    if (slot < 0 || slot >= BBank::kSlotCount) return false;
    return eventStage_->TakeMidiActivity(slot);
}

int32_t BEngine::GetBankEntry(int32_t slot) const
{
    const BProgramContainer* container = slotHeaderContainer(*this, slot);
    return container != nullptr && container->slotKind == BProgramContainer::kKindBank ? container->GetPlayingEntry()
                                                                                       : -1;
}

void BEngine::SetBankEntry(int32_t slot, int32_t entry)
{
    if (GetBankEntry(slot) < 0 || entry < 0 || entry >= BProgramContainer::kProgramCount) return;
    BProgramContainer* container = rack_->GetSlot(slot);
    // The render and the event stage read the entry that plays.
    BProcessingLocks::SlotGuard guard(GetProcessingLocks(), slot);
    container->SetPlayingEntry(entry);
    container->value = uint16_t(entry);
    container->MarkChanged();
}

bool BEngine::TakeSlotChangedFlag(int32_t slot)
{
    BProgramContainer* container = rack_ != nullptr ? rack_->GetSlot(slot) : nullptr;
    return container != nullptr && container->TakeChanged();
}

int32_t BEngine::UpdateSlotLevels(int32_t slot, float* levels, int32_t count) const
{
    const BProgramContainer* container = slotHeaderContainer(*this, slot);
    if (container == nullptr) return 0;
    const BProgram* program = container->GetPlayingProgram();
    if (program == nullptr) return 0;
    // Written by the render's meter step; a float is read whole.
    const int32_t n = std::clamp(count, 0, BProgram::kMetersPerRow);
    for (int32_t c = 0; c < n; ++c) levels[c] = program->displayedBusLevels[c];
    return n;
}

// --- The header bar's read-outs and the master panel's controls.

namespace {

// As the settings store them: steps an octave, shifted by the range.
int32_t masterSettingSteps(float value, double stepsPerOctave, double range)
{
    double offset = std::log2(static_cast<double>(value)) * stepsPerOctave;
    offset = std::isfinite(offset) ? std::clamp(offset, -range, range) : (offset < 0 ? -range : 0.0);
    return static_cast<int32_t>(std::lround(offset + range));
}

} // namespace

int32_t BEngine::CountUsedSlots() const
{
    int32_t used = 0;
    for (int32_t slot = 0; rack_ != nullptr && slot < BBank::kSlotCount; ++slot)
        if (const BProgramContainer* container = rack_->GetSlot(slot))
            used += container->slotKind != BProgramContainer::kKindEmpty ? 1 : 0;
    return used;
}

int32_t BEngine::GetBankCurrentEntry(int32_t slot) const
{
    const BProgramContainer* container =
        rack_ != nullptr && slot >= 0 && slot < BBank::kSlotCount ? rack_->GetSlot(slot) : nullptr;
    if (container == nullptr || container->slotKind == BProgramContainer::kKindEmpty)
        return 0;
    return container->slotKind == BProgramContainer::kKindBank ? container->GetPlayingEntry() : -1;
}

int32_t BEngine::GetMorphResponse(int32_t n, double* out)
{
    BDYXResponse& display = morphDisplay_.Get();
    if (!display.TryEnter())
        return -1;
    for (int32_t i = 0; out != nullptr && i < n; ++i)
        out[i] = i < BDYXResponse::kBinCount ? std::abs(display.values[i]) : double(0.000001f);
    display.Leave();
    return 0;
}

int32_t BEngine::GetMorphResponseNodes(const BDYXResponse::Node** table, int32_t* count, int32_t* source, float* morph)
{
    BDYXResponse& display = morphDisplay_.Get();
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

float BEngine::GetMasterVolume() const
{
    return rack_ != nullptr ? std::atomic_ref<float>(rack_->masterVolume[0]).load(std::memory_order_relaxed)
                            : BAppSettings::Get().GetMasterVolumeGain();
}

void BEngine::SetMasterVolume(float gain)
{
    if (!(gain >= 0.0f) || !std::isfinite(gain)) return;
    // Scripts set it from the audio thread while the interface reads it.
    BAppSettings::Get().StoreMasterVolume(masterSettingSteps(gain, 600.0, 3600.0));
    if (rack_ != nullptr)
        for (float& volume : rack_->masterVolume)
            std::atomic_ref<float>(volume).store(gain, std::memory_order_relaxed);
    GetRenderState().masterTargetVolume.store(gain, std::memory_order_relaxed);
    MarkParameterChanged(-1, 411);
}

void BEngine::SetMasterTune(float ratio)
{
    if (!(ratio > 0.0f) || !std::isfinite(ratio)) return;
    BAppSettings& settings = BAppSettings::Get();
    settings.StoreMasterTune(masterSettingSteps(ratio, 12000.0, 2000.0));
    if (rack_ != nullptr)
        std::atomic_ref<float>(rack_->masterTune).store(settings.GetMasterTuneRatio(), std::memory_order_relaxed);
    // A sounding reference tone follows at once.
    GetRenderState().masterTuneRatio.store(settings.GetMasterTuneRatio(), std::memory_order_relaxed);
    MarkParameterChanged(-1, 413);
}

void BEngine::SetReferenceTone(bool on)
{
    BEngineRenderState& state = GetRenderState();
    const BAppSettings& settings = BAppSettings::Get();
    state.refToneNote.store(settings.refTone, std::memory_order_relaxed);
    state.refToneLevel.store(settings.GetReferenceToneGain(), std::memory_order_relaxed);
    state.masterTuneRatio.store(settings.GetMasterTuneRatio(), std::memory_order_relaxed);
    state.referenceToneOn.store(on, std::memory_order_relaxed);
}

bool BEngine::IsReferenceToneOn() const
{
    return GetRenderState().referenceToneOn.load(std::memory_order_relaxed);
}

void BEngine::SetMetronome(bool on)
{
    BEngineRenderState& state = GetRenderState();
    state.clickLevelTarget.store(BAppSettings::Get().GetMetronomeGain(), std::memory_order_relaxed);
    state.metronomeOn.store(on, std::memory_order_relaxed);
}

bool BEngine::IsMetronomeOn() const
{
    return GetRenderState().metronomeOn.load(std::memory_order_relaxed);
}

bool BEngine::IsTransportPlaying() const
{
    return GetRenderState().transportPlaying.load(std::memory_order_relaxed);
}

int32_t BEngine::GetActiveVoiceCount() const
{
    return GetRenderState().voicesInLastBlock.load(std::memory_order_relaxed);
}

double BEngine::GetRackSampleMemory() const
{
    double bytes = 0.0;
    for (int32_t slot = 0; slot < BBank::kSlotCount; ++slot)
        bytes += static_cast<double>(GetSampleMemoryUsage(slot * BBank::kProgramsPerSlot, true));
    return bytes;
}

float BEngine::GetProcessingLoadPercent() const
{
    return GetHostLoad();
}

float BEngine::TakeDiskLoad()
{
    const int64_t busy = GetStreamingBusyNanoseconds();
    const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
    float load = 0.0f;
    if (diskBusySeen_ >= 0 && now > diskTimeSeen_)
        load = std::clamp(static_cast<float>(busy - diskBusySeen_) / static_cast<float>(now - diskTimeSeen_), 0.0f, 1.0f);
    diskBusySeen_ = busy;
    diskTimeSeen_ = now;
    return load;
}

bool BEngine::TakeCpuOverload()
{
    return GetRenderState().overloadFlag.exchange(false, std::memory_order_relaxed);
}

bool BEngine::TakeDiskOverload()
{
    const int64_t underruns = GetStreamUnderrunCount();
    const bool overloaded = underruns != diskUnderrunsSeen_;
    diskUnderrunsSeen_ = underruns;
    return overloaded;
}

void BEngine::GetReceivedNotes(int32_t* notes) const
{
    const BEngineRenderState& state = GetRenderState();
    for (int32_t note = 0; note < 128; ++note) notes[note] = state.receivedNotes[note].load(std::memory_order_relaxed);
}

void BEngine::GetSlotWheels(int32_t slot, float& modulation, float& pitchBend) const
{
    modulation = 0.0f;
    pitchBend = 0.0f;
    if (slot < 0 || slot >= BBank::kSlotCount) return;
    const int32_t channel = std::max(GetSlotMidiChannel(slot) - 1, 0);
    if (channel >= 64) return;
    const BEngineRenderState& state = GetRenderState();
    modulation = static_cast<float>(state.receivedModulation[channel].load(std::memory_order_relaxed)) / 127.0f;
    pitchBend = static_cast<float>(state.receivedPitchBend[channel].load(std::memory_order_relaxed)) / 8192.0f;
}

void BEngine::RestartEngine()
{
    for (int32_t slot = 0; slot < BBank::kSlotCount; ++slot)
        if (rack_ != nullptr && rack_->GetSlot(slot) != nullptr) locks_.StopSlotVoices(slot, true);
    BEngineRenderState& state = GetRenderState();
    for (auto& held : state.receivedNotes) held.store(0, std::memory_order_relaxed);
}

int32_t BEngine::SelectAdjacentSlot(int32_t step)
{
    if (rack_ == nullptr) return -1;
    const int32_t count = BBank::kSlotCount;
    const int32_t start = std::clamp(rack_->singleViewSlot, 0, count - 1);
    int32_t found = 0;
    const auto used = [&](int32_t slot) {
        const BProgramContainer* container = rack_->GetSlot(slot);
        return container != nullptr && container->IsInUse();
    };
    if (step == 0 && used(start)) {
        found = start;
    } else {
        const int32_t direction = step < 0 ? -1 : 1;
        int32_t slot = start;
        for (int32_t i = 0; i < count; ++i) {
            slot = (slot + direction + count) % count;
            if (used(slot)) {
                found = slot;
                break;
            }
        }
    }
    rack_->singleViewSlot = found;
    rack_->rackPage = found / BBank::kSlotsPerRackPage;
    // A single instrument's scripted panel is built anew for the view.
    if (const BProgramContainer* container = rack_->GetSlot(found);
        container != nullptr && container->slotKind == BProgramContainer::kKindInstrument)
        if (BProgram* program = container->GetPlayingProgram())
            program->perfViewRebuild.store(1, std::memory_order_release);
    return found;
}

// --- Zone answers for the editors.

int32_t BEngine::GetZoneValue(int32_t programIndex, int32_t zoneIndex, int32_t code) const
{
    const BProgram* program = programIndex >= 0 ? GetProgram(programIndex) : nullptr;
    const BZone* zone = program != nullptr ? program->GetZone(zoneIndex) : nullptr;
    if (zone == nullptr)
        return 0;
    const BSamplePoolItem* sample = zone->GetSample();
    const int64_t frames = sample != nullptr ? sample->info.frameCount : 0;
    switch (code) {
    case 1: return zone->highKey;
    case 2: return zone->lowKey;
    case 3: return zone->highVelocity;
    case 4: return zone->lowVelocity;
    case 5: return zone->rootKey;
    case 6: return zone->fadeLowKey;
    case 7: return zone->fadeHighKey;
    case 8: return zone->fadeLowVelo;
    case 9: return zone->fadeHighVelo;
    case 10: return std::bit_cast<int32_t>(zone->zoneVolume);
    case 11: return std::bit_cast<int32_t>(zone->zonePan);
    case 12: return std::bit_cast<int32_t>(zone->zoneTune);
    case 13: return zone->sampleStartModRange;
    case 14: return zone->sampleStart;
    case 15:
        if (sample == nullptr)
            return zone->sampleStart;
        return static_cast<int32_t>(std::clamp<int64_t>(frames + zone->sampleEnd, INT32_MIN, INT32_MAX));
    case 16: return static_cast<int32_t>(std::min<int64_t>(frames, INT32_MAX));
    default: return 0;
    }
}

int32_t BEngine::GetZoneLoopTune(int32_t programIndex, int32_t zoneIndex, int32_t loop, float& octaves, char* text,
                                 size_t size) const
{
    if (text != nullptr && size > 0)
        text[0] = '\0';
    octaves = 0.0f;
    const BProgram* program = programIndex >= 0 ? GetProgram(programIndex) : nullptr;
    const BZone* zone = program != nullptr ? program->GetZone(zoneIndex) : nullptr;
    const BLoop* record = zone != nullptr ? zone->loops.GetLoop(loop) : nullptr;
    if (record == nullptr || zone->GetSample() == nullptr)
        return -1;
    const float factor = record->tune;
    octaves = factor > 0.0f && std::isfinite(factor) ? float(std::log2(double(factor))) : 0.0f;
    if (text != nullptr && size > 0)
        std::snprintf(text, size, "%.2f", double(factor));
    return 0;
}

namespace {

const BZone* EditorSlicedZone(const BEngine& engine, int32_t programIndex, int32_t zoneIndex)
{
    const BProgram* program = programIndex >= 0 ? engine.GetProgram(programIndex) : nullptr;
    const BZone* zone = program != nullptr ? program->GetZone(zoneIndex) : nullptr;
    return zone != nullptr && zone->GetSample() != nullptr && !zone->slices.empty() ? zone : nullptr;
}

} // namespace

int32_t BEngine::GetSliceCount(int32_t programIndex, int32_t zoneIndex) const
{
    const BZone* zone = EditorSlicedZone(*this, programIndex, zoneIndex);
    return zone != nullptr ? zone->slices.GetCount() : -1;
}

int32_t BEngine::GetFirstMarkedSlice(int32_t programIndex, int32_t zoneIndex) const
{
    const BZone* zone = EditorSlicedZone(*this, programIndex, zoneIndex);
    for (int32_t i = 0; zone != nullptr && i < zone->slices.GetCount(); ++i)
        if ((zone->slices[size_t(i)].flags & 8u) != 0)
            return i;
    return -1;
}

int32_t BEngine::CountFlaggedSlices(int32_t programIndex, int32_t zoneIndex) const
{
    const BZone* zone = EditorSlicedZone(*this, programIndex, zoneIndex);
    if (zone == nullptr)
        return 0;
    return int32_t(std::count_if(zone->slices.begin(), zone->slices.end(),
                                 [](const BZone::Slice& slice) { return (slice.flags & 4u) != 0; }));
}

bool BEngine::SliceHasFlag4(int32_t programIndex, int32_t zoneIndex, int32_t slice) const
{
    const BZone* zone = EditorSlicedZone(*this, programIndex, zoneIndex);
    return zone != nullptr && slice >= 0 && slice < zone->slices.GetCount() &&
           (zone->slices[size_t(slice)].flags & 4u) != 0;
}

int32_t BEngine::ListZonesWithSlices(int32_t programIndex, std::vector<int32_t>& zones) const
{
    zones.clear();
    const BProgram* program = programIndex >= 0 ? GetProgram(programIndex) : nullptr;
    for (int32_t z = 0; program != nullptr && z < program->GetZoneCount(); ++z)
        if (const BZone* zone = program->GetZone(z); zone != nullptr && !zone->slices.empty())
            zones.push_back(z);
    return int32_t(zones.size());
}

int32_t BEngine::GetZoneFixedGrid(int32_t programIndex, int32_t zoneIndex, int32_t& numerator,
                                  int32_t& denominator) const
{
    numerator = denominator = 0;
    const BProgram* program = programIndex >= 0 ? GetProgram(programIndex) : nullptr;
    const BZone* zone = program != nullptr ? program->GetZone(zoneIndex) : nullptr;
    if (zone == nullptr || zone->gridMode != BZone::kGridFixed)
        return -1;
    numerator = zone->fixedUnitNum;
    denominator = zone->fixedUnitDenom;
    return 0;
}

int32_t BEngine::FindGroupAtKeyVelocity(int32_t programIndex, int32_t key, int32_t velocity) const
{
    const BProgram* program = programIndex >= 0 ? GetProgram(programIndex) : nullptr;
    for (int32_t z = 0; program != nullptr && z < program->GetZoneCount(); ++z) {
        const BZone* zone = program->GetZone(z);
        if (zone != nullptr && key >= zone->lowKey && key <= zone->highKey && velocity >= zone->lowVelocity &&
            velocity <= zone->highVelocity)
            return zone->groupIndex;
    }
    return -1;
}

int32_t BEngine::FindZoneIndexById(int32_t programIndex, int32_t zoneId) const
{
    const BProgram* program = programIndex >= 0 ? GetProgram(programIndex) : nullptr;
    for (int32_t z = 0; program != nullptr && z < program->GetZoneCount(); ++z)
        if (const BZone* zone = program->GetZone(z); zone != nullptr && zone->uniqueID == zoneId)
            return z;
    return -1;
}

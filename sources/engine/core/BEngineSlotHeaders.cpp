// What the rack's slot headers read of a slot and set on it.

#include "engine/core/BEngine.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BOutputConfiguration.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BVoiceLimit.h"
#include "engine/patch/BZone.h"
#include "engine/sync/LiveValue.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdio>
#include <unordered_set>

// Answers what a slot's header asks about its rack slot and applies what is set there. Reads and
// writes are addressed either by slot number or by a program index, where a whole-slot flag widens
// the index to the programs sharing its slot. Lookups go through two helpers, so an absent or
// unused slot yields a neutral answer such as 0, -1 or false instead of an error. Changes to the
// output, the voice limit and the playing bank entry are made under the slot's processing guard,
// because rendering reads the same data. The assertion keeps the render's per-instrument counters
// as long as the program index range that GetPlayingVoiceCount checks against.
static_assert(BEngineRenderState::kInstrumentIndexes == BBank::kProgramIndexCount);

namespace {

// Null covers three cases alike: no rack, no container at the slot, and a container that is not in
// use. Callers need only the one test.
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
    // Rounds down to the slot's first program, so any index within a slot addresses the whole
    // slot. With 128 programs per slot, index 300 gives 300 / 128 * 128 = 256.
    const int32_t first = programIndex / BBank::kProgramsPerSlot * BBank::kProgramsPerSlot;
    for (int32_t entry = 0; entry < BBank::kProgramsPerSlot; ++entry)
        if (BProgram* program = engine.GetProgram(first + entry)) visit(*program);
}

} // namespace

bool BEngine::GetSlotSoloMute(int32_t slot, bool& solo, bool& mute) const
{
    // Both are cleared before the lookup, so a caller that ignores a false result still reads
    // defined values.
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
    // Unknown outputs and negative widths both come out as 0, so the caller can use the result as
    // a loop count.
    return partition != nullptr ? std::max<int32_t>(partition->numChannels, 0) : 0;
}

// Accepts a main output of 1 to 16 channels only; an aux partition or an unknown output is refused
// before the guard is taken, leaving the slot as it was.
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

// Returns 0 when there is no program, 1 when no zone is purged, 2 when some are and 3 when all
// are. Zones without a sample are not counted: ten sampled zones with four purged give loaded 6
// and purged 4, so 2.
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
    // Must come before the test of loaded: a program without sampled zones has both counts at 0
    // and has to report 1, not 3.
    if (purged == 0) return 1;
    return loaded == 0 ? 3 : 2;
}

// Zones may share a sample, so the set admits each one once: two zones on the same 5 MB sample add
// 5 MB, not 10. Sharing across the programs of a slot is covered too, since the set outlives the
// visits.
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
    // The index goes straight into the render state's arrays below, so it is checked here first.
    if (programIndex < 0 || programIndex >= BBank::kProgramIndexCount) return 0;
    const BEngineRenderState& render = GetRenderState();
    if (wholeSlot) {
        const int32_t slot = BBank::SlotOfProgram(programIndex);
        // Relaxed order is enough: the count is a number on its own and no other data is read on
        // the strength of it.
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

// Picks the limit first and returns if there is none, so neither the lock nor the buffer update
// happens for an empty address. The requested count is forced into 1 to kMaxVoices; a request for
// 0 becomes 1.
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
        // The guard ends with this block, so the buffer update below runs without this function
        // holding the slot.
        WriteLive(limit->maxNumVoices, voices);
    }
    // The pools follow the limits of every slot (the engine stops only when
    // a size changes).
    UpdateVoiceBufferSizes(2, true, false);
}

// With bank set, index is a program index and one program is reset; otherwise index is a slot
// number and all its programs are. With 128 programs per slot, slot 3 becomes program index 384.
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

int32_t BEngine::GetBankEntry(int32_t slot) const { return master_.GetBankCurrentEntry(slot); }

void BEngine::SetBankEntry(int32_t slot, int32_t entry)
{
    BProgramContainer* container = rack_ != nullptr && slot >= 0 && slot < BBank::kSlotCount ? rack_->GetSlot(slot)
                                                                                                : nullptr;
    if (container == nullptr || container->slotKind != BProgramContainer::kKindBank || entry < 0 ||
        entry >= BProgramContainer::kProgramCount)
        return;
    // The render and the event stage read the entry that plays.
    BProcessingLocks::SlotGuard guard(GetProcessingLocks(), slot);
    // The playing entry and the container's value must agree, so both change under one guard. The
    // mark set afterwards is what TakeSlotChangedFlag collects.
    container->SetPlayingEntry(entry);
    container->value = uint16_t(entry);
    container->MarkChanged();
}

bool BEngine::TakeSlotChangedFlag(int32_t slot)
{
    BProgramContainer* container = rack_ != nullptr ? rack_->GetSlot(slot) : nullptr;
    return container != nullptr && container->TakeChanged();
}

// Returns how many levels were written, at most kMetersPerRow; on 0 the caller's array is
// untouched. A bank slot shows the meters of the entry that plays.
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

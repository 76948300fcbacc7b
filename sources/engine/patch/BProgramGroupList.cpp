// The group list of an instrument and what is derived from it: deletion and
// selection of groups, solo state, bus-use and channel masks, the scripts'
// per-group arrays, and the passes that keep the signal chains in line with
// the groups' channel counts and the effects' latencies.

#include "engine/patch/BModelServices.h"
#include "engine/sync/BAudioTaskQueue.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSample.h"
#include "engine/patch/BZone.h"
#include "engine/units/BEffectBase.h"
#include "memory/BPoolMem.h"
#include "script/BScriptParser.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace group_list {

// Group outputs from here on name the program's buses: 1024 is bus 0 and 1026 is bus 2.
constexpr int32_t kFirstBusOutput = 1024;

template <class Work>
void RunOnAudioThread(BModelServices& engine, Work&& work)
{
    // The callers' lambdas capture locals by reference, so this relies on RunSync returning only
    // once the task has finished.
    BAudioTaskQueue::Task task(std::forward<Work>(work));
    engine.GetAudioTaskQueue().RunSync(task);
}

// The slot's processing lock (the whole engine's for a program outside the
// rack), released also when an exception passes.
class ProcessingHold {
public:
    // The slot is worked out once and kept, so the destructor releases the same lock that was
    // taken here, whatever happens to the program's index meanwhile.
    ProcessingHold(BModelServices& engine, int32_t programIndex) : engine_(engine), slot_(programIndex < 0 ? -1 : BBank::SlotOfProgram(programIndex))
    {
        if (slot_ < 0)
            engine_.LockProcessing(false);
        else
            engine_.LockProgram(slot_);
    }
    ~ProcessingHold()
    {
        if (slot_ < 0)
            engine_.UnlockProcessing();
        else
            engine_.UnlockProgram(slot_);
    }
    // A copy would release the same lock a second time.
    ProcessingHold(const ProcessingHold&) = delete;
    ProcessingHold& operator=(const ProcessingHold&) = delete;

private:
    BModelServices& engine_;
    int32_t slot_;
};

BEffectBase* EffectOf(const BModuleSlot& slot)
{
    return static_cast<BEffectBase*>(slot.object);
}

bool IsSurroundPanner(const BParFX* block)
{
    return block != nullptr && block->effectType == BParFX::kSurroundPanner;
}

// A surround panner of the chain whose instance was built for another input
// count than `channels`.
template <class Blocks>
bool HasPannerBuiltForOther(Blocks& blocks, const BModuleSlot* instances, int32_t channels)
{
    for (int32_t s = 0; s < 8; ++s) {
        const BEffectBase* effect = EffectOf(instances[s]);
        if (IsSurroundPanner(blocks.Get(s)) && effect != nullptr && effect->InputChannelCount() != channels)
            return true;
    }
    return false;
}

// Only tells the instances and blocks about the new count. UpdateChannelCountEffects runs this on
// the audio thread and recreates the effects afterwards.
template <class Blocks>
void SetPannerChannels(Blocks& blocks, const BModuleSlot* instances, int32_t channels)
{
    for (int32_t s = 0; s < 8; ++s) {
        BParFX* block = blocks.Get(s);
        BEffectBase* effect = EffectOf(instances[s]);
        if (!IsSurroundPanner(block) || effect == nullptr)
            continue;
        effect->SetInputChannelCount(channels);
        block->surroundPanner.layoutChanged = true;
    }
}

bool GroupNeedsChannelRebuild(BGroup& group)
{
    // A group whose samples are not known yet has no count to adapt to.
    const int32_t channels = group.sampleChannelCount;
    if (channels < 1)
        return false;
    // Two separate reasons for a rebuild: an effect of any kind that does not support the count,
    // or a surround panner built for a different one, even if it could support this one.
    for (int32_t s = 0; s < BGroup::kInsertEffectSlots; ++s) {
        const BEffectBase* effect = EffectOf(group.effectInstances[s]);
        if (effect != nullptr && !effect->SupportsChannelCount(channels))
            return true;
    }
    return HasPannerBuiltForOther(group.insertEffects, group.effectInstances, channels);
}

} // namespace group_list

// The order matters. Zones of the group go while its index still names it, and from last to first,
// so a removal does not shift those yet to be visited. Only then does the group leave the list and
// do higher indices move down. The solo state, bus mask and key table are derived from the result
// and come last.
bool BProgram::DeleteGroup(int32_t groupIndex)
{
    BGroup* group = GetGroup(groupIndex);
    if (group == nullptr)
        return false;
    // Zones name their group by index: one left behind would play the next group.
    for (int32_t z = GetZoneCount() - 1; z >= 0; --z)
        if (zones_[static_cast<size_t>(z)]->groupIndex == groupIndex)
            DeleteZone(z);
    groups_.erase(static_cast<size_t>(groupIndex));
    // Destroyed only after it has left the list, so groups_ does not hold a dead pointer.
    DestroyGroup(group);
    for (BZone* zone : zones_)
        if (zone->groupIndex > groupIndex)
            --zone->groupIndex;
    // With group 2 deleted, a record for group 3 now names 2 and one for group 2 gets -2. Records
    // that already hold a negative index match neither test and stay as they are.
    for (int32_t i = 0; i < automation_.GetCount(); ++i) {
        BAutomationObject& record = automation_[i];
        if (record.groupIndex > groupIndex)
            --record.groupIndex;
        else if (record.groupIndex == groupIndex)
            record.groupIndex = -2; // names no group any more
    }
    // The selection stays on the same group when a lower one goes: deleting group 2 turns an
    // active index of 4 into 3. Deleting the active group itself falls back to 0.
    if (activeGroupIdx > groupIndex)
        --activeGroupIdx;
    else if (activeGroupIdx == groupIndex)
        activeGroupIdx = 0;
    UpdateGroupSoloState();
    UpdateBusUseMask();
    RebuildKeyZoneTable();
    return true;
}

void BProgram::SelectGroup(int32_t groupIndex)
{
    BGroup* next = GetGroup(groupIndex);
    if (next == nullptr)
        return;
    const int32_t previousIndex = activeGroupIdx;
    BGroup* previous = GetGroup(previousIndex);
    activeGroupIdx = groupIndex;

    // The number of groups marked for editing decides what happens. One: the mark moves to the new
    // group. None or several, but not all: an unmarked group takes over the previous one's mark,
    // while a marked one just becomes active. All: the marks stay, and only the effect on show may
    // carry over. A program with a single marked group takes the first case.
    int32_t selected = 0;
    for (const BGroup* group : groups_)
        selected += group->selectedForEdit != 0 ? 1 : 0;
    if (selected == 1) {
        for (BGroup* group : groups_)
            group->selectedForEdit = group == next ? 1 : 0;
    } else if (selected < GetGroupCount()) {
        if (next->selectedForEdit == 0) {
            if (previous != nullptr)
                previous->selectedForEdit = 0;
            next->selectedForEdit = 1;
        }
    } else if (previous != nullptr && previous != next && previous->fxBeingEdited != 0) {
        // Every group is edited at once: the effect on show stays on show
        // where the new group has the same kind in that slot.
        const int32_t slot = previous->idxFXBeingEdited;
        const BParFX* shown = previous->insertEffects.Get(slot);
        const BParFX* there = next->insertEffects.Get(slot);
        if (shown != nullptr && shown->effectType != BParFX::kNone && there != nullptr &&
            there->effectType == shown->effectType) {
            next->fxBeingEdited = previous->fxBeingEdited;
            next->idxFXBeingEdited = slot;
        }
    }
}

void BProgram::UpdateGroupSoloState()
{
    bool anySolo = false;
    for (const BGroup* group : groups_)
        anySolo = anySolo || group->soloed != 0;
    // Solo beats mute. If A is both soloed and muted and B is neither, A sounds and B is muted
    // because a solo exists elsewhere. Needs anySolo from the full list, hence the two passes.
    for (BGroup* group : groups_)
        group->effectiveMute = group->soloed == 0 && (group->muted != 0 || anySolo) ? 1 : 0;
}

void BProgram::UpdateBusUseMask()
{
    uint16_t mask = 0;
    for (const BGroup* group : groups_) {
        // An output of 1026 gives bus 2 and sets bit 2; outputs below 1024 turn negative and add
        // nothing. The mask has 16 bits, which limits the buses it can show.
        const int32_t bus = group->output - group_list::kFirstBusOutput;
        if (bus >= 0 && bus < kBusCount)
            mask = static_cast<uint16_t>(mask | (1u << bus));
    }
    busUseTable = mask;
}

void BProgram::UpdateMidiChannelMask()
{
    uint64_t mask = 0;
    // Channel 0 stands for all channels and sets all 64 bits, which later groups cannot clear.
    // Channel 16 sets bit 15. Values outside 0 to 64 add nothing.
    for (const BGroup* group : groups_) {
        if (group->midiChannel == 0)
            mask = ~uint64_t{0};
        else if (group->midiChannel >= 1 && group->midiChannel <= 64)
            mask |= uint64_t{1} << (group->midiChannel - 1);
    }
    channelMask = mask;
}

// Hands ownership over slot by slot: the new array moves into scriptGroupArrays_, the old one into
// retired, and fresh becomes null so that the caller does not free an array now in use. A slot
// without a new array or a parser keeps what it has.
void BProgram::SwapScriptArrays(int32_t* fresh[kScriptSlots], int32_t count, int32_t* retired[kScriptSlots])
{
    for (int32_t s = 0; s < kScriptSlots; ++s) {
        BScriptParser* parser = scriptEngines_[s];
        retired[s] = nullptr;
        if (fresh[s] == nullptr || parser == nullptr)
            continue;
        // The smaller size bounds the copy. Growing from 4 groups to 6 copies four values and
        // leaves the last two at the zeros they were allocated with; shrinking from 6 to 4 drops
        // the last two.
        const int32_t kept = std::min(parser->GetGroupsAffectedCapacity(), count);
        if (kept > 0 && parser->GetGroupsAffected() != nullptr)
            std::memcpy(fresh[s], parser->GetGroupsAffected(), sizeof(int32_t) * static_cast<size_t>(kept));
        parser->ReplaceGroupsAffectedBuffer(fresh[s], count);
        retired[s] = scriptGroupArrays_[s];
        scriptGroupArrays_[s] = fresh[s];
        fresh[s] = nullptr;
    }
}

// Allocation and freeing happen outside the lock or audio task, which covers just the exchange.
// The parsers must not see an array replaced while a script is using it.
void BProgram::ResizeScriptGroupArrays(bool onAudioThread)
{
    const int32_t count = GetGroupCount();
    int32_t* fresh[kScriptSlots] = {};
    bool any = false;
    for (int32_t s = 0; s < kScriptSlots; ++s) {
        const BScriptParser* parser = scriptEngines_[s];
        // The size alone is not enough: a parser may have the right capacity but point at an array
        // other than the one this program holds for it.
        if (parser == nullptr ||
            (parser->GetGroupsAffectedCapacity() == count && parser->GetGroupsAffected() == scriptGroupArrays_[s]))
            continue;
        // A failed allocation leaves null, and that script goes on with its old array while the
        // others still change.
        fresh[s] = objectPool_ != nullptr ? objectPool_->AllocZeroedInts(count) : nullptr;
        any = any || fresh[s] != nullptr;
    }
    if (!any)
        return;

    int32_t* retired[kScriptSlots] = {};
    auto exchange = [this, count, &fresh, &retired] { SwapScriptArrays(fresh, count, retired); };
    // Frees the old arrays after an exchange and the unused new ones after a failure. objectPool_
    // cannot be null here, as `any` is set only by an array it supplied.
    auto release = [this, &fresh, &retired] {
        for (int32_t s = 0; s < kScriptSlots; ++s) {
            objectPool_->Free(retired[s]);
            objectPool_->Free(fresh[s]);
        }
    };
    BModelServices* engine = GetServices();
    try {
        if (engine == nullptr) {
            exchange();
        } else if (onAudioThread) {
            group_list::RunOnAudioThread(*engine, exchange);
        } else {
            group_list::ProcessingHold hold(*engine, programIndex_);
            exchange();
        }
    } catch (...) {
        // A lock or task that failed exchanged nothing: the scripts keep their arrays.
        release();
        throw;
    }
    release();
}

void BProgram::FreeScriptGroupArrays()
{
    for (int32_t*& array : scriptGroupArrays_) {
        if (objectPool_ != nullptr)
            objectPool_->Free(array);
        array = nullptr;
    }
}

// A negative index covers all groups. Works outwards from groups to buses to the main and aux
// chains. At each level the panners get their count on the audio thread first, and the effects are
// recreated after that task, from the calling thread.
void BProgram::UpdateChannelCountEffects(int32_t groupIndex)
{
    BModelServices* engine = GetServices();
    if (engine == nullptr || (groupIndex >= 0 && GetGroup(groupIndex) == nullptr))
        return;
    const int32_t first = groupIndex >= 0 ? groupIndex : 0;
    const int32_t last = groupIndex >= 0 ? groupIndex : GetGroupCount() - 1;

    int32_t channels = 0;
    std::vector<BGroup*> rebuilt;
    for (int32_t g = first; g <= last; ++g) {
        BGroup* group = GetGroup(g);
        // The first group in the range with a known count sets the count for all buses and both
        // program chains: counts of 0, 2 and 6 give 2. The groups themselves use their own counts.
        if (channels == 0)
            channels = group->sampleChannelCount;
        if (group_list::GroupNeedsChannelRebuild(*group))
            rebuilt.push_back(group);
    }
    if (!rebuilt.empty()) {
        group_list::RunOnAudioThread(*engine, [&rebuilt] {
            for (BGroup* group : rebuilt)
                group_list::SetPannerChannels(group->insertEffects, group->effectInstances, group->sampleChannelCount);
        });
        for (BGroup* group : rebuilt)
            group->RebuildModulation(true, false, false, true);
    }
    if (channels == 0)
        return;

    bool busNeeds[kBusCount] = {};
    bool anyBus = false;
    for (int32_t b = 0; b < kBusCount; ++b) {
        busNeeds[b] = group_list::HasPannerBuiltForOther(buses[b].effects, buses[b].effectInstances, channels);
        anyBus = anyBus || busNeeds[b];
    }
    if (anyBus) {
        group_list::RunOnAudioThread(*engine, [this, &busNeeds, channels] {
            for (int32_t b = 0; b < kBusCount; ++b)
                if (busNeeds[b])
                    group_list::SetPannerChannels(buses[b].effects, buses[b].effectInstances, channels);
        });
        for (int32_t b = 0; b < kBusCount; ++b)
            if (busNeeds[b])
                buses[b].RecreateEffects(false, false, true, -1, true);
    }

    // One mismatch in either chain updates both. Latency compensation follows each recreation, so
    // the second chain is not rebuilt on top of outdated delays.
    if (group_list::HasPannerBuiltForOther(mainBus.effects, mainBus.effectInstances, channels) ||
        group_list::HasPannerBuiltForOther(auxBus.effects, auxBus.effectInstances, channels)) {
        group_list::RunOnAudioThread(*engine, [this, channels] {
            group_list::SetPannerChannels(mainBus.effects, mainBus.effectInstances, channels);
            group_list::SetPannerChannels(auxBus.effects, auxBus.effectInstances, channels);
        });
        RecreateEffectInChain(false, false, true, -1, true);
        UpdateLatencyCompensation(false);
        RecreateEffectInSecondChain(false, false, true, -1);
        UpdateLatencyCompensation(false);
    }
}

void BProgram::UpdateLatencyCompensation(bool direct)
{
    BModelServices* engine = GetServices();
    if (engine == nullptr)
        return;
    engine->UpdateLatency();
    // Summed in 64 bits and capped, because three 32-bit latencies can exceed INT32_MAX. Negative
    // bus latencies count as 0.
    const int64_t chains = int64_t{largestEffectLatency} + std::max(mainBus.latency, 0) + std::max(auxBus.latency, 0);
    const auto latency = static_cast<int32_t>(std::min<int64_t>(chains, INT32_MAX));
    BAudioTaskQueue* queue = direct ? nullptr : &engine->GetAudioTaskQueue();
    UpdateSendLatencies(*this, latency, queue);
    for (BInsertBus& bus : buses)
        bus.UpdateLatencyBuffers(queue);
    mainBus.UpdateLatencyBuffers(queue);
    auxBus.UpdateLatencyBuffers(queue);
}

// Keeps the active group if it exists and is marked, else takes the first marked one, else marks
// group 0. An empty program just gets index 0.
void BProgram::EnsureGroupSelection()
{
    if (const BGroup* current = GetGroup(activeGroupIdx); current != nullptr && current->selectedForEdit != 0)
        return;
    for (int32_t g = 0; g < GetGroupCount(); ++g)
        if (GetGroup(g)->selectedForEdit != 0) {
            activeGroupIdx = g;
            return;
        }
    activeGroupIdx = 0;
    if (BGroup* first = GetGroup(0))
        first->selectedForEdit = 1;
}

// Counts zones one by one but bytes once per sample, so ten zones sharing a sample add its size
// once. Zones excluded from purging are not part of either figure.
BProgram::SampleLoadState BProgram::UpdateSampleLoadState() const
{
    SampleLoadState result;
    std::unordered_set<const BSample*> counted;
    double bytes = 0.0;
    for (int32_t z = 0; z < GetZoneCount(); ++z) {
        const BZone* zone = GetZone(z);
        const BSample* sample = zone != nullptr ? zone->GetSample() : nullptr;
        if (sample == nullptr || zone->purgeExcluded != 0)
            continue;
        ++result.zones;
        if (zone->purged != 0 || !sample->IsDataResident()) {
            ++result.missing;
            continue;
        }
        if (counted.insert(sample).second)
            bytes += double(sample->audioMemory.GetSize());
    }
    result.loadedBytes = bytes;
    // Also the way out for a program without counted zones, which keeps the division below from
    // meeting a zero.
    if (result.missing == 0)
        return result;
    // With four zones and one missing, the state is 2 and the fraction 0.75; with all four missing
    // it is 3 and 0.
    result.state = result.missing < result.zones ? 2 : 3;
    result.fraction = float(result.zones - result.missing) / float(result.zones);
    return result;
}

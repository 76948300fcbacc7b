// What the engine answers a running script about itself: controller tables,
// keys, time and transport, the rack and the script's instrument, the groups a
// note would play, the status line. Audio thread unless said: everything is
// read in place, nothing allocates or locks.

#include "engine/core/BEngine.h"
#include "engine/core/LiveValue.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BKeyZoneTable.h"
#include "engine/patch/BOutputConfiguration.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/patch/BZone.h"
#include "engine/processing/BEventStage.h"
#include "engine/processing/BMidiEventQueue.h"
#include "engine/processing/BVoice.h"
#include "script/BScriptParser.h"

#include <algorithm>
#include <cmath>

namespace script_host {

constexpr int32_t kSlots = BBank::kSlotCount;
constexpr int32_t kProgramIndexLimit = BBank::kProgramIndexCount;
constexpr int32_t kPitchBendIndex = 128;
constexpr int32_t kPressureIndex = 129;
constexpr int32_t kMaxGroups = BEngineEvent::kGroupMaskWords * 64;
// The multi's own slot in the refresh marks.
constexpr int32_t kMultiRefresh = kSlots;

bool ValidChannel(int32_t channel)
{
    return channel >= 0 && channel < BMidiEventQueue::kChannels;
}

int32_t RackSlotOf(int32_t owner)
{
    return owner >= 0 && owner < kProgramIndexLimit ? owner / 128 : -1;
}

} // namespace script_host

namespace {

const BProgram* ScriptProgram(const BEngine& engine, int32_t owner)
{
    return script_host::RackSlotOf(owner) >= 0 ? engine.GetProgram(owner) : nullptr;
}

} // namespace

// --- Controllers and keys.

int32_t BEngine::GetScriptControllerValue(int32_t /*slot*/, int32_t channel, int32_t index) const
{
    if (!script_host::ValidChannel(channel))
        return 0;
    const BEventStage& stage = GetEventStage();
    if (index >= 0 && index < 128)
        return stage.GetAppliedController(channel, index);
    if (index == script_host::kPitchBendIndex)
        return stage.GetAppliedPitchBend(channel);
    if (index == script_host::kPressureIndex)
        return stage.GetAppliedPressure(channel);
    return 0;
}

bool BEngine::IsScriptControllerTouched(int32_t /*slot*/, int32_t channel, int32_t index) const
{
    if (!script_host::ValidChannel(channel))
        return false;
    const BEventStage& stage = GetEventStage();
    if (index >= 0 && index < 128)
        return stage.IsControllerTouched(channel, index);
    if (index == script_host::kPitchBendIndex)
        return stage.IsPitchBendTouched(channel);
    if (index == script_host::kPressureIndex)
        return stage.IsPressureTouched(channel);
    return false;
}

int32_t BEngine::GetScriptPolyAftertouch(int32_t /*slot*/, int32_t channel, int32_t key) const
{
    if (!script_host::ValidChannel(channel) || key < 0 || key > 127)
        return 0;
    return GetEventStage().GetAppliedPolyPressure(channel, key);
}

bool BEngine::IsScriptKeyDown(int32_t slot, int32_t scriptSlot, int32_t key) const
{
    return GetEventStage().IsScriptKeyDown(script_host::RackSlotOf(slot), scriptSlot, key);
}

int64_t BEngine::GetScriptFramesSinceNoteOn(int32_t /*slot*/, int32_t /*scriptSlot*/, int32_t key) const
{
    // The key clocks are the engine's, one per key for every instrument.
    if (key < 0 || key > 127)
        return -1;
    return render_.keySinceNoteOnFrames[key];
}

// --- Time and transport.

int64_t BEngine::GetScriptFrameCounter() const
{
    return render_.totalFrames;
}

bool BEngine::IsScriptTransportActive() const
{
    // Only a host drives the transport from outside.
    return GetHostInterface() != nullptr && render_.transportPlaying.load(std::memory_order_relaxed);
}

void BEngine::GetScriptTransport(ScriptTransportState& state) const
{
    state = ScriptTransportState{};
    state.positionBeats = render_.songPositionStart.load(std::memory_order_relaxed);
    state.signatureNumerator = render_.beatsPerBar > 0 ? render_.beatsPerBar : 4;
    state.signatureDenominator = render_.beatUnit > 0 ? render_.beatUnit : 4;
    const double barBeats = 4.0 * state.signatureNumerator / state.signatureDenominator;
    state.lastBarStartBeats = std::floor(state.positionBeats / barBeats) * barBeats;
}

void BEngine::RememberScriptTransportState()
{
    const bool playing = render_.transportPlaying.load(std::memory_order_relaxed);
    scriptTransportRemembered_.store(playing, std::memory_order_relaxed);
}

// --- The rack and the script's instrument.

int32_t BEngine::GetScriptSlotType(int32_t slot) const
{
    const BProgramContainer* container =
        rack_ != nullptr && slot >= 0 && slot < script_host::kSlots ? rack_->GetSlot(slot) : nullptr;
    if (container == nullptr || !container->IsInUse())
        return BProgramContainer::kKindEmpty;
    return container->slotKind == BProgramContainer::kKindBank ? BProgramContainer::kKindBank
                                                                : BProgramContainer::kKindInstrument;
}

// The rack shows its slots in slot order: the view order is the identity.
int32_t BEngine::GetScriptSlotGuiIndex(int32_t slot) const
{
    return slot >= 0 && slot < script_host::kSlots ? slot : -1;
}

int32_t BEngine::GetScriptSlotFromGuiIndex(int32_t guiIndex) const
{
    return guiIndex >= 0 && guiIndex < script_host::kSlots ? guiIndex : -1;
}

bool BEngine::HasScriptInstrument(int32_t slot) const
{
    return ScriptProgram(*this, slot) != nullptr;
}

int32_t BEngine::GetScriptZoneCount(int32_t slot) const
{
    const BProgram* program = ScriptProgram(*this, slot);
    return program != nullptr ? program->GetZoneCount() : 0;
}

int32_t BEngine::GetScriptReferenceGroup(int32_t slot) const
{
    const BProgram* program = ScriptProgram(*this, slot);
    if (program == nullptr)
        return -1;
    const int32_t group = program->activeGroupIdx;
    return group >= 0 && group < program->GetGroupCount() ? group : -1;
}

bool BEngine::IsScriptGroupSelected(int32_t slot, int32_t group) const
{
    const BProgram* program = ScriptProgram(*this, slot);
    const BGroup* g = program != nullptr ? program->GetGroup(group) : nullptr;
    return g != nullptr && g->selectedForEdit != 0;
}

// Scripts make no zones of their own yet: every instrument has none.
int32_t BEngine::GetScriptUserZoneIdCount(int32_t /*slot*/) const
{
    return 0;
}

int32_t BEngine::GetScriptUserZoneId(int32_t /*slot*/, int32_t /*index*/) const
{
    return 0;
}

void BEngine::SetScriptUserZoneCount(int32_t /*instrumentSlot*/, int32_t /*scriptSlot*/, int32_t /*count*/)
{
    // Nothing to keep while no script makes zones.
}

int32_t BEngine::GetScriptOutputChannelCount() const
{
    // The engine counts four aux returns ahead of its outputs, which the
    // script's count leaves out again: it sees the configured main outputs.
    constexpr int32_t kAuxReturns = 4;
    if (rack_ == nullptr)
        return kAuxReturns;
    const BOutputConfiguration& outputs = rack_->GetOutputConfiguration();
    int32_t count = 0;
    for (int32_t i = 0; i < BOutputConfiguration::kOutputCount; ++i)
        if (outputs.partitions[i].IsConfigured() && !outputs.partitions[i].IsAux())
            ++count;
    return count + kAuxReturns;
}

// The rack keeps no reference slot of its own.
int32_t BEngine::GetScriptMultiReferenceSlot() const
{
    return -1;
}

int32_t BEngine::GetScriptSelectedInstrument() const
{
    return GetEventStage().GetSelectedInstrument();
}

int32_t BEngine::GetScriptVoicesTotal() const
{
    return GetScriptVoicesInInstrument(-2);
}

// A slot of -2 counts the voices of every instrument.
int32_t BEngine::GetScriptVoicesInInstrument(int32_t slot) const
{
    if (slot != -2 && script_host::RackSlotOf(slot) < 0)
        return 0;
    int32_t count = 0;
    // Walking the active list changes nothing.
    for (BVoice* voice = const_cast<BEngine*>(this)->GetFirstActiveVoice(); voice != nullptr;
         voice = voice->NextActive()) {
        if (voice->isPreview)
            continue;
        if (slot == -2 || voice->instrumentIndex.load(std::memory_order_relaxed) == slot)
            ++count;
    }
    return count;
}

const char* BEngine::GetScriptInstrumentName(int32_t instrumentSlot) const
{
    const BProgram* program = ScriptProgram(*this, instrumentSlot);
    return program != nullptr ? program->name.c_str() : "";
}

// --- Dispatch.

int32_t BEngine::ComputeGroupsAffected(int32_t instrumentSlot, int32_t channel, int32_t note, int32_t velocity,
                                       int32_t /*source*/, int32_t* groups, int32_t capacity)
{
    BProgram* program = const_cast<BProgram*>(ScriptProgram(*this, instrumentSlot));
    if (program == nullptr || groups == nullptr || capacity <= 0)
        return 0;
    if ((note >= 0 && (note < program->lowKey || note > program->highKey)) ||
        (velocity >= 0 && (velocity < program->lowVelocity || velocity > program->highVelocity)))
        return 0;
    const int32_t groupCount = std::min(program->GetGroupCount(), script_host::kMaxGroups);
    const int32_t slot = script_host::RackSlotOf(instrumentSlot);
    const int32_t slotChannel = rack_ != nullptr ? static_cast<int16_t>(rack_->slotNumbers[slot]) : 0;

    uint64_t found[BEngineEvent::kGroupMaskWords] = {};
    auto tryZone = [&](int32_t z) {
        const BZone* zone = program->GetZone(z);
        if (zone == nullptr || (note >= 0 && (note < ReadLive(zone->lowKey) || note > ReadLive(zone->highKey))) ||
            (velocity >= 0 && (velocity < ReadLive(zone->lowVelocity) || velocity > ReadLive(zone->highVelocity))))
            return;
        const int32_t g = zone->groupIndex;
        const BGroup* group = g >= 0 && g < groupCount ? program->GetGroup(g) : nullptr;
        if (group == nullptr || group->muted != 0)
            return;
        // As the event stage: a group follows its own channel, else its slot's.
        const int32_t groupChannel = group->midiChannel >= 0 ? group->midiChannel : slotChannel;
        if (groupChannel > 0 && groupChannel != channel + 1)
            return;
        found[g >> 6] |= uint64_t(1) << (g & 63);
    };
    ForEachZoneAtKey(*program, note, tryZone);

    int32_t count = 0;
    for (int32_t g = 0; g < groupCount && count < capacity; ++g)
        if ((found[g >> 6] >> (g & 63)) & 1u)
            groups[count++] = g;
    return count;
}

int32_t BEngine::ComputeSlotsAffected(int32_t channel, int32_t* slots, int32_t capacity)
{
    if (slots == nullptr || capacity <= 0 || !script_host::ValidChannel(channel))
        return 0;
    int32_t count = 0;
    const BEventStage& stage = GetEventStage();
    for (int32_t slot = 0; slot < script_host::kSlots && count < capacity; ++slot)
        if (stage.SlotListensTo(slot, channel))
            slots[count++] = slot;
    return count;
}

void BEngine::OnGroupCountChanged(BProgram& program)
{
    const int32_t capacity = std::clamp(program.GetGroupCount(), 1, script_host::kMaxGroups);
    std::unique_ptr<int32_t[]> previous;
    if (program.scriptGroupsAffected == nullptr || program.scriptGroupsAffectedCapacity != capacity) {
        previous = std::move(program.scriptGroupsAffected);
        program.scriptGroupsAffected = std::make_unique<int32_t[]>(size_t(capacity) * BProgram::kScriptSlots);
        program.scriptGroupsAffectedCapacity = capacity;
    }
    auto hand = [&] {
        for (int32_t s = 0; s < BProgram::kScriptSlots; ++s)
            if (BScriptParser* parser = program.GetScriptEngine(s))
                parser->ReplaceGroupsAffectedBuffer(program.scriptGroupsAffected.get() + size_t(s) * capacity,
                                                    capacity);
    };
    // Inside a recompile the processing is stopped already; else the audio
    // thread takes the new buffers between two blocks.
    if (scriptRecompileDepth_ > 0 || IsOnAudioThread()) {
        hand();
        return;
    }
    BAudioTaskQueue::Task task(hand);
    GetAudioTaskQueue().RunSync(task);
}

int32_t BEngine::AllocateScriptAsyncId(int32_t channel, int32_t instrumentSlot, int32_t scriptSlot)
{
    if (scriptSlot < 0 || scriptSlot >= BProgram::kScriptSlots || !script_host::ValidChannel(channel) ||
        (instrumentSlot >= 0 && ScriptProgram(*this, instrumentSlot) == nullptr))
        return -1;
    // Ids stay positive: past the largest the count starts at 1 again.
    int32_t current = scriptAsyncIds_.load(std::memory_order_relaxed);
    int32_t next = 0;
    do {
        next = current >= 0x7FFFFFFF || current < 0 ? 1 : current + 1;
    } while (!scriptAsyncIds_.compare_exchange_weak(current, next, std::memory_order_relaxed));
    return next;
}

void BEngine::PostZonesChangedTask(int32_t /*instrumentSlot*/, int32_t /*asyncId*/)
{
    // The engine has no deferred task queue yet: the request is only counted.
    zonesChangedTasks_.fetch_add(1, std::memory_order_relaxed);
}

void BEngine::RefreshScriptSlot(int32_t instrumentSlot, int32_t scriptSlot)
{
    if (scriptSlot < 0 || scriptSlot >= BProgram::kScriptSlots)
        return;
    const int32_t slot = instrumentSlot < 0 ? script_host::kMultiRefresh : script_host::RackSlotOf(instrumentSlot);
    if (slot < 0)
        return;
    scriptSlotRefresh_[slot].fetch_or(uint8_t(1u << scriptSlot), std::memory_order_relaxed);
}

uint8_t BEngine::TakeScriptSlotRefresh(int32_t rackSlot)
{
    const int32_t slot = rackSlot < 0 ? script_host::kMultiRefresh : rackSlot;
    if (slot >= script_host::kSlots + 1)
        return 0;
    return scriptSlotRefresh_[slot].exchange(0, std::memory_order_relaxed);
}

// --- Messages.

void BEngine::SetScriptStatusText(const char* text)
{
    scriptStatusText_.Write(text != nullptr ? text : "");
}

// The authoring tool's link takes no log records yet: they are dropped even
// while it is connected.
bool BEngine::IsScriptDebuggerAttached() const
{
    return IsDebuggerConnected();
}

void BEngine::SendScriptLogRecord(const ScriptLogRecord& /*record*/) {}

// What the engine answers a running script about itself: controller tables,
// keys, time and transport, the rack and the script's instrument, the groups a
// note would play, the status line. Audio thread unless said: everything is
// read in place, nothing allocates or locks.

#include "engine/scripting/BScriptBridge.h"

#include "scrivointegration/ScrivoDebuggingClient.h"

#include "engine/processing/BEngineRenderState.h"
#include "engine/render/BVoiceRenderer.h"
#include "engine/sync/BAudioTaskQueue.h"
#include "engine/voices/BVoicePool.h"
#include "engine/sync/LiveValue.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BKeyZoneTable.h"
#include "engine/patch/BOutputConfiguration.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/patch/BZone.h"
#include "engine/processing/BEventStage.h"
#include "engine/processing/BMidiEventQueue.h"
#include "engine/renderdata/BVoice.h"
#include "script/BScriptParser.h"
#include "script/MIDIScanner.h"
#include "script/ScriptLogRecord.h"

#include <algorithm>
#include <cmath>

namespace script_host {

constexpr int32_t kSlots = BBank::kSlotCount;
constexpr int32_t kProgramIndexLimit = BBank::kProgramIndexCount;
// Pitch bend and pressure follow directly after the 128 controllers, so one index from 0 to 129
// reaches all three kinds.
constexpr int32_t kPitchBendIndex = 128;
constexpr int32_t kPressureIndex = 129;
// One bit per group in 64-bit words; ComputeGroupsAffected caps its groups here so that its own
// mask of the same size can't be overrun.
constexpr int32_t kMaxGroups = BEngineEvent::kGroupMaskWords * 64;

bool ValidChannel(int32_t channel)
{
    return channel >= 0 && channel < BMidiEventQueue::kChannels;
}

// Program indices run through the rack in blocks of 128 per slot: 0 to 127 give slot 0, and 300,
// when in range, gives 300 / 128 = 2. An index outside the range gives -1, which callers use as
// the test for a valid owner.
int32_t RackSlotOf(int32_t owner)
{
    return owner >= 0 && owner < kProgramIndexLimit ? owner / 128 : -1;
}

} // namespace script_host

namespace {

// The range test comes first, so GetProgram sees only indices within the rack. A bad index and a
// missing rack both come back as null, and callers need a single check.
const BProgram* ScriptProgram(const BBank* rack, int32_t owner)
{
    return script_host::RackSlotOf(owner) >= 0 && rack != nullptr ? rack->GetProgram(owner) : nullptr;
}

} // namespace

BScriptBridge::BScriptBridge(const Parts& parts)
    : host_(parts.host),
      rack_(parts.rack),
      voices_(parts.voices),
      voiceRender_(parts.voiceRender),
      render_(parts.render),
      locks_(parts.locks),
      tasks_(parts.tasks),
      workBudget_(BScriptParser::kWorkBudget), lexer_(std::make_unique<MIDIScanner>())
{
}

// Defined here, where MIDIScanner is a complete type, because destroying the owned lexer_ needs
// its full definition.
BScriptBridge::~BScriptBridge() = default;

BProgram* BScriptBridge::Program(int32_t programIndex) const
{
    return rack_ != nullptr ? rack_->GetProgram(programIndex) : nullptr;
}

float BScriptBridge::GetScriptSampleRate() const
{
    return voiceRender_.GetSampleRate();
}

void BScriptBridge::FollowSampleRate(float from, float to)
{
    // Written as negated comparisons so that a NaN rate is refused along with zero and negative
    // ones; equal rates would only scale by 1.
    if (!(from > 0.0f) || !(to > 0.0f) || from == to)
        return;
    // The new rate over the old: going from 44100 to 88200 gives 2, so a wait of 100 frames has to
    // become 200 to last as long.
    const double factor = double(to) / double(from);
    // Between two blocks: the audio thread ages and resumes the waits.
    BAudioTaskQueue::Task task([this, factor] {
        waits_->FollowRate(factor);
        if (events_ != nullptr)
            events_->FollowRate(factor);
    });
    tasks_.RunSync(task);
}

double BScriptBridge::GetScriptTempo() const
{
    return host_.GetTempoBpm();
}

bool BScriptBridge::IsScriptTransportRunning() const
{
    return render_.transportPlaying.load(std::memory_order_relaxed);
}

// --- Controllers and keys.

int32_t BScriptBridge::GetScriptControllerValue(int32_t /*slot*/, int32_t channel, int32_t index) const
{
    // An invalid channel or index reads as 0, the same as a controller that stands at 0, so a
    // caller can't tell the two apart. The slot isn't used: applied values are asked for by
    // channel.
    if (!script_host::ValidChannel(channel))
        return 0;
    const BEventStage& stage = *events_;
    if (index >= 0 && index < 128)
        return stage.GetAppliedController(channel, index);
    if (index == script_host::kPitchBendIndex)
        return stage.GetAppliedPitchBend(channel);
    if (index == script_host::kPressureIndex)
        return stage.GetAppliedPressure(channel);
    return 0;
}

bool BScriptBridge::IsScriptControllerTouched(int32_t /*slot*/, int32_t channel, int32_t index) const
{
    if (!script_host::ValidChannel(channel))
        return false;
    const BEventStage& stage = *events_;
    if (index >= 0 && index < 128)
        return stage.IsControllerTouched(channel, index);
    if (index == script_host::kPitchBendIndex)
        return stage.IsPitchBendTouched(channel);
    if (index == script_host::kPressureIndex)
        return stage.IsPressureTouched(channel);
    return false;
}

int32_t BScriptBridge::GetScriptPolyAftertouch(int32_t /*slot*/, int32_t channel, int32_t key) const
{
    if (!script_host::ValidChannel(channel) || key < 0 || key > 127)
        return 0;
    return events_->GetAppliedPolyPressure(channel, key);
}

bool BScriptBridge::IsScriptKeyDown(int32_t slot, int32_t scriptSlot, int32_t key) const
{
    return events_->IsScriptKeyDown(script_host::RackSlotOf(slot), scriptSlot, key);
}

int64_t BScriptBridge::GetScriptFramesSinceNoteOn(int32_t /*slot*/, int32_t /*scriptSlot*/, int32_t key) const
{
    // The key clocks are the engine's, one per key for every instrument.
    if (key < 0 || key > 127)
        return -1;
    return render_.KeySinceNoteOnFrames(key);
}

// --- Time and transport.

int64_t BScriptBridge::GetScriptFrameCounter() const
{
    return render_.totalFrames;
}

void BScriptBridge::StartBufferWork(int32_t frames) { StartBufferWork(frames, voiceRender_.GetSampleRate()); }

bool BScriptBridge::IsScriptTransportActive() const
{
    // Only a host drives the transport from outside.
    return host_.HasHostInterface() && render_.transportPlaying.load(std::memory_order_relaxed);
}

void BScriptBridge::GetScriptTransport(ScriptTransportState& state) const
{
    const BEngineRenderState& render = render_;
    state = ScriptTransportState{};
    state.positionBeats = render.songPositionStart.load(std::memory_order_relaxed);
    // Each part of an unset signature falls back to 4. Both are then above zero, which keeps the
    // bar length below from dividing by zero or being zero itself.
    state.signatureNumerator = render.beatsPerBar > 0 ? render.beatsPerBar : 4;
    state.signatureDenominator = render.beatUnit > 0 ? render.beatUnit : 4;
    // Bar length in quarter notes, with 4.0 keeping the division in floating point: 6/8 gives 4 x
    // 6 / 8 = 3 and 7/8 gives 3.5.
    const double barBeats = 4.0 * state.signatureNumerator / state.signatureDenominator;
    // floor rather than truncation, so a position before the start goes to the bar line below it.
    // In 6/8, 7.5 gives floor(2.5) x 3 = 6, and -1 gives -3.
    state.lastBarStartBeats = std::floor(state.positionBeats / barBeats) * barBeats;
}

void BScriptBridge::RememberScriptTransportState()
{
    const bool playing = render_.transportPlaying.load(std::memory_order_relaxed);
    transportRemembered_.store(playing, std::memory_order_relaxed);
}

// --- The rack and the script's instrument.

int32_t BScriptBridge::GetScriptSlotType(int32_t slot) const
{
    // Here the slot is a rack position, below kSlots, and not a program index as in
    // HasScriptInstrument or GetScriptZoneCount.
    const BProgramContainer* container =
        rack_ != nullptr && slot >= 0 && slot < script_host::kSlots ? rack_->GetSlot(slot) : nullptr;
    if (container == nullptr || !container->IsInUse())
        return BProgramContainer::kKindEmpty;
    return container->slotKind == BProgramContainer::kKindBank ? BProgramContainer::kKindBank
                                                                : BProgramContainer::kKindInstrument;
}

// The rack shows its slots in slot order: the view order is the identity.
int32_t BScriptBridge::GetScriptSlotGuiIndex(int32_t slot) const
{
    return slot >= 0 && slot < script_host::kSlots ? slot : -1;
}

int32_t BScriptBridge::GetScriptSlotFromGuiIndex(int32_t guiIndex) const
{
    return guiIndex >= 0 && guiIndex < script_host::kSlots ? guiIndex : -1;
}

bool BScriptBridge::HasScriptInstrument(int32_t slot) const
{
    return ScriptProgram(rack_.get(), slot) != nullptr;
}

bool BScriptBridge::IsScriptOutputActive(int32_t channel) const
{
    const BOutputConfiguration::OutputPartition* output =
        rack_ != nullptr ? rack_->GetOutputConfiguration().GetPartition(channel) : nullptr;
    return output != nullptr && output->IsConfigured();
}

int32_t BScriptBridge::GetScriptZoneCount(int32_t slot) const
{
    const BProgram* program = ScriptProgram(rack_.get(), slot);
    return program != nullptr ? program->GetZoneCount() : 0;
}

int32_t BScriptBridge::GetScriptReferenceGroup(int32_t slot) const
{
    const BProgram* program = ScriptProgram(rack_.get(), slot);
    if (program == nullptr)
        return -1;
    // The stored index may lie outside the groups the program has, so it is checked against the
    // count: with 5 groups, 5 gives -1.
    const int32_t group = program->activeGroupIdx;
    return group >= 0 && group < program->GetGroupCount() ? group : -1;
}

bool BScriptBridge::IsScriptGroupSelected(int32_t slot, int32_t group) const
{
    const BProgram* program = ScriptProgram(rack_.get(), slot);
    const BGroup* g = program != nullptr ? program->GetGroup(group) : nullptr;
    return g != nullptr && g->selectedForEdit != 0;
}

int32_t BScriptBridge::GetScriptOutputChannelCount() const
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
int32_t BScriptBridge::GetScriptMultiReferenceSlot() const
{
    return -1;
}

int32_t BScriptBridge::GetScriptSelectedInstrument() const
{
    return events_->GetSelectedInstrument();
}

int32_t BScriptBridge::GetScriptVoicesTotal() const
{
    return GetScriptVoicesInInstrument(-2);
}

// A slot of -2 counts the voices of every instrument.
int32_t BScriptBridge::GetScriptVoicesInInstrument(int32_t slot) const
{
    // Tested ahead of the walk so that a bad index costs no pass over the voices; -2 has to be let
    // through because RackSlotOf rejects it as negative.
    if (slot != -2 && script_host::RackSlotOf(slot) < 0)
        return 0;
    int32_t count = 0;
    // Walking the active list changes nothing.
    for (BVoice* voice = voices_.GetFirstActiveVoice(); voice != nullptr;
         voice = voice->NextActive()) {
        if (voice->isPreview)
            continue;
        // Compares the full program index, not the rack slot, so two programs of one slot are
        // counted apart.
        if (slot == -2 || voice->instrumentIndex.load(std::memory_order_relaxed) == slot)
            ++count;
    }
    return count;
}

const char* BScriptBridge::GetScriptInstrumentName(int32_t instrumentSlot) const
{
    // The text stays the program's own: the pointer holds only as long as the program lives and
    // its name isn't changed, so a caller that keeps it longer has to copy.
    const BProgram* program = ScriptProgram(rack_.get(), instrumentSlot);
    return program != nullptr ? program->name.c_str() : "";
}

bool BScriptBridge::AddScriptAutomation(int32_t instrumentSlot, int32_t scriptSlot, int32_t automationSlot,
                                        int32_t automationId, int32_t entry)
{
    return instrumentSlot >= 0 && host_.AddScriptAutomation(instrumentSlot, scriptSlot, automationSlot, automationId, entry);
}

void BScriptBridge::SetScriptListener(int32_t instrumentSlot, int32_t scriptSlot, int32_t signal, int32_t rate)
{
    host_.SetScriptListener(instrumentSlot, scriptSlot, signal, rate);
}

void BScriptBridge::ChangeScriptListener(int32_t instrumentSlot, int32_t scriptSlot, int32_t signal, int32_t rate)
{
    host_.SetListenerRate(instrumentSlot, scriptSlot, signal, rate);
}

void BScriptBridge::SetScriptControlHelp(int32_t instrumentSlot, int32_t scriptSlot, int32_t kind, int32_t index,
                                         const char* text)
{
    host_.SetScriptControlHelp(instrumentSlot, scriptSlot, kind, index, text != nullptr ? text : "");
}

bool BScriptBridge::FindScriptControlHelp(int32_t instrumentSlot, int32_t scriptSlot, int32_t kind, int32_t index,
                                          std::string& text) const
{
    return host_.FindScriptControlHelp(instrumentSlot, scriptSlot, index, kind, text);
}

// --- Dispatch.

int32_t BScriptBridge::ComputeGroupsAffected(int32_t instrumentSlot, int32_t channel, int32_t note, int32_t velocity,
                                       int32_t /*source*/, int32_t* groups, int32_t capacity)
{
    BProgram* program = const_cast<BProgram*>(ScriptProgram(rack_.get(), instrumentSlot));
    if (program == nullptr || groups == nullptr || capacity <= 0)
        return 0;
    // A negative note or velocity stands for any, and skips its range test here and in tryZone. A
    // value outside the program's own ranges ends the search before a zone is looked at.
    if ((note >= 0 && (note < program->lowKey || note > program->highKey)) ||
        (velocity >= 0 && (velocity < program->lowVelocity || velocity > program->highVelocity)))
        return 0;
    // Groups past the mask's capacity are left out; tryZone also rejects by this count, so g >> 6
    // stays within found.
    const int32_t groupCount = std::min(program->GetGroupCount(), script_host::kMaxGroups);
    const int32_t slot = script_host::RackSlotOf(instrumentSlot);
    // slot is a valid index here, for ScriptProgram returned a program, which it does only for an
    // owner in range with a rack present.
    const int32_t slotChannel = rack_ != nullptr ? static_cast<int16_t>(rack_->slotNumbers[slot]) : 0;

    uint64_t found[BEngineEvent::kGroupMaskWords] = {};
    auto tryZone = [&](int32_t z) {
        const BZone* zone = program->GetZone(z);
        if (zone == nullptr || (note >= 0 && (note < ReadLive(zone->lowKey) || note > ReadLive(zone->highKey))) ||
            (velocity >= 0 && (velocity < ReadLive(zone->lowVelocity) || velocity > ReadLive(zone->highVelocity))))
            return;
        const int32_t g = zone->groupIndex;
        // A zone may name no group or one out of range; such a zone and one in a muted group add
        // nothing.
        const BGroup* group = g >= 0 && g < groupCount ? program->GetGroup(g) : nullptr;
        if (group == nullptr || group->muted != 0)
            return;
        // As the event stage: a group follows its own channel, else its slot's.
        const int32_t groupChannel = group->midiChannel >= 0 ? group->midiChannel : slotChannel;
        // Stored channels count from 1 and the argument from 0: a group on channel 3 matches
        // channel 2. A stored value of 0 or less takes any channel.
        if (groupChannel > 0 && groupChannel != channel + 1)
            return;
        // Group 70 sets bit 6 of word 1 (70 >> 6 = 1, 70 & 63 = 6). Zones of the same group set
        // the same bit, so the group is reported once.
        found[g >> 6] |= uint64_t(1) << (g & 63);
    };
    ForEachZoneAtKey(*program, note, tryZone);

    int32_t count = 0;
    // Reads the mask from the lowest bit up, so groups come out in ascending order whatever order
    // the zones had. When capacity runs out the rest are dropped, and the return value is how many
    // were written, not how many matched.
    for (int32_t g = 0; g < groupCount && count < capacity; ++g)
        if ((found[g >> 6] >> (g & 63)) & 1u)
            groups[count++] = g;
    return count;
}

int32_t BScriptBridge::ComputeSlotsAffected(int32_t channel, int32_t* slots, int32_t capacity)
{
    if (slots == nullptr || capacity <= 0 || !script_host::ValidChannel(channel))
        return 0;
    int32_t count = 0;
    const BEventStage& stage = *events_;
    for (int32_t slot = 0; slot < script_host::kSlots && count < capacity; ++slot)
        if (stage.SlotListensTo(slot, channel))
            slots[count++] = slot;
    return count;
}

int32_t BScriptBridge::AllocateScriptAsyncId(int32_t channel, int32_t instrumentSlot, int32_t scriptSlot)
{
    // A negative instrument skips the program check and can still get an id, while an index from 0
    // up has to belong to a program. Failed checks return before NextAsyncId, so they use up no
    // id.
    if (scriptSlot < 0 || scriptSlot >= BProgram::kScriptSlots || !script_host::ValidChannel(channel) ||
        (instrumentSlot >= 0 && ScriptProgram(rack_.get(), instrumentSlot) == nullptr))
        return -1;
    return requests_.NextAsyncId();
}

void BScriptBridge::RefreshScriptSlot(int32_t instrumentSlot, int32_t scriptSlot)
{
    // -1 comes from two cases, a negative instrument and an index past the rack, so the test below
    // looks at instrumentSlot again: the first is marked as slot -1, the second is ignored.
    const int32_t slot = instrumentSlot < 0 ? -1 : script_host::RackSlotOf(instrumentSlot);
    if (instrumentSlot < 0 || slot >= 0)
        requests_.MarkSlotRefresh(slot, scriptSlot);
}

// --- Messages.

void BScriptBridge::SetScriptStatusText(const char* text)
{
    statusText_.Write(text != nullptr ? text : "");
}

bool BScriptBridge::IsScriptDebuggerAttached() const
{
    return host_.IsDebuggerConnected();
}

// On the thread that runs the script, the audio thread included: one copy
// into the client's ring, sent from the UI thread's tick.
void BScriptBridge::SendScriptLogRecord(const ScriptLogRecord& record)
{
    ov::scrivo::ScrivoDebuggingClient* client = host_.GetDebuggingClient();
    if (client == nullptr)
        return;
    ov::scrivo::tessaro_debugging::MessageFixedSize entry;
    entry.slot = record.instrumentSlot;
    entry.script = record.scriptSlot;
    entry.line = record.line;
    entry.kind = record.kind;
    // Wall time in units of 100 ns since the clock's epoch: one second is 1,000,000,000 / 100 =
    // 10,000,000.
    entry.wallTime = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::system_clock::now().time_since_epoch()).count() / 100;
    entry.engineTime = record.engineTimeUs;
    entry.setText(record.text);
    // A negative index means the record has none; the flag says so, and the raw value is still
    // copied beside it.
    entry.hasVariable = record.variable >= 0;
    entry.variable = record.variable;
    entry.hasElement = record.element >= 0;
    entry.element = record.element;
    client->pushMessage(entry);
}

/*
 * Turns incoming MIDI, script events and edit notices into voice starts, releases and modulator
 * values, in time order within a sub-block. WalkIncomingMidi runs the multi's scripts on an event
 * and copies it, delayed to suit the receiver's latency, into a pooled list for the instruments
 * that hear it. RunEventStage then gathers what is due into one sorted block list, handles the
 * entries one by one and gathers again when a script added events. Times count from the start of
 * the current sub-block, so whatever is not yet due is aged by the block's length. Script control
 * locks are tried without waiting, kept while the stage runs and let go at its end. Note records,
 * their queued note-offs, their key buckets and their voices point at one another, so a record is
 * unlinked from them before its node is freed.
 */
#include "engine/processing/BEventStage.h"

#include "engine/filters/RackProgramChange.h"

#include "engine/processing/BChangeFlags.h"
#include "engine/processing/BEngineRenderState.h"
#include "engine/processing/BEventScriptHooks.h"
#include "engine/processing/BProcessingLocks.h"
#include "engine/processing/BVoiceStarter.h"
#include "engine/render/BVoiceRenderer.h"
#include "engine/voices/BVoicePool.h"
#include "engine/sync/LiveValue.h"
#include "engine/modulation/BExtMod.h"
#include "engine/parblocks/BParExternalMod.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BKeyZoneTable.h"
#include "engine/patch/BModuleSlot.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/patch/BSample.h"
#include "engine/patch/BZone.h"
#include "engine/processing/BHostBufferCuts.h"
#include "engine/renderdata/BVoice.h"
#include "engine/renderdata/NoteVoiceChain.h"
#include "engine/processing/HeldNoteReport.h"
#include "engine/processing/VoiceExternalSources.h"
#include "script/BScriptParser.h"
#include "script/BScriptVariables.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <mutex>

namespace {

// Event times are finer than frames: a frame count times this compares with an event's time, and
// an event's time divided by it gives whole frames.
constexpr int32_t kScale = BEngineEvent::kTimeScale;
// How many records ahead the walk of the held notes reads.
constexpr int32_t kRecordLookAhead = 32;

// Moves a time on to the next sub-block's count. With a block of 1000, a time of 1500 becomes 500,
// and 300, which already passed, stops at 0 rather than going negative.
int32_t Aged(int32_t time, int32_t blockTime)
{
    return std::max(time - blockTime, 0);
}

// A time still to come, in 1/1024 frames from the next block, at another rate.
int32_t Rescaled(int32_t time, double factor)
{
    // Zero or less is due already: there is no distance left to stretch.
    if (time <= 0)
        return time;
    // Worked out in double and capped before the cast, because converting a double beyond
    // INT32_MAX to int32_t is undefined. At factor 2 a time of 1500 becomes 3000.
    return static_cast<int32_t>(std::min(std::round(double(time) * factor), double(INT32_MAX)));
}

// Channels of events count from 0, while the channel numbers of slots and groups count from 1 with
// 0 for all channels. Comparisons between the two therefore use `channel + 1`.
bool IsValidChannel(int32_t channel)
{
    return channel >= 0 && channel < BMidiEventQueue::kChannels;
}

} // namespace

// AddNoteRecord hands out the record's pool index as its polySlot, so the highest index has to fit
// in the variables' cells.
static_assert(BEventStage::kNoteRecordCapacity <= BScriptParser::VariablePoly::kEventSlots,
              "every note record has its cell in the polyphonic variables");

// Sizes the pools and the tables beside them once. groupMasks_ (kGroupMaskWords words per record)
// and keyLinks_ are addressed by a note record's pool index, recordIds_ by the event id modulo the
// pool's capacity; changing one size means changing its partner.
BEventStage::BEventStage(const Parts& parts)
    : rack_(parts.rack),
      voices_(parts.voices),
      voiceRender_(parts.voiceRender),
      starter_(parts.starter),
      render_(parts.render),
      locks_(parts.locks),
      changeFlags_(parts.changeFlags),
      scripts_(parts.scripts),
      noteRecords_(kNoteRecordCapacity),
      noteOffs_(kNoteOffCapacity),
      controllers_(kControllerCapacity),
      uiUpdates_(kUiUpdateCapacity),
      groupMasks_(static_cast<size_t>(kNoteRecordCapacity) * BEngineEvent::kGroupMaskWords),
      keyBuckets_(kKeyBuckets),
      keyLinks_(kNoteRecordCapacity),
      recordIds_(kNoteRecordCapacity),
      pendingControllers_(kSlots)
{
    // -1 means no note played yet in the slot; StartNote then takes the first note as its own
    // predecessor.
    std::fill(std::begin(lastNote_), std::end(lastNote_), -1);
    std::fill(std::begin(previousNote_), std::end(previousNote_), -1);
    // One counter serves all five lists, so an Add anywhere, a script's included, shows in
    // changes_ without the adding code having to raise it.
    for (BEventList* list : {&midi_.GetIncoming(), &noteRecords_, &noteOffs_, &controllers_, &uiUpdates_})
        list->CountAddsIn(&changes_);
    locks_.SetEventStage(this);
}

BEventStage::~BEventStage()
{
    // Takes back the pointer given in the constructor, so that locks_ does not keep the address of
    // a destroyed stage.
    locks_.SetEventStage(nullptr);
}

// Null without a rack, so a valid index alone does not prove that there is a program behind it.
BProgram* BEventStage::Program(int32_t programIndex) const
{
    return rack_ != nullptr ? rack_->GetProgram(programIndex) : nullptr;
}

// Leaves one bit per slot for whoever loads the samples. Several notes asking for the same slot
// before the word is read set the same bit and count as one request, and the audio thread does not
// wait for the load.
void BEventStage::RequestSlotSampleLoad(int32_t slot)
{
    if (slot >= 0 && slot < BBank::kSlotCount)
        slotLoadRequests_.fetch_or(uint64_t(1) << slot, std::memory_order_acq_rel);
}

// The lock is a count: with two holders, processing stays locked until both have let go.
bool BEventStage::IsProcessingLocked() const
{
    return render_.processingLockCount.load(std::memory_order_acquire) > 0;
}

bool BEventStage::IsSlotLocked(int32_t slot) const
{
    // The slot's processing lock, and a loader that is editing the slot.
    if (locks_.IsSlotLocked(slot))
        return true;
    BBank* rack = rack_.get();
    BProgramContainer* container = rack != nullptr ? rack->GetSlot(slot) : nullptr;
    // Also a count, so that the slot stays locked until the last of several loaders has finished.
    // A slot without a container has no loader to wait for.
    return container != nullptr && container->GetBusyCounter().load(std::memory_order_acquire) > 0;
}

// Events of a locked slot stay where they are, neither processed nor aged.
int32_t BEventStage::OwnerIndex(const BEngineEvent& event)
{
    // An event tied to a note belongs to the note's instrument, whatever its own index says; a
    // note-off whose record is gone falls back on the index it carries.
    return event.noteRecord != nullptr ? event.noteRecord->instrumentIndex : event.instrumentIndex;
}

// Tells whether an event has to stay where it is in this pass. `locks` remembers the first answer
// for a slot, so all of the slot's events in one pass are treated alike: a lock released halfway
// cannot let a later event overtake an earlier one.
bool BEventStage::IsEventDeferred(int32_t index, WalkLocks& locks) const
{
    // Below 0 means that the processing lock has not been asked about in this pass.
    if (locks.processing < 0)
        locks.processing = IsProcessingLocked() ? 1 : 0;
    if (locks.processing != 0)
        return true;
    // Outside the instruments' range the event is the multi's. No slot lock concerns it, and
    // callers ask for the multi's script controls themselves.
    if (index < 0 || index > kMultiIndexLimit)
        return false;
    static_assert(kMultiIndexLimit / 128 < kSlots, "a slot's lock is one bit of a word");
    // A slot owns 128 program indexes in a row: index 300 is entry 44 of slot 2.
    const int32_t slot = index / 128;
    const uint64_t bit = uint64_t(1) << slot;
    if ((locks.known & bit) == 0) {
        locks.known |= bit;
        if (IsSlotLocked(slot)) {
            locks.locked |= bit;
        } else if (!HoldScriptControls(slot)) {
            // The slot itself is free and just its script controls are being read. The event waits
            // as for a lock, but the mark in `readers` lets KeepWaitingEventDue tell this short
            // wait from a real one.
            locks.locked |= bit;
            locks.readers |= bit;
        }
    }
    return (locks.locked & bit) != 0;
}

// Looks after an event that a pass had to leave behind. Behind a real lock its time stands still.
// If it merely waited for the front end it becomes due at the next block's start: with a block of
// 1000, an event at 700 then plays 300 late, where keeping the 700 would make it 1000 late.
void BEventStage::KeepWaitingEventDue(BEngineEvent& event, int32_t index, const WalkLocks& locks,
                                      int32_t blockTime) const
{
    if (event.time >= blockTime || IsProcessingLocked())
        return;
    const bool multi = index < 0 || index > kMultiIndexLimit;
    // Its place in the block it came in is no place in the next one.
    if (multi ? !multiControlsHeld_ : (locks.readers & (uint64_t(1) << (index / 128))) != 0)
        event.time = 0;
}

// Takes the mutex over a slot's script controls on first need and answers from memory after that.
// A refusal is remembered too, so the slot's events all wait until ReleaseScriptControls forgets
// the tries. Callers must not unlock it themselves.
bool BEventStage::HoldScriptControls(int32_t slot) const
{
    // The multi's lock has flags of its own beside the slots' bits, which is what lets
    // WalkIncomingMidi give it back alone.
    if (slot == kMultiScripts) {
        if (!multiControlsTried_) {
            multiControlsTried_ = true;
            multiControlsHeld_ = const_cast<std::mutex&>(scriptControlLocks_[static_cast<size_t>(slot)]).try_lock();
        }
        return multiControlsHeld_;
    }
    const uint64_t bit = uint64_t(1) << slot;
    // The tried bit also keeps this thread from calling try_lock on a std::mutex it already owns,
    // which is undefined.
    if ((controlLocksTried_ & bit) == 0) {
        controlLocksTried_ |= bit;
        // Never waits: a front end reading the controls keeps the slot's
        // events for the next sub-block.
        if (const_cast<std::mutex&>(scriptControlLocks_[static_cast<size_t>(slot)]).try_lock())
            controlLocksHeld_ |= bit;
    }
    return (controlLocksHeld_ & bit) != 0;
}

void BEventStage::ReleaseScriptControls()
{
    // `held & (held - 1)` drops the lowest set bit, so the loop visits just the slots held: from
    // binary 1010 it unlocks slot 1, then slot 3.
    for (uint64_t held = controlLocksHeld_; held != 0; held &= held - 1)
        scriptControlLocks_[static_cast<size_t>(__builtin_ctzll(held))].unlock();
    // Both words go back to 0: a slot that refused in this sub-block is tried afresh in the next.
    controlLocksHeld_ = 0;
    controlLocksTried_ = 0;
    ReleaseMultiScriptControls();
}

void BEventStage::ReleaseMultiScriptControls()
{
    if (multiControlsHeld_)
        scriptControlLocks_[static_cast<size_t>(kMultiScripts)].unlock();
    // Forgetting the try as well lets RunEventStage ask for the lock again after WalkIncomingMidi
    // has given it back.
    multiControlsHeld_ = multiControlsTried_ = false;
}

// The program of a slot that plays what arrives on a channel, or null for an empty slot. It reads
// the slot's programs, which a loader may be replacing, so the slot's lock has to be checked
// first, as ListeningProgram does.
BProgram* BEventStage::ReceivingProgram(int32_t slot) const
{
    const BBank* rack = rack_.get();
    const BProgramContainer* container = rack != nullptr ? rack->GetSlot(slot) : nullptr;
    if (container == nullptr || container->GetProgramCount() == 0)
        return nullptr;
    return container->GetPlayingProgram();
}

// Runs one callback kind through the script slots from first to last; a null program means the
// multi's scripts. Callers mostly start at `scriptSlot + 1`: an event from outside (-1) starts at
// slot 0, one made by script 1 starts at slot 2 and so does not come back to its maker. The range
// is clamped, so a start past the last slot runs nothing.
void BEventStage::RunScripts(BProgram* program, int32_t firstSlot, int32_t lastSlot, int32_t kind,
                             BEngineEvent& event)
{
    BBank* rack = rack_.get();
    if (program == nullptr && rack == nullptr)
        return;
    for (int32_t slot = std::max(firstSlot, 0); slot <= std::min(lastSlot, kScriptSlots - 1); ++slot) {
        BScriptParser* script = program != nullptr ? program->GetScriptEngine(slot) : rack->GetScriptEngine(slot);
        const BParScript* settings =
            program != nullptr ? program->GetScriptSlot(slot) : rack->GetScriptSlots().Get(slot);
        // A slot without settings still runs its script; it takes a set bypass to skip it.
        if (script == nullptr || (settings != nullptr && settings->IsBypassed()))
            continue;
        // A note from outside starts from the declared values; one a script
        // played took its parent's values when it was made.
        if (kind == kCallbackNote && event.scriptSlot < 0)
            script->CopyPolyphonicValues(-1, event.polySlot);
        // With a callback installed, running the script is left to it and RunCallback is not
        // called from here.
        if (scriptCallback_ != nullptr)
            scriptCallback_(scriptContext_, script, slot, kind, event);
        else
            script->RunCallback(kind, &event);
        // Once a script ignored the event, the later ones do not see it.
        if (event.ignoredAt >= 0)
            return;
    }
}

// Keeps the key state that scripts read, separately for every script slot. A note made by script 1
// moves the key for the slots from 2 on, since the earlier ones never saw that note; a note from
// outside moves it for all.
void BEventStage::MarkScriptKey(const BEngineEvent& record, bool down)
{
    const int32_t index = record.instrumentIndex;
    const int32_t key = record.data1;
    if (index < 0 || index > kMultiIndexLimit || key < 0 || key > 127)
        return;
    // Two 64-bit words hold the 128 keys: key 70 is bit 6 of word 1.
    const uint64_t bit = uint64_t(1) << (key & 63);
    for (int32_t s = std::max(record.scriptSlot + 1, 0); s < kScriptSlots; ++s) {
        uint64_t& word = scriptKeysDown_[index / 128][s][key >> 6];
        word = down ? (word | bit) : (word & ~bit);
    }
}

// Does nothing without an output. Otherwise it hands on one message as a 32-bit Universal MIDI
// Packet word, type 2 for channel messages and type 1 for system ones.
void BEventStage::SendMidi(BEngineEvent& event, int32_t status, int32_t data1, int32_t data2, int32_t frameOffset)
{
    if (midiOutput_ == nullptr)
        return;
    const uint32_t prefix = status < 0xF0 ? 0x2000u : 0x1000u;
    // Status 0x90 with key 60 and velocity 100 gives 0x20903C64. The data bytes are cut to 7 bits
    // so that they cannot spill into their neighbours.
    const uint32_t word = ((prefix | static_cast<uint32_t>(status)) << 16) |
                          (static_cast<uint32_t>(data1 & 0x7F) << 8) | static_cast<uint32_t>(data2 & 0x7F);
    // The frame counts from the whole block, hence the sub-block's offset; frameOffset spreads the
    // messages that one event sends as a series.
    midiOutput_(midiOutputContext_, word, event.time / kScale + subBlockOffset_ + frameOffset);
}

// How long an instrument's events are held back so that all instruments sound together: the
// largest latency less what this one already takes. With a largest latency of 512 frames and own
// delays of 100, 20 and 200, its events wait 192 frames. Without a program the whole latency
// counts.
int64_t BEventStage::EventTimeOffset(const BProgram* program) const
{
    int64_t frames = GetMaxLatency();
    if (program != nullptr)
        frames -= int64_t(ReadLive(program->delayTerms[0])) + ReadLive(program->delayTerms[1]) +
                  ReadLive(program->largestEffectLatency);
    return frames * kScale;
}

// Summed in 64 bits and then clamped: a program slower than the stated maximum gives 0, due at
// once, rather than a time before the block.
int32_t BEventStage::DelayedTime(const BProgram* program, int32_t time) const
{
    return static_cast<int32_t>(std::clamp<int64_t>(EventTimeOffset(program) + time, 0, INT32_MAX));
}

// A note record ready for its fields, or null when the pool is used up. The caller still fills in
// the channel and key and then calls IndexNoteRecord, which reads them.
BEngineEvent* BEventStage::AddNoteRecord()
{
    BEngineEvent* record = noteRecords_.Add();
    if (record == nullptr)
        return nullptr;
    const int32_t index = noteRecords_.IndexOf(record);
    // A node freed without leaving its key's records leaves them now.
    if (keyLinks_[static_cast<size_t>(index)].bucket != 0)
        UnindexNoteRecord(index);
    // Add resets all fields of the node, so the pointer to its group mask is set anew; the mask
    // itself still holds the bits of the node's previous note until the fill.
    record->groupMask = &groupMasks_[static_cast<size_t>(index) * BEngineEvent::kGroupMaskWords];
    std::fill(record->groupMask, record->groupMask + BEngineEvent::kGroupMaskWords, uint64_t(0));
    // The record's cell in the scripts' polyphonic variables.
    record->polySlot = index;
    record->id = midi_.NextEventId();
    // Cells hold the pool index plus one, so that 0 means never written. A newer record whose id
    // falls on the same cell simply takes it over; FindNoteRecordById notices that by comparing
    // ids.
    recordIds_[static_cast<size_t>(record->id % kNoteRecordCapacity)] = index + 1;
    return record;
}

// Looks a note up without walking the list. `certain` tells what a null means: true, the note is
// gone; false, the table cannot say and the caller has to search in another way.
BEngineEvent* BEventStage::FindNoteRecordById(int32_t id, bool& certain) const
{
    certain = false;
    // Once the ids have started again, an equal id no longer proves the same note, so the table
    // gives no answer at all.
    if (id <= 0 || midi_.EventIdsWrapped())
        return nullptr;
    const int32_t cell = recordIds_[static_cast<size_t>(id % kNoteRecordCapacity)];
    BEngineEvent* record = cell > 0 ? noteRecords_.At(cell - 1) : nullptr;
    // Ids only grow: a cell never written, or holding this id, tells for sure.
    if (record != nullptr && record->id != id)
        return nullptr;
    certain = true;
    // A freed node keeps its id until it is taken again, so the match alone is not enough: the
    // node must still be in the list.
    return record != nullptr && noteRecords_.Holds(record) ? record : nullptr;
}

// Follows the parent ids up to the oldest ancestor that is reachable through sounding notes. If C
// was played from B and B from A, the answer for C is A; once B no longer sounds the chain breaks
// and C is its own partner. Callers compare the result with the record to see whether there was
// one.
BEngineEvent* BEventStage::FindPartnerRecord(BEngineEvent& record)
{
    BEngineEvent* current = &record;
    // Bounded by the pool: a cycle of parent ids cannot hold the audio thread.
    for (int32_t steps = 0; current->parentId != 0 && steps < kNoteRecordCapacity; ++steps) {
        BEngineEvent* parent = nullptr;
        for (BEngineEvent* r = noteRecords_.Head(); r != nullptr; r = r->next) {
            if (r->id == current->parentId && (r->flags & BEngineEvent::kFlagSounding) != 0) {
                parent = r;
                break;
            }
        }
        if (parent == nullptr)
            break;
        current = parent;
    }
    return current;
}

// Decides by the group's channel or, failing that, the slot's, and 0 hears everything. A group set
// to 3 hears channel 2; a group set to 0 hears all channels even when its slot has one of its own.
bool BEventStage::GroupHearsChannel(const BGroup& group, int32_t slot, int32_t channel) const
{
    // A group without a channel of its own (-1) follows its slot's: an event
    // that reached the instrument on another group's channel is not for it.
    const BBank* rack = rack_.get();
    const int32_t slotChannel =
        rack != nullptr && slot >= 0 && slot < BBank::kSlotCount ? static_cast<int16_t>(rack->slotNumbers[slot]) : 0;
    const int32_t groupChannel = group.midiChannel >= 0 ? group.midiChannel : slotChannel;
    return groupChannel <= 0 || groupChannel == channel + 1;
}

// True the first time a zone is asked about since StartNote cleared the bits, false after that.
// Zone 70 is bit 6 of word 1. A zone beyond the bits is refused.
bool BEventStage::StartZoneOnce(int32_t zoneIndex)
{
    if (zoneIndex < 0 || zoneIndex >= kStartedZoneBits)
        return false;
    uint64_t& word = startedZones_[zoneIndex >> 6];
    const uint64_t bit = uint64_t(1) << (zoneIndex & 63);
    if ((word & bit) != 0)
        return false;
    word |= bit;
    return true;
}

// --- Incoming MIDI.

void BEventStage::WalkIncomingMidi(int32_t frames)
{
    BEventList& incoming = midi_.GetIncoming();
    const int32_t blockTime = frames * kScale;
    // The first pass takes all events, later ones just those marked isNew. Without that split an
    // event aged in the first pass would be aged again for every script that adds one.
    bool firstPass = true;
    do {
        // Cleared ahead of the pass, so that a set flag at the loop's end means an event was added
        // meanwhile and another pass is due.
        incoming.SetChanged(false);
        for (BEngineEvent* event = incoming.Head(); event != nullptr;) {
            // Read before the event is handled, since it may be freed. An event appended while the
            // last one runs is not reached by this pointer; the next pass picks it up.
            BEngineEvent* next = event->next;
            // The multi's scripts see every event first: while the front end
            // holds their controls the events wait, not run.
            if ((firstPass || event->isNew) && !IsProcessingLocked() && HoldScriptControls(kMultiScripts)) {
                event->isNew = 0;
                if (event->time < blockTime) {
                    if (!event->done) {
                        DispatchMidiEvent(*event);
                        // The outside world sees the channel within its port.
                        if (event->midiOut)
                            SendMidi(*event, event->kind | (event->channel & 15), event->data1, event->data2, 0);
                        // An event with a hold count stays in the list after it ran; this mark
                        // keeps a later walk from dispatching it twice.
                        event->done = 1;
                    }
                    if (event->holdCount == 0)
                        incoming.Free(event);
                } else {
                    event->time = Aged(event->time, blockTime);
                }
            } else if ((firstPass || event->isNew) && event->time < blockTime && !IsProcessingLocked()) {
                // Waiting for the front end: due at the next sub-block's start.
                event->time = 0;
            }
            event = next;
        }
        firstPass = false;
    } while (incoming.IsChanged());
    // Gives the front end a chance at the multi's controls before RunEventStage, which takes the
    // lock again when it needs it.
    ReleaseMultiScriptControls();
}

// Runs the multi's scripts, from the one after the event's maker, and then queues the event for
// the instruments. A script that ignores it ends its way here. Notes and controllers are only
// queued by this step; they take effect when RunEventStage finds them due.
bool BEventStage::DispatchMidiEvent(BEngineEvent& event)
{
    if (IsProcessingLocked())
        return true;
    RunScripts(nullptr, event.scriptSlot + 1, kScriptSlots - 1, kCallbackMidiIn, event);
    if (event.ignoredAt >= 0)
        return true;
    // A multi script may have redirected the event to one instrument.
    const int32_t target = event.instrumentIndex;
    switch (event.kind) {
    case BEngineEvent::kNoteOff:
        NoteOff(event.channel, event.data1, event.data2, event.time, target);
        break;
    case BEngineEvent::kNoteOn:
        // In MIDI a note-on with velocity 0 is a note-off. It brings no release velocity, so 100
        // stands in for it.
        if (event.data2 < 1)
            NoteOff(event.channel, event.data1, 100, event.time, target);
        else
            NoteOn(event.channel, event.data1, event.data2, event.time, event.extra, event.fromKeyboard != 0,
                   target);
        break;
    case BEngineEvent::kPolyPressure:
    case BEngineEvent::kControlChange:
    case BEngineEvent::kChannelPressure:
    case BEngineEvent::kPitchBend:
    case BEngineEvent::kRpn:
    case BEngineEvent::kNrpn:
        QueueControllerEvent(event.kind, event.channel, event.data1, event.data2, event.time, target);
        break;
    case BEngineEvent::kProgramChange:
        // A bank listening on the channel plays the chosen entry from its next note.
        if (BBank* rack = rack_.get())
            rack_helpers::ApplyProgramChange(*rack, event.channel, event.data1);
        break;
    default:
        break;
    }
    return true;
}

// The program of a slot if it hears the channel, or null for a locked, empty or deaf slot.
BProgram* BEventStage::ListeningProgram(int32_t slot, int32_t channel) const
{
    // The lock first: a suspended slot's programs and kind are being
    // replaced, and only the lock's release makes them safe to read again.
    if (IsSlotLocked(slot))
        return nullptr;
    BProgram* program = ReceivingProgram(slot);
    if (program == nullptr)
        return nullptr;
    // A slot on channel 0 hears every channel; else its own channel and the
    // ones its groups name.
    const int32_t slotChannel = static_cast<int16_t>(rack_->slotNumbers[slot]);
    // The mask counts channels from 0. A slot set to 3 takes channel 2 directly, and channel 9
    // only with bit 9 set in the mask; which groups then play is settled later by
    // GroupHearsChannel.
    if (slotChannel > 0 && slotChannel != channel + 1 &&
        !(IsValidChannel(channel) && ((program->channelMask >> channel) & 1u) != 0))
        return nullptr;
    return program;
}

// For events sent to one instrument by its index: no channel is compared, and the event takes on
// the slot's own. `channel` is written only once the rack, index and lock tests have passed, and
// the program may still be null then.
BProgram* BEventStage::AddressedProgram(int32_t instrumentIndex, int32_t& channel) const
{
    if (instrumentIndex < 0 || instrumentIndex > kMultiIndexLimit || rack_.get() == nullptr ||
        IsSlotLocked(instrumentIndex / 128))
        return nullptr;
    channel = SlotChannelOf(instrumentIndex);
    return Program(instrumentIndex);
}

// Turns the slot's channel, counted from 1, into an event channel counted from 0: 3 gives 2. A
// slot that hears all channels has none to name and gives 0.
int32_t BEventStage::SlotChannelOf(int32_t instrumentIndex) const
{
    const BBank* rack = rack_.get();
    if (rack == nullptr || instrumentIndex < 0 || instrumentIndex > kMultiIndexLimit)
        return 0;
    const int32_t slotChannel = static_cast<int16_t>(rack->slotNumbers[BBank::SlotOfProgram(instrumentIndex)]);
    return slotChannel > 0 ? slotChannel - 1 : 0;
}

// Calls `queue` with the program and the channel its event shall carry: once for an addressed
// instrument, else for each slot that listens. `queue` answers false when its pool is empty.
template <class Queue>
void BEventStage::ForEachListener(int32_t channel, int32_t instrumentIndex, Queue&& queue)
{
    if (instrumentIndex >= 0) {
        int32_t slotChannel = 0;
        if (BProgram* program = AddressedProgram(instrumentIndex, slotChannel)) {
            MarkMidiActivity(instrumentIndex / 128);
            queue(program, slotChannel);
        }
        // An addressed event does not fall back on the channel, even when its instrument is
        // missing or locked.
        return;
    }
    const BBank* rack = rack_.get();
    if (rack == nullptr)
        return;
    for (int32_t slot = 0; slot < BBank::kSlotCount; ++slot) {
        // An empty slot hears nothing, locked or not; its count is atomic, so
        // it can be read ahead of the lock, and most of a rack's slots are empty.
        const BProgramContainer* container = rack->GetSlot(slot);
        if (container == nullptr || container->GetProgramCount() == 0)
            continue;
        BProgram* program = ListeningProgram(slot, channel);
        if (program == nullptr)
            continue;
        MarkMidiActivity(slot);
        // With no free node left, the slots after this one could not get an event either.
        if (!queue(program, channel))
            return;
    }
}

// Makes one record for each instrument that hears the note, so each can be delayed, changed by its
// scripts and released on its own. No voice starts here; StartNote does that when the record is
// due.
void BEventStage::NoteOn(int32_t channel, int32_t note, int32_t velocity, int32_t time, const int32_t* extras,
                         bool fromKeyboard, int32_t instrumentIndex)
{
    ForEachListener(channel, instrumentIndex, [&](BProgram* program, int32_t eventChannel) {
        BEngineEvent* record = AddNoteRecord();
        if (record == nullptr)
            return false;
        record->instrumentIndex = program->GetProgramIndex();
        record->channel = eventChannel;
        record->data1 = note;
        record->data2 = velocity;
        record->time = DelayedTime(program, time);
        record->fromKeyboard = fromKeyboard ? 1 : 0;
        // Lets a stage that is already past its first pass pick the record up.
        record->isNew = 1;
        if (extras != nullptr)
            std::copy(extras, extras + 4, record->extra);
        // After the channel and key are set, because the bucket is worked out from them.
        IndexNoteRecord(record);
        return true;
    });
}

// A record keeps its channel and the key a note-off releases: a script that
// changes the note keeps the old key for the note-off (releaseKey).
void BEventStage::IndexNoteRecord(BEngineEvent* record)
{
    // A record without a usable channel or key is in no bucket; it is met by the NoteOff branch
    // that walks the whole list.
    if (!IsValidChannel(record->channel) || record->data1 < 0 || record->data1 > 127)
        return;
    const int32_t index = noteRecords_.IndexOf(record);
    // Channel 1, key 60 is bucket 188.
    const int32_t bucket = record->channel * 128 + record->data1;
    KeyBucket& ends = keyBuckets_[static_cast<size_t>(bucket)];
    KeyLinks& links = keyLinks_[static_cast<size_t>(index)];
    // Links and bucket numbers are stored one higher than they are, so that 0 means none: bucket
    // 188 is kept as 189.
    links.bucket = bucket + 1;
    links.prev = ends.tail;
    links.next = 0;
    if (ends.tail != 0)
        keyLinks_[static_cast<size_t>(ends.tail - 1)].next = index + 1;
    else
        ends.head = index + 1;
    // New records go to the end, so a bucket lists its notes from the oldest to the newest, as the
    // whole list does.
    ends.tail = index + 1;
}

// Takes a record out of its key's chain by pool index, closing the gap or moving the chain's ends.
// A second call finds bucket 0 and does nothing.
void BEventStage::UnindexNoteRecord(int32_t poolIndex)
{
    KeyLinks& links = keyLinks_[static_cast<size_t>(poolIndex)];
    if (links.bucket == 0)
        return;
    KeyBucket& ends = keyBuckets_[static_cast<size_t>(links.bucket - 1)];
    if (links.prev != 0)
        keyLinks_[static_cast<size_t>(links.prev - 1)].next = links.next;
    else
        ends.head = links.next;
    if (links.next != 0)
        keyLinks_[static_cast<size_t>(links.next - 1)].prev = links.prev;
    else
        ends.tail = links.prev;
    links = KeyLinks{};
}

// Queues a release for the notes that this note-off ends. The usual case looks at one key's bucket
// rather than at every held note.
void BEventStage::NoteOff(int32_t channel, int32_t note, int32_t velocity, int32_t time, int32_t instrumentIndex)
{
    // An instrument's own note-off meets its notes on any channel.
    if (instrumentIndex >= 0 || !IsValidChannel(channel) || note < 0 || note > 127) {
        for (BEngineEvent* record = noteRecords_.Head(); record != nullptr; record = record->next)
            ReleaseByNoteOff(record, channel, note, velocity, time, instrumentIndex);
        return;
    }
    // Only a note-on's records can be a note-off's: those of its key, in the
    // order of the whole list.
    for (int32_t entry = keyBuckets_[static_cast<size_t>(channel * 128 + note)].head; entry != 0;) {
        // Read first: dropping a stale entry clears its links.
        const int32_t next = keyLinks_[static_cast<size_t>(entry - 1)].next;
        BEngineEvent* record = noteRecords_.At(entry - 1);
        if (noteRecords_.Holds(record))
            ReleaseByNoteOff(record, channel, note, velocity, time, instrumentIndex);
        else
            UnindexNoteRecord(entry - 1);
        entry = next;
    }
}

// Gives a record its one release, if the note-off is meant for it. A record that already has a
// release, in either form, is passed over, so a repeated note-off does not release it twice.
void BEventStage::ReleaseByNoteOff(BEngineEvent* record, int32_t channel, int32_t note, int32_t velocity,
                                   int32_t time, int32_t instrumentIndex)
{
    // A script that changed the note leaves its key to the note-off.
    const int32_t key = record->releaseKey >= 0 ? record->releaseKey : record->data1;
    // Notes that scripts played end by their scripts or their duration.
    if (key != note || record->parentId != 0 || record->scriptSlot >= 0 || record->releasedLink != nullptr ||
        (record->flags & BEngineEvent::kFlagReleasePending) != 0)
        return;
    // Addressed to an instrument, the note-off leaves alone the notes played for a single group;
    // otherwise the channel has to match.
    if (instrumentIndex >= 0 ? record->instrumentIndex != instrumentIndex || record->targetGroup >= 0
                             : record->channel != channel)
        return;
    if (record->instrumentIndex >= 0 && record->instrumentIndex <= kMultiIndexLimit &&
        IsSlotLocked(record->instrumentIndex / 128))
        return;
    // Delayed by the same rule as the note-on, which keeps the note's length.
    const int32_t releaseTime = DelayedTime(Program(record->instrumentIndex), time);
    record->releaseVelocity = velocity;
    BEngineEvent* off = noteOffs_.Add();
    if (off == nullptr) {
        // No node left: the record carries its own release, so that no
        // note of the key is left hanging; the next walk must see it.
        record->flags |= BEngineEvent::kFlagReleasePending;
        recordsSettled_ = false;
        // The start time stays in `time`; QueueRecordRelease moves this one there when the release
        // comes due.
        record->releaseTime = releaseTime;
        return;
    }
    off->time = releaseTime;
    off->isNew = 1;
    off->channel = channel;
    off->data1 = note;
    off->data2 = velocity;
    off->kind = BEngineEvent::kNoteOff;
    off->instrumentIndex = record->instrumentIndex;
    off->targetGroup = -1;
    off->noteRecord = record;
    // Record and note-off now point at each other. Whichever node goes first has to clear the
    // other's pointer: ForgetNoteRecord does so for the record, ProcessBlockEntry and
    // ClearPendingEvents for the note-off.
    record->releasedLink = off;
}

// Makes one controller event for each instrument that hears the channel. The values are not
// applied yet: ApplyController does that at the event's own time.
void BEventStage::QueueControllerEvent(int32_t kind, int32_t channel, int32_t data1, int32_t data2, int32_t time,
                                       int32_t instrumentIndex)
{
    ForEachListener(channel, instrumentIndex, [&](BProgram* program, int32_t eventChannel) {
        // A key outside the instrument's range is no concern of this one, but true is returned so
        // that the remaining slots are still asked.
        if (kind == BEngineEvent::kPolyPressure &&
            (data1 < ReadLive(program->lowKey) || data1 > ReadLive(program->highKey)))
            return true;
        BEngineEvent* event = controllers_.Add();
        if (event == nullptr)
            return false;
        event->id = midi_.NextEventId();
        event->kind = kind;
        event->data1 = data1;
        event->data2 = data2;
        event->channel = eventChannel;
        event->instrumentIndex = program->GetProgramIndex();
        // The same delay as for notes, so that a controller keeps its place among the instrument's
        // notes.
        event->time = DelayedTime(program, time);
        event->isNew = 1;
        return true;
    });
}

// Searches from the newest note back, and only among the addressable ones; null when there is
// none.
BEngineEvent* BEventStage::FindNoteEventById(int32_t id)
{
    for (BEngineEvent* record = noteRecords_.Tail(); record != nullptr; record = record->prev) {
        if (record->id == id && (record->flags & BEngineEvent::kFlagAddressable) != 0)
            return record;
    }
    return nullptr;
}

// Cuts the links that lead to the record. It has to run before the node is freed: the node is soon
// another note, and its old voices, key bucket or queued note-off would otherwise act on that one.
void BEventStage::ForgetNoteRecord(BEngineEvent* record)
{
    // Voices that outlive their note's record forget it; they have been
    // released already and nothing addresses them through the note any more.
    note_voices::Forget(*record);
    UnindexNoteRecord(noteRecords_.IndexOf(record));
    // The note-off stays queued without a record; ReleaseNote then does nothing with it.
    if (record->releasedLink != nullptr)
        record->releasedLink->noteRecord = nullptr;
}

// Drops waiting events: all of them for an index below 0, those of one rack slot with bySlot, else
// those of one instrument. By slot, 2 matches the program indexes 256 to 383.
void BEventStage::ClearPendingEvents(int32_t index, bool bySlot)
{
    recordsSettled_ = false;
    auto matches = [&](int32_t instrument) {
        if (index < 0)
            return true;
        // The multi's own events belong to no slot and go only with a full clear.
        if (instrument < 0 || instrument > kMultiIndexLimit)
            return false;
        return bySlot ? instrument / 128 == index : instrument == index;
    };
    // Note-offs go before the records, and each clears its record's link as it goes, so
    // ForgetNoteRecord below does not follow a pointer to a freed node.
    for (BEngineEvent* off = noteOffs_.Head(); off != nullptr;) {
        BEngineEvent* next = off->next;
        if (matches(off->instrumentIndex)) {
            if (off->noteRecord != nullptr && off->noteRecord->releasedLink == off)
                off->noteRecord->releasedLink = nullptr;
            noteOffs_.Free(off);
        }
        off = next;
    }
    for (BEngineEvent* record = noteRecords_.Head(); record != nullptr;) {
        BEngineEvent* next = record->next;
        if (matches(record->instrumentIndex)) {
            // A dropped note never gets its release: its key goes up here.
            MarkScriptKey(*record, false);
            ForgetNoteRecord(record);
            noteRecords_.Free(record);
        }
        record = next;
    }
    for (BEngineEvent* event = controllers_.Head(); event != nullptr;) {
        BEngineEvent* next = event->next;
        if (matches(event->instrumentIndex))
            controllers_.Free(event);
        event = next;
    }
    // A waiting callback still reads its update event: that one stays.
    for (BEngineEvent* event = uiUpdates_.Head(); event != nullptr;) {
        BEngineEvent* next = event->next;
        if (event->holdCount == 0 && matches(event->instrumentIndex))
            uiUpdates_.Free(event);
        event = next;
    }
    // Learned controllers reach a slot's assignments: one instrument's clear leaves them.
    if (index < 0 || bySlot)
        tickedControllers_.Drop(index);
    if (index < 0) {
        // Incoming events have not been matched to the listening slots yet, so a clear of one slot
        // leaves them in place.
        midi_.GetIncoming().Clear();
        std::fill(std::begin(lastNote_), std::end(lastNote_), -1);
        std::fill(std::begin(previousNote_), std::end(previousNote_), -1);
    }
}

// --- The stage.

bool BEventStage::EventListsChanged() const
{
    // Update events are left out: one added while entries run does not by itself cause another
    // pass.
    return noteRecords_.IsChanged() || noteOffs_.IsChanged() || controllers_.IsChanged();
}

// Ordered by time; among equal times after every entry whose key is not
// greater, so same-time events keep the order in which they were collected.
void BEventStage::InsertIntoBlockList(BEngineEvent* event, int32_t blockKind, int32_t orderKey)
{
    event->blockKind = blockKind;
    // extra[3] becomes the sort key from here on; whatever the event carried there is gone for the
    // code that handles it.
    event->extra[3] = orderKey;
    BEngineEvent* after = nullptr;
    // With entries at time 500 under keys -1 and 1, a new one at 500 with key 0 goes between them:
    // what came from outside runs first, then what the scripts made, in slot order.
    for (BEngineEvent* entry = blockHead_; entry != nullptr; entry = entry->blockNext) {
        if (entry->time < event->time || (entry->time == event->time && entry->extra[3] <= orderKey))
            after = entry;
        else
            break;
    }
    event->blockPrev = after;
    event->blockNext = after != nullptr ? after->blockNext : blockHead_;
    if (event->blockNext != nullptr)
        event->blockNext->blockPrev = event;
    if (after != nullptr)
        after->blockNext = event;
    else
        blockHead_ = event;
}

// Returns a record to the pool once nothing needs it: it was started, sounds no longer, carries no
// release and no callback holds or awaits it. It is safe to call whenever one of these may have
// changed; otherwise the record simply stays.
void BEventStage::FreeNoteRecordIfDone(BEngineEvent* record)
{
    // The flags first: a held note's record answers from its first cache line.
    if ((record->flags & (BEngineEvent::kFlagSounding | BEngineEvent::kFlagReleasePending)) != 0 || !record->done ||
        record->holdCount > 0 || record->pendingCount > 0)
        return;
    ForgetNoteRecord(record);
    noteRecords_.Free(record);
}

// Runs one sub-block: values that waited, then passes that gather due events and handle them, then
// the ageing of waits and the clock. Held script controls are given back before it returns.
void BEventStage::RunEventStage(int32_t frames)
{
    ++changes_;
    const int32_t blockTime = frames * kScale;
    // Without a wait or a timed write the scripts have nothing to schedule.
    if (!scripts_.HasNothingScheduled())
        scripts_.ScheduleScriptWaits(frames);
    // Before the events, so that an old value that waited for its slot cannot overwrite one from
    // this sub-block.
    if (slotsWithPendingControllers_ != 0)
        DispatchPendingControllers();
    if (!tickedControllers_.IsEmpty())
        tickedControllers_.TakeDue(blockClock_, [this](const BTickedControllers::Entry& entry) {
            DispatchToAssignments(entry.slot, entry.channel, entry.controller, entry.value);
        });
    blockHead_ = nullptr;
    controllersProcessed_ = false;
    // With no event in any list and no wait to resume, the walk orders
    // nothing; the lists' changed flags are only read after it cleared them.
    const bool anyEvent = uiUpdates_.Head() != nullptr || noteRecords_.Head() != nullptr ||
                          noteOffs_.Head() != nullptr || controllers_.Head() != nullptr;
    // Waits are asked for here, after the controllers' callbacks, which may make some.
    const bool walk = scripts_.HasPendingWaits() || (anyEvent && !RecordsStaySettled(blockTime));
    // Only a stage of one pass that processed nothing finds the records settled.
    bool walkSettled = walk;
    bool processed = false;
    int32_t latestTime = 0;
    bool firstPass = true;
    // `walk` does not change inside; the loop ends by its break, once a pass leaves no entry and
    // no new event.
    while (walk) {
        // Cleared before gathering: a flag set later in the pass means a callback made an event
        // that has not been sorted in yet.
        noteRecords_.SetChanged(false);
        noteOffs_.SetChanged(false);
        controllers_.SetChanged(false);
        uiUpdates_.SetChanged(false);
        WalkLocks locks;

        // Update events were added at the end of the block before, ahead of
        // this block's MIDI: among equals they come first.
        for (BEngineEvent* event = uiUpdates_.Head(); event != nullptr;) {
            BEngineEvent* next = event->next;
            const bool multiWaits = event->instrumentIndex < 0 && !HoldScriptControls(kMultiScripts);
            if ((firstPass || event->isNew) && !multiWaits && !IsEventDeferred(OwnerIndex(*event), locks)) {
                event->isNew = 0;
                if (event->done) {
                    if (event->holdCount == 0)
                        uiUpdates_.Free(event);
                } else if (event->time >= blockTime) {
                    event->time = Aged(event->time, blockTime);
                } else {
                    // Takes -1 as its key, as an event from outside; entries with equal time and
                    // key keep the order in which they were inserted.
                    InsertIntoBlockList(event, BEngineEvent::kBlockUiUpdate, -1);
                }
            } else if (firstPass || event->isNew) {
                KeepWaitingEventDue(*event, OwnerIndex(*event), locks, blockTime);
            }
            event = next;
        }
        // Every held note's record, each far from the last in memory.
        int32_t lookAhead = noteRecords_.LookAheadFrom(kRecordLookAhead);
        // Within a pass an instrument's answer stays: most records share one.
        int32_t askedIndex = 0;
        bool askedDeferred = false;
        bool asked = false;
        auto deferred = [&](int32_t index) {
            if (!asked || index != askedIndex) {
                asked = true;
                askedIndex = index;
                askedDeferred = IsEventDeferred(index, locks);
            }
            return askedDeferred;
        };
        for (BEngineEvent* record = noteRecords_.Head(); record != nullptr;) {
            noteRecords_.ReadAhead(lookAhead);
            BEngineEvent* next = record->next;
            if ((firstPass || record->isNew) && !deferred(record->instrumentIndex)) {
                // From here the later passes of this stage skip the record, so it is neither aged
                // nor inserted a second time.
                record->isNew = 0;
                const bool releasePending = (record->flags & BEngineEvent::kFlagReleasePending) != 0;
                if (record->time >= blockTime) {
                    // The start is still to come. A release carried by the record ages along with
                    // it, which keeps the note's length.
                    record->time = Aged(record->time, blockTime);
                    if (releasePending)
                        record->releaseTime = Aged(record->releaseTime, blockTime);
                    walkSettled = false;
                } else if (!record->done) {
                    InsertIntoBlockList(record, BEngineEvent::kBlockNoteRecord, record->scriptSlot);
                    walkSettled = false;
                } else if (releasePending) {
                    QueueRecordRelease(record, blockTime);
                    walkSettled = false;
                } else if ((record->flags & BEngineEvent::kFlagSounding) != 0) {
                    // Sounding: no release to free it for, nothing to do.
                    latestTime = std::max(latestTime, record->time);
                } else {
                    // Started, silent and with no release to come: a hold may have kept it so far,
                    // so it is asked again whether it can go.
                    FreeNoteRecordIfDone(record);
                    walkSettled = false;
                }
            } else if (firstPass || record->isNew) {
                KeepWaitingEventDue(*record, record->instrumentIndex, locks, blockTime);
                walkSettled = false;
            }
            record = next;
        }
        for (BEngineEvent* off = noteOffs_.Head(); off != nullptr;) {
            BEngineEvent* next = off->next;
            if ((firstPass || off->isNew) && !IsEventDeferred(OwnerIndex(*off), locks)) {
                off->isNew = 0;
                if (off->time < blockTime)
                    InsertIntoBlockList(off, BEngineEvent::kBlockNoteOff,
                                        off->noteRecord != nullptr ? off->noteRecord->scriptSlot : -1);
                else
                    off->time = Aged(off->time, blockTime);
            } else if (firstPass || off->isNew) {
                KeepWaitingEventDue(*off, OwnerIndex(*off), locks, blockTime);
            }
            off = next;
        }
        for (BEngineEvent* event = controllers_.Head(); event != nullptr;) {
            BEngineEvent* next = event->next;
            if ((firstPass || event->isNew) && !IsEventDeferred(OwnerIndex(*event), locks)) {
                event->isNew = 0;
                if (event->time >= blockTime)
                    event->time = Aged(event->time, blockTime);
                else if (!event->done)
                    InsertIntoBlockList(event, BEngineEvent::kBlockController, event->scriptSlot);
                else if (event->holdCount == 0)
                    controllers_.Free(event);
            } else if (firstPass || event->isNew) {
                KeepWaitingEventDue(*event, OwnerIndex(*event), locks, blockTime);
            }
            event = next;
        }

        bool listsChanged = false;
        // A resumed callback may make events (and waits) for this sub-block.
        auto resumeWait = [&](int64_t limit) {
            if (!scripts_.ResumeNextScriptWait(limit))
                return false;
            processed = true;
            // The resumed callback may have started waits that end within this same sub-block.
            scripts_.ScheduleScriptWaits(frames);
            return true;
        };
        // One entry at a time, because a callback may add an event that belongs ahead of those
        // still listed.
        while (blockHead_ != nullptr) {
            BEngineEvent* entry = blockHead_;
            // Waits rank like events from outside: due no later than the
            // entry, they resume first.
            if (resumeWait(int64_t(entry->time) + 1)) {
                // The entries not handled yet stay in the block list, and the next pass sorts the
                // new events in among them.
                if (EventListsChanged()) {
                    listsChanged = true;
                    break;
                }
                // Another wait may be due before the same entry, so the question is put again.
                continue;
            }
            // Unlinked before it is handled: handling may free the node, or insert it again as its
            // own release.
            blockHead_ = entry->blockNext;
            if (blockHead_ != nullptr)
                blockHead_->blockPrev = nullptr;
            entry->blockNext = entry->blockPrev = nullptr;
            processed = true;
            ProcessBlockEntry(entry, blockTime);
            if (EventListsChanged()) {
                listsChanged = true;
                break;
            }
        }
        // With the entries done, the waits due before the block's end resume in turn, until one of
        // them makes an event that has to be gathered.
        while (blockHead_ == nullptr && !listsChanged && resumeWait(blockTime))
            listsChanged = EventListsChanged();
        if (blockHead_ == nullptr && !listsChanged && !EventListsChanged())
            break;
        firstPass = false;
        walkSettled = false;
    }
    if (walk) {
        // True when a single pass met nothing but started, sounding notes and ran nothing. As long
        // as that holds, the next stages can skip the walk over all held notes.
        recordsSettled_ = walkSettled && !processed && noteRecords_.Head() != nullptr;
        settledLatestTime_ = latestTime;
    }
    // Released before the ageing and the reports, which keeps the front end's wait short.
    ReleaseScriptControls();
    scripts_.AgeScriptWaits(frames);
    blockClock_ += frames;
    if (const int32_t selected = GetSelectedInstrument(); selected >= 0)
        ReportHeldNotes(Program(selected), selected, voices_.GetFirstActiveVoice());

    // The touched marks tell scripts what moved in this stage, so they go at its end. The flag
    // spares the fills in sub-blocks without such a controller.
    if (controllersProcessed_) {
        std::fill(std::begin(touchedControllers_), std::end(touchedControllers_), uint8_t(0));
        std::fill(std::begin(touchedPitchBend_), std::end(touchedPitchBend_), uint8_t(0));
        std::fill(std::begin(touchedPressure_), std::end(touchedPressure_), uint8_t(0));
    }
}

// Tells whether the last walk's finding still holds, so that this one can be skipped. The latest
// start must lie inside this block as well: a note started at 900 settles in a block of 1000, but
// in one of 800 the walk would treat 900 as still to come.
bool BEventStage::RecordsStaySettled(int32_t blockTime) const
{
    // No lock is read: a lock would hold a settled record back only to move
    // its past start to the sub-block's, and a started record's start is set
    // anew before anything reads it (its release, a resumed wait).
    return recordsSettled_ && settledLatestTime_ < blockTime && !noteRecords_.IsChanged() &&
           !noteOffs_.IsChanged() && !controllers_.IsChanged() && !uiUpdates_.IsChanged() &&
           uiUpdates_.Head() == nullptr && noteOffs_.Head() == nullptr && controllers_.Head() == nullptr;
}

// The short form of the stage for a sub-block with nothing to do. It handles no event and neither
// resumes nor ages waits, so it fits only when nothing is pending; the clock and the report of
// held notes go on.
void BEventStage::RunRestSubBlock(int32_t frames)
{
    ++subBlockCount_;
    blockHead_ = nullptr;
    controllersProcessed_ = false;
    // A block at rest mostly follows one that held and tried no script control.
    if (controlLocksHeld_ != 0 || controlLocksTried_ != 0 || multiControlsHeld_ || multiControlsTried_)
        ReleaseScriptControls();
    // Controllers waiting for their tick are measured against this clock, so it has to advance at
    // rest too.
    blockClock_ += frames;
    if (const int32_t selected = GetSelectedInstrument(); selected >= 0)
        ReportHeldNotes(Program(selected), selected, voices_.GetFirstActiveVoice());
}

void BEventStage::QueueRecordRelease(BEngineEvent* record, int32_t blockTime)
{
    // Released after this block: the time is aged and the record comes round again in the next
    // walk.
    if (record->releaseTime >= blockTime) {
        record->releaseTime = Aged(record->releaseTime, blockTime);
        return;
    }
    // The record's start is behind it: its time now orders its release.
    record->time = record->releaseTime;
    // The same node enters the block list again, now as a release. It must not be in the list at
    // this point; ProcessBlockEntry is reached with the entry already unlinked.
    InsertIntoBlockList(record, BEngineEvent::kBlockNoteRelease, record->scriptSlot);
}

// Plays the release that a record carried because no note-off node was free, by way of the same
// ReleaseNote as an ordinary one.
void BEventStage::ReleaseFromRecord(BEngineEvent& record)
{
    record.flags &= static_cast<uint8_t>(~BEngineEvent::kFlagReleasePending);
    // On the stack: the pool had no node for it.
    BEngineEvent off;
    off.kind = BEngineEvent::kNoteOff;
    off.time = record.releaseTime;
    off.channel = record.channel;
    off.data1 = record.data1;
    off.data2 = record.releaseVelocity;
    off.instrumentIndex = record.instrumentIndex;
    off.noteRecord = &record;
    ReleaseNote(off);
}

// Handles one entry already taken from the block list and then frees its node, unless a callback
// still holds it or a note goes on.
void BEventStage::ProcessBlockEntry(BEngineEvent* event, int32_t blockTime)
{
    switch (event->blockKind) {
    case BEngineEvent::kBlockNoteOff: {
        BEngineEvent* record = event->noteRecord;
        ReleaseNote(*event);
        // Sent as a note-on with velocity 0, which MIDI reads as a note-off.
        if (event->midiOut && record != nullptr)
            SendMidi(*event, 0x90 | (record->channel & 15), record->data1, 0, 0);
        // Compared first, since ReleaseNote may have cleared the link itself when a script kept
        // the note.
        if (record != nullptr && record->releasedLink == event)
            record->releasedLink = nullptr;
        noteOffs_.Free(event);
        if (record != nullptr && record->done)
            FreeNoteRecordIfDone(record);
        break;
    }
    case BEngineEvent::kBlockNoteRecord:
        StartNote(*event);
        if (event->midiOut)
            SendMidi(*event, 0x90 | (event->channel & 15), event->data1, event->data2, 0);
        // Set even when the note was ignored or its slot is muted, so that it is not started again
        // by a later walk.
        event->done = 1;
        event->delay = Aged(event->delay, blockTime);
        // A very short note can end in the block it started in; its release is then sorted in at
        // once.
        if ((event->flags & BEngineEvent::kFlagReleasePending) != 0)
            QueueRecordRelease(event, blockTime);
        else
            FreeNoteRecordIfDone(event);
        break;
    case BEngineEvent::kBlockNoteRelease:
        ReleaseFromRecord(*event);
        FreeNoteRecordIfDone(event);
        break;
    case BEngineEvent::kBlockController: {
        const int32_t kind = event->kind;
        if (kind == BEngineEvent::kControlChange || kind == BEngineEvent::kPitchBend ||
            kind == BEngineEvent::kChannelPressure)
            controllersProcessed_ = true;
        // 16383 is 127 * 128 + 127, the null parameter that MIDI uses to deselect. It reaches
        // neither scripts nor modulators.
        if (kind == BEngineEvent::kRpn && event->data1 == 16383) {
            // The null parameter: the channel's selection ends here.
            if (IsValidChannel(event->channel))
                midi_.GetChannel(event->channel).paramNumber = -1;
        } else {
            ApplyController(*event);
        }
        if (event->midiOut) {
            const int32_t channel = event->channel & 15;
            if (kind == BEngineEvent::kControlChange || kind == BEngineEvent::kChannelPressure ||
                kind == BEngineEvent::kPitchBend) {
                SendMidi(*event, kind | channel, event->data1, event->data2, 0);
            } else if (kind == BEngineEvent::kRpn || kind == BEngineEvent::kNrpn) {
                const bool nrpn = kind == BEngineEvent::kNrpn;
                const int32_t status = 0xB0 | channel;
                // A parameter goes out as four controllers: number high and low, then value high
                // and low. Parameter 300 is sent as 2 and 44. Each is placed one frame after the
                // last, which fixes their order.
                SendMidi(*event, status, nrpn ? 99 : 101, event->data1 >> 7, 0);
                SendMidi(*event, status, nrpn ? 98 : 100, event->data1 & 127, 1);
                SendMidi(*event, status, 6, event->data2 >> 7, 2);
                SendMidi(*event, status, 38, event->data2 & 127, 3);
            }
        }
        event->done = 1;
        if (event->holdCount == 0)
            controllers_.Free(event);
        break;
    }
    case BEngineEvent::kBlockUiUpdate:
        // Marked before it runs: an edit made by the callback itself then queues a new event
        // instead of being merged into this one.
        event->done = 1;
        DispatchUiUpdate(*event);
        if (event->holdCount == 0)
            uiUpdates_.Free(event);
        break;
    default:
        break;
    }
}

// --- Edit notifications.

bool BEventStage::QueueUiUpdate(int32_t channel, int32_t instrumentIndex, int32_t scriptSlot, int32_t id)
{
    const bool multi = instrumentIndex < 0 || instrumentIndex > kMultiIndexLimit;
    // A named script counts for the multi alone. A slot out of range means all of the multi's
    // scripts.
    if (multi && (scriptSlot < 0 || scriptSlot >= kScriptSlots))
        scriptSlot = -1;
    if (multi)
        instrumentIndex = -1;
    return QueueStateCallback(kCallbackUiUpdate, channel, instrumentIndex, scriptSlot, id);
}

// Queues a callback for one control of one script. False means that the list is full and the
// callback is lost unless the caller tries again; a missing script slot counts as done.
bool BEventStage::QueueControlCallback(int32_t instrumentIndex, int32_t scriptSlot, int32_t controlId,
                                       int32_t controlKind, int32_t id, int32_t mouseEventType, int32_t mouseOver)
{
    // No script there: nothing to run, nothing to wait for.
    if (scriptSlot < 0 || scriptSlot >= kScriptSlots)
        return true;
    BEngineEvent* event = uiUpdates_.Add();
    if (event == nullptr)
        return false;
    event->isNew = 1;
    event->time = 0;
    event->channel = SlotChannelOf(instrumentIndex);
    event->instrumentIndex = instrumentIndex < 0 || instrumentIndex > kMultiIndexLimit ? -1 : instrumentIndex;
    event->id = id;
    // Byte 1 names the control the callback belongs to.
    event->data1 = controlId;
    event->data2 = 0;
    event->controlKind = controlKind;
    event->mouseEventType = mouseEventType;
    event->mouseOver = mouseOver;
    // Marks the event as meant for one script. QueueStateCallback leaves such events out of its
    // merging, so two moves of a control give two callbacks.
    event->extra[kUiUpdateControlEvent] = 1;
    event->extra[kUiUpdateNamedScript] = scriptSlot;
    return true;
}

bool BEventStage::QueueListenerCallback(int32_t instrumentIndex, int32_t scriptSlot, int32_t signal, int32_t time,
                                        int32_t id)
{
    if (scriptSlot < 0 || scriptSlot >= kScriptSlots)
        return true;
    BEngineEvent* event = uiUpdates_.Add();
    if (event == nullptr)
        return false;
    event->isNew = 1;
    // Unlike the other update events this one may lie ahead, and it ages until it is due; a time
    // in the past becomes 0.
    event->time = std::max(time, 0);
    event->channel = SlotChannelOf(instrumentIndex);
    event->instrumentIndex = instrumentIndex < 0 || instrumentIndex > kMultiIndexLimit ? -1 : instrumentIndex;
    event->id = id;
    // What $OV_SIGNAL_TYPE reads.
    event->kind = signal;
    event->data1 = kCallbackListener;
    event->data2 = 0;
    event->extra[kUiUpdateControlEvent] = kUiUpdateListenerMark;
    event->extra[kUiUpdateNamedScript] = scriptSlot;
    return true;
}

bool BEventStage::QueuePgsChanged(int32_t instrumentIndex, int32_t id)
{
    // The multi has no such callback, so an index outside the instruments is refused.
    if (instrumentIndex < 0 || instrumentIndex > kMultiIndexLimit)
        return false;
    return QueueStateCallback(kCallbackPgsChanged, SlotChannelOf(instrumentIndex), instrumentIndex, -1, id);
}

// Queues a callback that tells of a changed state, at most once per target: the same callback,
// instrument and named script that still waits answers for the new request too. False only when
// the list is full.
bool BEventStage::QueueStateCallback(int32_t callback, int32_t channel, int32_t instrumentIndex, int32_t scriptSlot,
                                     int32_t id)
{
    // The scripts read the instrument's state when they run, so a second
    // event for the same target before the first ran would tell nothing new.
    for (const BEngineEvent* e = uiUpdates_.Head(); e != nullptr; e = e->next)
        if (!e->done && e->extra[kUiUpdateControlEvent] == 0 && e->data1 == callback &&
            e->instrumentIndex == instrumentIndex &&
            e->extra[kUiUpdateNamedScript] == scriptSlot)
            return true;
    BEngineEvent* event = uiUpdates_.Add();
    if (event == nullptr)
        return false;
    event->isNew = 1;
    event->time = 0;
    event->channel = IsValidChannel(channel) ? channel : 0;
    event->instrumentIndex = instrumentIndex;
    event->id = id;
    // The callback the event runs.
    event->data1 = callback;
    event->data2 = 0;
    // The named multi script; scriptSlot stays -1, as for every event from
    // outside: no script counts as its origin.
    event->extra[kUiUpdateNamedScript] = scriptSlot;
    event->extra[kUiUpdateControlEvent] = 0;
    return true;
}

// Runs an update event's callback: in one script for controls and listeners, in the named or all
// scripts of the multi, or in all scripts of an instrument.
void BEventStage::DispatchUiUpdate(BEngineEvent& event)
{
    BProgram* program = nullptr;
    int32_t first = 0;
    int32_t last = kScriptSlots - 1;
    if (event.instrumentIndex >= 0) {
        program = Program(event.instrumentIndex);
        // Cleared since the edit: nobody left to tell.
        if (program == nullptr)
            return;
    } else if (event.extra[kUiUpdateNamedScript] >= 0) {
        first = last = event.extra[kUiUpdateNamedScript];
    }
    if (event.extra[kUiUpdateControlEvent] != 0) {
        const int32_t slot = event.extra[kUiUpdateNamedScript];
        // RunScripts stops as soon as it finds the event ignored, so the mark is cleared before
        // the call.
        event.ignoredAt = -1;
        const bool listener = event.extra[kUiUpdateControlEvent] == kUiUpdateListenerMark;
        RunScripts(program, slot, slot, listener ? kCallbackListener : kCallbackUiControl, event);
        return;
    }
    // Every script hears of the edit: one that ignores the event does not
    // hide it from the next.
    for (int32_t slot = first; slot <= last; ++slot) {
        event.ignoredAt = -1;
        RunScripts(program, slot, slot, event.data1, event);
    }
}

// --- Notes.

void BEventStage::CaptureForMappingEditor(BProgram& program, int32_t note, int32_t velocity)
{
    // Records the first two notes played while the mapping editor listens for a range. Later notes
    // are dropped for as long as the count stays at two.
    BProgram::MappingMidiListen& listen = program.mappingMidiListen;
    if (listen.mode.load(std::memory_order_relaxed) != BProgram::MappingMidiListen::kCaptureRange)
        return;
    uint8_t count = listen.count.load(std::memory_order_acquire);
    if (count >= 2)
        return;
    // The key and velocity are stored before the count is raised: a reader that sees the new count
    // sees its values as well.
    listen.keys[count].store(uint8_t(note), std::memory_order_relaxed);
    listen.velocities[count].store(uint8_t(std::clamp(velocity, 1, 127)), std::memory_order_relaxed);
    // If the editor resets the count in between, the exchange fails and this note is dropped
    // instead of bringing the old count back.
    listen.count.compare_exchange_strong(count, uint8_t(count + 1), std::memory_order_acq_rel);
}

// Plays a due note: key display and play state first, then the instrument's scripts, then a voice
// for each zone that passes the tests. Any early return leaves the record without voices, and
// ProcessBlockEntry marks it done all the same.
void BEventStage::StartNote(BEngineEvent& record)
{
    const int32_t index = record.instrumentIndex;
    if (record.ignoredAt >= 0 || index < 0 || index > kMultiIndexLimit)
        return;
    const int32_t slot = index / 128;
    BBank* rack = rack_.get();
    BProgram* program = Program(index);
    if (rack == nullptr || program == nullptr || rack->slotFlags[slot][BBank::kSlotEffectiveMute] != 0)
        return;

    const int32_t note = record.data1;
    if (ShowsOnKeyboard(index, note))
        keyDisplayVelocity_[note].store(static_cast<uint8_t>(std::clamp(record.data2, 0, 127)),
                                        std::memory_order_relaxed);
    previousNote_[slot] = lastNote_[slot] >= 0 ? lastNote_[slot] : note;
    lastNote_[slot] = note;
    if (note >= 0 && note < 128)
        CaptureForMappingEditor(*program, note, record.data2);
    if (!IsSlotLocked(slot)) {
        // A slot still loading its samples keeps showing that, even while it is being played.
        if (slotPlayState_[slot].load(std::memory_order_relaxed) != kPlayStateLoading)
            slotPlayState_[slot].store(kPlayStatePlayed, std::memory_order_relaxed);
        playedFlag_.store(true, std::memory_order_relaxed);
        // A note from outside starts with no group masked; one a script played keeps the mask it
        // came with.
        if (record.scriptSlot < 0 && record.groupMask != nullptr)
            std::fill(record.groupMask, record.groupMask + BEngineEvent::kGroupMaskWords, uint64_t(0));
        // Set before the callbacks, so that notes they play find this one as a sounding parent.
        record.flags |= BEngineEvent::kFlagSounding;
        if (note >= 0 && note < 128)
            render_.MarkKeyNoteOn(note, record.time / kScale);
    }
    // A note played with duration 0 leaves its key up in the later scripts.
    if ((record.scriptFlags & 1u) == 0)
        MarkScriptKey(record, true);
    RunScripts(program, record.scriptSlot + 1, kScriptSlots - 1, kCallbackNote, record);
    // No zone plays, but the record stays: its note-off still has to run the release callbacks of
    // the scripts up to the one that ignored it.
    if (record.ignoredAt >= 0)
        return;

    const int32_t velocity = record.data2;
    // The options dialog moves the range while notes arrive.
    if ((note >= 0 && (note < ReadLive(program->lowKey) || note > ReadLive(program->highKey))) ||
        (velocity >= 0 && (velocity < ReadLive(program->lowVelocity) || velocity > ReadLive(program->highVelocity))))
        return;

    // A note without key or velocity plays each zone once, whatever keys it
    // spans.
    const bool partial = note < 0 || velocity < 0;
    // The bits still tell of the last such note; without clearing them, its zones would stay
    // silent now.
    if (partial)
        std::fill(std::begin(startedZones_), std::end(startedZones_), uint64_t(0));
    const bool noteOffReceived = (record.flags & BEngineEvent::kFlagNoteOffReceived) != 0;
    auto showNoteEnded = [&] {
        record.flags &= static_cast<uint8_t>(~BEngineEvent::kFlagSounding);
        if (ShowsOnKeyboard(index, note))
            keyNoteOffShown_[note].store(1, std::memory_order_relaxed);
    };
    bool anyZone = false;
    auto tryZone = [&](int32_t z) {
        BZone* zone = program->GetZone(z);
        if (zone == nullptr)
            return;
        // The map editor may move these meanwhile: each is read once.
        const int32_t lowKey = ReadLive(zone->lowKey);
        const int32_t highKey = ReadLive(zone->highKey);
        const int32_t highVelocity = ReadLive(zone->highVelocity);
        if (note >= 0 && (note < lowKey || note > highKey))
            return;
        // Set as soon as the zone covers the key, even if a later test refuses it: the check at
        // the end asks whether there is any zone at the key at all.
        anyZone = true;
        if (record.IsGroupMasked(zone->groupIndex)) {
            if (noteOffReceived)
                showNoteEnded();
            return;
        }
        if (velocity >= 0 && (velocity < ReadLive(zone->lowVelocity) || velocity > highVelocity))
            return;
        BGroup* group = program->GetGroup(zone->groupIndex);
        // A soloed group plays even when muted.
        if (group == nullptr || (group->muted != 0 && group->soloed == 0))
            return;
        // In group solo the soloed groups play, and the active group with them.
        if (ReadLive(program->groupSolo) != 0 && group->soloed == 0 && program->activeGroupIdx != zone->groupIndex)
            return;
        if (ReadLive(program->playSelectedZonesOnly) != 0 && ReadLive(zone->selected) == 0)
            return;
        // A note sent to one group plays there whatever the channel; otherwise the channel
        // decides.
        if (record.targetGroup >= 0) {
            if (zone->groupIndex != record.targetGroup)
                return;
        } else {
            if (!GroupHearsChannel(*group, slot, record.channel))
                return;
        }

        int32_t partnerNote = -1;
        int32_t partnerVelocity = -1;
        if (partial) {
            if (!StartZoneOnce(z))
                return;
            // A note played with its key missing, from a parent on key 60, gets 60 as partnerNote.
            // Only the missing part is taken over; without a sounding parent both stay -1.
            BEngineEvent* partner = FindPartnerRecord(record);
            if (partner != &record) {
                partnerNote = note < 0 ? partner->data1 : -1;
                partnerVelocity = velocity < 0 ? partner->data2 : -1;
            }
        }
        // What the zone plays for a missing key or velocity; restored below.
        if (note < 0) {
            // The root key plays the sample at its own pitch, if the zone covers it. A zone from
            // 48 to 59 with root 60 does not, so it plays 48.
            const int32_t rootKey = ReadLive(zone->rootKey);
            record.data1 = rootKey >= lowKey && rootKey <= highKey ? rootKey : lowKey;
        }
        if (velocity < 0)
            record.data2 = highVelocity;
        const BSample* sample = zone->GetSample();
        // The load is asked for and the voice is started all the same; ReleaseNote ends a voice at
        // once while its sample is not there.
        if (sample != nullptr && !sample->IsDataResident()) {
            slotPlayState_[slot].store(kPlayStateLoading, std::memory_order_relaxed);
            RequestSlotSampleLoad(slot);
        }
        if (StartVoice(*program, *zone, record, partnerNote, partnerVelocity))
            ++record.voiceCount;
        record.data1 = note;
        record.data2 = velocity;
    };
    ForEachZoneAtKey(*program, note, tryZone);
    if (!anyZone && noteOffReceived)
        showNoteEnded();
}

bool BEventStage::StartVoice(BProgram& program, BZone& zone, BEngineEvent& record, int32_t partnerNote,
                             int32_t partnerVelocity)
{
    return starter_.StartVoice(program, zone, record, partnerNote, partnerVelocity);
}

// Ends a note: following notes first, then the display, the release callbacks and, unless a script
// kept the note, its voices. `off` may be a queued node or a local made by ReleaseFromRecord, so
// no pointer to it may be kept.
void BEventStage::ReleaseNote(BEngineEvent& off)
{
    BEngineEvent* record = off.noteRecord;
    if (record == nullptr)
        return;
    // Notes played to follow this one end with it first, whatever its own
    // scripts do: a script that ignored the note and played another in its
    // place still ends that one with the key.
    scripts_.ReleaseFollowingNotes(*record, off.time);
    const int32_t index = record->instrumentIndex;
    if (ShowsOnKeyboard(index, record->data1)) {
        keyNoteOffShown_[record->data1].store(1, std::memory_order_relaxed);
        if (record->fromKeyboard != 0 && record->scriptSlot < 0)
            keyKeyboardNoteOffShown_[record->data1].store(1, std::memory_order_relaxed);
    }
    if (index >= 0 && index <= kMultiIndexLimit && IsSlotLocked(index / 128))
        return;

    record->flags &= static_cast<uint8_t>(~BEngineEvent::kFlagSounding);
    record->flags |= BEngineEvent::kFlagNoteOffReceived;
    // The record's time now stands for its release, which is what the release callbacks start
    // from.
    record->time = std::max(off.time, 0);
    MarkScriptKey(*record, false);
    if (!off.bypassScripts) {
        // A note made in a release callback is released from the script after
        // the one that made it; the chain ends with the script that ignored
        // the note-on.
        const bool keep = (record->flags & BEngineEvent::kFlagKeepScriptPosition) != 0 ||
                          (record->scriptFlags & kScriptFlagCreatedInRelease) != 0;
        // Kept aside because RunScripts ends at once on an event marked as ignored. If script 2
        // ignored the note-on, the release runs through script 2 and not beyond, since the later
        // ones never saw the note.
        const int32_t noteOnIgnoredAt = record->ignoredAt;
        record->ignoredAt = -1;
        RunScripts(Program(index), keep ? record->scriptSlot + 1 : record->scriptSlot,
                   noteOnIgnoredAt >= 0 ? noteOnIgnoredAt : kScriptSlots - 1, kCallbackRelease, *record);
        // No script ignored the release, but one had ignored the note: the mark goes back, and
        // there are no voices to end.
        if (record->ignoredAt < 0 && noteOnIgnoredAt >= 0) {
            record->ignoredAt = noteOnIgnoredAt;
            return;
        }
        if (record->ignoredAt >= 0) {
            // A release callback kept the note: its voices sound on, and the
            // record stays for a later note_off to find (a held pedal's).
            if (record->voiceCount > 0) {
                // ReleaseByNoteOff passes over a record that has its release, so the link goes to
                // let another note-off in.
                record->releasedLink = nullptr;
                record->flags |= BEngineEvent::kFlagSounding;
            }
            return;
        }
    }

    const int32_t frame = off.time / kScale;
    note_voices::ForEach(*record, [&](BVoice& voice) {
        // The chain leads to voices, the id proves whose they are: a voice that now carries
        // another note's id is left alone.
        if (voice.isPreview || voice.noteId != record->id)
            return;
        if (voice.instrumentIndex.load(std::memory_order_relaxed) != index)
            return;
        if (off.targetGroup >= 0 && voice.groupIndex != off.targetGroup)
            return;
        // The release keeps the voice's alignment to the instrument's groups.
        const int32_t at = frame + voice.alignmentDelay;
        if (voice.startDelay > at)
            return;
        // A note-off at frame 20 and an alignment delay of 12 set the countdown to 32, so the
        // voice sounds as long as it would have without the delay.
        voice.releaseCountdown = at;
        voice.releaseVelocity = off.data2;
        // The block render releases the voice when it reaches the frame; a
        // voice whose sample is not ready ends now.
        if (voice.sample != nullptr && voice.sample->IsDataResident())
            voice.delayedRelease = true;
        else
            voiceRender_.ReleaseVoice(&voice);
    });
}

// --- Controllers.

void BEventStage::DispatchToAssignments(int32_t slot, int32_t channel, int32_t controller, int32_t value)
{
    // Sends a controller value to what is assigned to it in the slot, or keeps it for
    // DispatchPendingControllers when the slot cannot take it now. Only the newest value per
    // channel and controller is kept.
    BBank* rack = rack_.get();
    BProgramContainer* container = rack != nullptr ? rack->GetSlot(slot) : nullptr;
    if (container == nullptr || controller < 0 || controller > 127 || channel < 0 ||
        channel >= BMidiEventQueue::kChannels)
        return;
    PendingControllers& pending = pendingControllers_[static_cast<size_t>(slot)];
    const uint64_t bit = uint64_t(1) << (controller & 63);
    // The factor is 1/127, which maps 0 to 127 onto 0 to 1; 64 gives about 0.504.
    if (!container->DispatchController(slot, channel, controller, static_cast<float>(value) * 0.007874016f)) {
        // The slot's lists are being rebuilt: the latest value waits for the
        // next block that gets the slot.
        pending.values[channel][controller] = static_cast<uint8_t>(value);
        // Controller 74 is bit 10 of word 1. The slot's own bit, set next, spares the other slots
        // the search.
        pending.waiting[channel][controller >> 6] |= bit;
        slotsWithPendingControllers_ |= uint64_t(1) << slot;
        ++changes_;
        return;
    }
    // A value that waited is older than this one.
    pending.waiting[channel][controller >> 6] &= ~bit;
}

// Delays the value to the first tick at or after the event's frame, counted on blockClock_,
// instead of applying it in the middle of one.
void BEventStage::DispatchOnTick(const BEngineEvent& event, int32_t slot, int32_t channel)
{
    const int64_t tick = BHostBufferCuts::TickAtOrAfter(blockClock_ + std::max(event.time, 0) / kScale);
    const BTickedControllers::Entry entry{tick, static_cast<int16_t>(slot), static_cast<int16_t>(channel),
                                          static_cast<int16_t>(event.data1), static_cast<int16_t>(event.data2)};
    // Without room the value goes on at once rather than never.
    ++changes_;
    // A tick no later than this block's start has nothing left to wait for.
    if (tick <= blockClock_ || !tickedControllers_.Add(entry))
        DispatchToAssignments(slot, channel, event.data1, event.data2);
}

// Delivers the values that found their slot busy. A slot that is still locked keeps its bit and
// its values, and is tried again in the next stage.
void BEventStage::DispatchPendingControllers()
{
    BBank* rack = rack_.get();
    for (uint64_t slots = slotsWithPendingControllers_; slots != 0; slots &= slots - 1) {
        const int32_t slot = std::countr_zero(slots);
        BProgramContainer* container = rack != nullptr ? rack->GetSlot(slot) : nullptr;
        if (container == nullptr || IsSlotLocked(slot))
            continue;
        // Held across the walk so that every waiting value finds the slot free.
        std::unique_lock<std::recursive_mutex> lock(container->GetLock(), std::try_to_lock);
        if (!lock.owns_lock())
            continue;
        PendingControllers& pending = pendingControllers_[static_cast<size_t>(slot)];
        for (int32_t channel = 0; channel < BMidiEventQueue::kChannels; ++channel) {
            for (int32_t word = 0; word < 2; ++word) {
                for (uint64_t bits = pending.waiting[channel][word]; bits != 0; bits &= bits - 1) {
                    // The reverse of the storing: word 1, bit 10 is controller 74.
                    const int32_t controller = word * 64 + std::countr_zero(bits);
                    container->DispatchController(slot, channel, controller,
                                                  static_cast<float>(pending.values[channel][controller]) *
                                                      0.007874016f);
                }
                pending.waiting[channel][word] = 0;
            }
        }
        // Only now, with all channels delivered, is the slot finished.
        slotsWithPendingControllers_ &= ~(uint64_t(1) << slot);
    }
}

// Stores the new value first, then runs the scripts and last moves the modulators: a script that
// reads the controller in its callback already finds the new value. A muted or locked slot takes
// none of these steps.
void BEventStage::ApplyController(BEngineEvent& event)
{
    const int32_t index = event.instrumentIndex;
    if (index < 0 || index > kMultiIndexLimit)
        return;
    const int32_t slot = index / 128;
    BBank* rack = rack_.get();
    if (rack == nullptr || rack->slotFlags[slot][BBank::kSlotEffectiveMute] != 0 || IsSlotLocked(slot))
        return;
    if (slotPlayState_[slot].load(std::memory_order_relaxed) != kPlayStateLoading)
        slotPlayState_[slot].store(kPlayStatePlayed, std::memory_order_relaxed);
    const int32_t channel = IsValidChannel(event.channel) ? event.channel : 0;
    switch (event.kind) {
    case BEngineEvent::kControlChange:
        if (event.data1 >= 0 && event.data1 < 128) {
            appliedControllers_[channel][event.data1] = static_cast<uint8_t>(event.data2);
            // One bit per controller and channel: channel 1, controller 74 is number 202, so bit 2
            // of byte 25.
            touchedControllers_[(channel * 128 + event.data1) >> 3] |= static_cast<uint8_t>(1u << (event.data1 & 7));
            DispatchOnTick(event, slot, channel);
            // For MIDI learn: only controllers that came from outside.
            if (event.scriptSlot < 0)
                changeFlags_->SetControllerReceived(event.data1);
        }
        break;
    case BEngineEvent::kChannelPressure:
        appliedPressure_[channel] = static_cast<int16_t>(event.data1);
        touchedPressure_[channel] = 1;
        break;
    case BEngineEvent::kPitchBend:
        // Two 7-bit halves make 0 to 16383, moved so that the centre is 0: data2 64 with data1 0
        // gives 0, and the range runs from -8192 to 8191.
        appliedPitchBend_[channel] = static_cast<int16_t>(event.data2 * 128 + event.data1 - 8192);
        touchedPitchBend_[channel] = 1;
        break;
    case BEngineEvent::kPolyPressure:
        if (event.data1 >= 0 && event.data1 < 128)
            appliedPolyPressure_[channel][event.data1] = static_cast<uint8_t>(event.data2 & 0x7F);
        break;
    default:
        break;
    }
    const int32_t callback = event.kind == BEngineEvent::kRpn            ? kCallbackRpn
                             : event.kind == BEngineEvent::kNrpn         ? kCallbackNrpn
                             : event.kind == BEngineEvent::kPolyPressure ? kCallbackPolyPressure
                                                                         : kCallbackController;
    BProgram* program = Program(index);
    RunScripts(program, event.scriptSlot + 1, kScriptSlots - 1, callback, event);
    if (program == nullptr)
        return;
    if (event.kind == BEngineEvent::kPolyPressure)
        ApplyPolyAftertouch(*program, event);
    else
        ApplyControllerToModulators(*program, event);
}

namespace {

// The group's own external sources of the kind (controllers: of the number)
// take the value at once; true when it has any.
bool SetGroupExternalSources(BGroup& group, int32_t kind, int32_t number, float value)
{
    bool any = false;
    for (int32_t slot = BGroup::kInternalModulators; slot < BGroup::kModulatorSlots; ++slot) {
        BModuleSlot* instance = group.GetModulatorInstance(slot);
        // A modulator slot may be empty or hold another kind of object; the cast gives null for
        // the latter.
        auto* source = instance != nullptr ? dynamic_cast<BExtMod*>(instance->object) : nullptr;
        if (source == nullptr || source->sourceKind != kind ||
            (kind == BParExternalMod::kController && source->controllerNumber != number))
            continue;
        // Current and pending are set alike, so that an older pending value cannot replace this
        // one afterwards.
        source->current = source->pending = value;
        source->countdown = -1;
        any = true;
    }
    return any;
}

} // namespace

// Passes a key's pressure to the groups that have a zone at that key. The group's sources are set
// for voices to come, then the voices already sounding.
void BEventStage::ApplyPolyAftertouch(BProgram& program, const BEngineEvent& event)
{
    const int32_t key = event.data1;
    if (key < 0 || key >= BKeyZoneTable::kKeys)
        return;
    const float value = static_cast<float>(event.data2) / 127.0f;
    const int32_t slot = program.GetProgramIndex() / 128;
    // Several zones of a group may hold the key: each group once.
    uint64_t applied[BProgram::kMaxGroups / 64] = {};
    auto applyZone = [&](int32_t z) {
        const BZone* zone = program.GetZone(z);
        if (zone == nullptr || key < ReadLive(zone->lowKey) || key > ReadLive(zone->highKey))
            return;
        const int32_t g = zone->groupIndex;
        BGroup* group = program.GetGroup(g);
        if (group == nullptr || g >= BProgram::kMaxGroups || ((applied[g >> 6] >> (g & 63)) & 1u) != 0)
            return;
        // Marked before the channel test, so that a group that refuses the event is not asked
        // again for its other zones.
        applied[g >> 6] |= uint64_t(1) << (g & 63);
        if (event.targetGroup >= 0 ? g != event.targetGroup : !GroupHearsChannel(*group, slot, event.channel))
            return;
        SetGroupExternalSources(*group, BParExternalMod::kPolyAftertouch, key, value);
        SetVoicesExternalModValue(voices_.GetFirstActiveVoice(), *group, event, BParExternalMod::kPolyAftertouch, value, key);
    };
    ForEachZoneAtKey(program, key, applyZone);
}

// Brings a controller, pressure or bend to the groups whose modulators use it, scaled to 0 to 1,
// or -1 to just under 1 for the bend. Other kinds have no modulator source here and return.
void BEventStage::ApplyControllerToModulators(BProgram& program, const BEngineEvent& event)
{
    int32_t sourceKind = BParExternalMod::kNoSource;
    float value = 0.0f;
    switch (event.kind) {
    case BEngineEvent::kControlChange:
        sourceKind = BParExternalMod::kController;
        value = static_cast<float>(event.data2) / 127.0f;
        break;
    case BEngineEvent::kChannelPressure:
        sourceKind = BParExternalMod::kChannelAftertouch;
        value = static_cast<float>(event.data1) / 127.0f;
        break;
    case BEngineEvent::kPitchBend:
        sourceKind = BParExternalMod::kPitchBend;
        // The centre, 8192, gives 0; the highest value, 16383, gives 8191 / 8192.
        value = static_cast<float>(((event.data2 << 7) | event.data1) - 8192) / 8192.0f;
        break;
    default:
        return;
    }
    const int32_t slot = program.GetProgramIndex() / 128;
    // Only the groups whose modulators listen to this source, in group order.
    int32_t previous = -1;
    for (const BModulationRouting::Route& route : program.GetModulationRouting().Listeners(sourceKind, event.data1)) {
        const int32_t g = route.group;
        // A group with several routes to this source has them side by side in the list, so
        // comparing with the last group is enough to serve it once.
        if (g == previous)
            continue;
        previous = g;
        BGroup* group = program.GetGroup(g);
        if (group == nullptr)
            continue;
        if (event.targetGroup >= 0 ? g != event.targetGroup : !GroupHearsChannel(*group, slot, event.channel))
            continue;
        // Voices copy their sources from the group's: a group without one has none either.
        if (SetGroupExternalSources(*group, sourceKind, event.data1, value))
            SetVoicesExternalModValue(voices_.GetFirstActiveVoice(), *group, event, sourceKind, value);
    }
}

// Keeps waiting events at the same moment when the sample rate changes: going to twice the rate,
// an event 100 frames away has to be 200 away.
void BEventStage::FollowRate(double factor)
{
    // Written as a negation so that a factor that is not a number is turned away too, along with
    // zero and negative ones.
    if (!(factor > 0.0) || factor == 1.0)
        return;
    for (BEngineEvent* record = noteRecords_.Head(); record != nullptr; record = record->next) {
        // A started note's time is where it began, long past.
        if (record->done == 0)
            record->time = Rescaled(record->time, factor);
        // Tested apart from the start: a note that has begun may still have its release ahead.
        if ((record->flags & BEngineEvent::kFlagReleasePending) != 0)
            record->releaseTime = Rescaled(record->releaseTime, factor);
    }
    // No test for done is needed here: a handled note-off is freed at once, so those in the list
    // are still to come.
    for (BEngineEvent* off = noteOffs_.Head(); off != nullptr; off = off->next)
        off->time = Rescaled(off->time, factor);
    for (BEngineEvent* event = controllers_.Head(); event != nullptr; event = event->next)
        if (event->done == 0)
            event->time = Rescaled(event->time, factor);
}

// The engine side of the scripts' event built-ins: note events found by id,
// by marks or all of an instrument (MIDI events for the multi's scripts),
// changed in place together with the voices they play. Audio thread: the
// lists and voices are only walked and changed, nothing allocates or locks.

#include "engine/scripting/BScriptBridge.h"

#include "engine/processing/BEngineRenderState.h"
#include "engine/render/BVoiceRenderer.h"
#include "engine/renderdata/BSamplerVoice.h"
#include "engine/renderdata/NoteVoiceChain.h"
#include "engine/sync/BAudioTaskQueue.h"
#include "engine/sync/LiveValue.h"
#include "engine/modulation/BExtMod.h"
#include "engine/parblocks/BParExternalMod.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BOutputConfiguration.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSample.h"
#include "engine/patch/BZone.h"
#include "engine/processing/BEventStage.h"
#include "engine/processing/BMidiMessageEvent.h"
#include "engine/renderdata/BVoice.h"
#include "script/BScriptParser.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sev {

// Creates, finds and changes the events that scripts name by id, by mark bits or as a whole
// instrument. ForEachAddressed picks them, from the note records for a slot of 0 or more and from
// the incoming MIDI events for a negative slot, and applies a small lambda to each. Where a change
// has to reach notes already sounding, ForEachVoiceOf carries it to the voices playing that
// record, and voices yet to start take it from the record. Releases go through QueueNoteRelease,
// which ties a note-off item to its record so that a note is released once.
constexpr int32_t kAllEvents = -1;
constexpr int32_t kSlots = 64;
// Inclusive: SlotOf and InstrumentExists both accept this index itself.
constexpr int32_t kMaxIndex = BEventStage::kMultiIndexLimit;
// One bit per group; a group index at or above this lies outside the mask.
constexpr int32_t kGroupBits = BEngineEvent::kGroupMaskWords * 64;
// Factors stay finite and above 0, so that a later change can always be
// divided out of a running voice again.
constexpr double kMaxFactor = 65536.0;
// Still a normal float, so narrowing it does not give 0. It also keeps the logarithms in
// GetEventPar finite.
constexpr double kMinFactor = 1e-30;

// A selector is a negative number whose lower 31 bits are marks. All bits set is -1, which is
// reserved for "all events" and so is not a selector.
bool IsSelector(int32_t event)
{
    return event < 0 && event != kAllEvents;
}

// Each slot spans 128 instrument indexes, so index 300 lies in slot 2. An index out of range gives
// -1, which matches no slot.
int32_t SlotOf(const BEngineEvent& event)
{
    const int32_t index = event.instrumentIndex;
    return index >= 0 && index <= kMaxIndex ? index / 128 : -1;
}

bool Addressed(const BEngineEvent& event, int32_t address)
{
    if (address == kAllEvents)
        return true;
    // One shared mark is enough: selector 0x80000006 finds a record whose marks are 0x4. The sign
    // bit is stripped, as it only tells a selector from an id.
    if (IsSelector(address))
        return (event.marks & (static_cast<uint32_t>(address) & 0x7FFFFFFFu)) != 0;
    return event.id == address;
}

// Turns an exponent into a factor within the limits: 1 gives 2, -1 gives 0.5, and 16 already
// reaches kMaxFactor. An exponent so large that exp2 overflows to infinity also ends at
// kMaxFactor.
double Factor(double exponent)
{
    const double f = std::exp2(exponent);
    return std::isfinite(f) ? std::clamp(f, kMinFactor, kMaxFactor) : (exponent > 0 ? kMaxFactor : kMinFactor);
}

// The pointer alone does not prove the match: were the record's storage to hold another note, the
// address would still agree but the id would not.
bool IsPlayedBy(const BVoice& voice, const BEngineEvent& record)
{
    return !voice.isPreview && voice.noteRecord == &record && voice.noteId == record.id;
}

// A voice fading out without stopAfterFade is not stopping; it plays on and can still take a new
// fade.
bool IsStopping(const BVoice& voice)
{
    return voice.state == BVoice::kStopped || (voice.state == BVoice::kFadingOut && voice.stopAfterFade);
}


// Calls f(record) for every addressed note record of the slot (by id: the
// first only), or for the incoming MIDI events when slot is -1.
template <class F>
void ForEachAddressed(BEventStage& stage, int32_t address, int32_t slot, F&& f)
{
    BEventList& list = slot < 0 ? stage.GetMidiQueue().GetIncoming() : stage.GetNoteRecords();
    // MIDI events are addressed by id or all, never by marks.
    if (slot < 0 && IsSelector(address))
        return;
    // The lookup by id saves the walk, but it counts only when it reports itself certain. A
    // certain null ends the search; an uncertain answer falls through to the list.
    if (slot >= 0 && address > 0) {
        bool certain = false;
        if (BEngineEvent* record = stage.FindNoteRecordById(address, certain); certain) {
            // An id that belongs to another slot's note is left alone.
            if (record != nullptr && SlotOf(*record) == slot)
                f(*record);
            return;
        }
    }
    // The next pointer is read after f has run, so f must not unlink the event it is given.
    for (BEngineEvent* event = list.Head(); event != nullptr; event = event->next) {
        // The slot is compared for note records only; incoming MIDI events are matched by address
        // alone.
        if ((slot >= 0 && SlotOf(*event) != slot) || !Addressed(*event, address))
            continue;
        f(*event);
        if (address > 0)
            return;
    }
}

// Walks the record's voice chain and passes on just the voices IsPlayedBy confirms, so previews
// are left out.
template <class F>
void ForEachVoiceOf(const BEngineEvent& record, F&& f)
{
    if (record.voiceCount <= 0)
        return;
    note_voices::ForEach(record, [&](BVoice& voice) {
        if (IsPlayedBy(voice, record))
            f(voice);
    });
}

// Takes a single id; zero, selectors and "all" give null. The pointer leads into the stage's own
// list, so it is for use at once, not for keeping.
BEngineEvent* FindEvent(BEventStage& stage, int32_t slot, int32_t id)
{
    if (id <= 0)
        return nullptr;
    BEngineEvent* found = nullptr;
    ForEachAddressed(stage, id, slot, [&](BEngineEvent& event) { found = &event; });
    return found;
}

// A release item for the record at `time` (once); without a free item the
// record releases itself.
void QueueNoteRelease(BEventStage& stage, BEngineEvent& record, int32_t time, bool bypassScripts)
{
    // Either sign of an earlier release ends the call, so the first release time stands.
    if (record.releasedLink != nullptr || (record.flags & BEngineEvent::kFlagReleasePending) != 0)
        return;
    time = std::max(time, 0);
    BEngineEvent* off = stage.GetNoteOffs().Add();
    if (off == nullptr) {
        // The flag and time stand in for the missing item and also block a second release.
        record.flags |= BEngineEvent::kFlagReleasePending;
        record.releaseTime = time;
        return;
    }
    off->time = time;
    off->isNew = 1;
    off->kind = BEngineEvent::kNoteOff;
    off->channel = record.channel;
    off->data1 = record.data1;
    off->data2 = record.releaseVelocity;
    off->instrumentIndex = record.instrumentIndex;
    off->targetGroup = -1;
    // Item and record point at each other: the item finds its note through this, and releasedLink
    // lets SetEventPar reach the item later.
    off->noteRecord = &record;
    off->bypassScripts = bypassScripts ? 1 : 0;
    off->source = record.source;
    off->par27 = record.par27;
    record.releasedLink = off;
}

} // namespace sev

using namespace sev;

// Returns the new note's id, or 0 when nothing was made. The tests on slot, rack and program come
// before AddNoteRecord, so a refused request leaves no half-filled record behind.
int32_t BScriptBridge::CreateScriptNote(int32_t slot, int32_t script, const BEngineEvent* current,
                                  const NoteRequest& request)
{
    if (slot < 0 || slot >= sev::kSlots || rack_ == nullptr)
        return 0;
    BEventStage& stage = *events_;
    // A note made from an event of the same slot stays with that event's instrument; otherwise the
    // slot's receiving program supplies the index.
    int32_t programIndex = current != nullptr && sev::SlotOf(*current) == slot ? current->instrumentIndex : -1;
    if (programIndex < 0) {
        const BProgram* program = stage.ReceivingProgram(slot);
        if (program == nullptr)
            return 0;
        programIndex = program->GetProgramIndex();
    }
    BEngineEvent* record = stage.AddNoteRecord();
    if (record == nullptr)
        return 0;
    record->instrumentIndex = programIndex;
    record->scriptSlot = script;
    record->isNew = 1;
    record->flags |= BEngineEvent::kFlagAddressable;
    int32_t channel = current != nullptr ? current->channel : -1;
    if (channel < 0) {
        // The slot's number counts from 1 and the record's channel from 0: 5 becomes 4, while 0 or
        // less falls back to channel 0.
        const int32_t slotChannel = static_cast<int16_t>(rack_->slotNumbers[slot]);
        channel = slotChannel > 0 ? slotChannel - 1 : 0;
    }
    record->channel = channel;
    record->source = current != nullptr ? current->source : 0;
    record->data1 = request.note;
    record->data2 = request.velocity;
    record->releaseVelocity = 64;
    record->startOffsetUs = std::max(request.sampleOffsetUs, 0);
    record->parentId = request.parentId;
    record->followId = request.followId;
    // Once set, this stays set here; until then ReleaseFollowingNotes can skip its walk over the
    // records.
    followersPlayed_ = followersPlayed_ || request.followId != 0;
    record->time = std::max(request.time, 0);
    // Otherwise the record keeps the mask it came with from AddNoteRecord.
    if (request.copyGroupMask && current != nullptr && current->groupMask != nullptr)
        std::copy(current->groupMask, current->groupMask + BEngineEvent::kGroupMaskWords, record->groupMask);
    if (request.keyNotDown)
        record->scriptFlags |= 1;
    // The same pair of marks that NoteOff sets for a release made in a release callback.
    if (request.inRelease) {
        record->scriptFlags |= 4;
        record->eventFlags |= BEngineEvent::kEventCreatedInRelease;
    }
    // Has to follow the fields above, since the release item copies channel, key and source from
    // the record. The end lies at least one unit after the start: a start of 500 with an end of
    // 300 is released at 501.
    if (request.endTime >= 0)
        sev::QueueNoteRelease(stage, *record, std::max(request.endTime, record->time + 1), false);
    // Every script of the instrument hands its polyphonic values on to the new note.
    if (const BProgram* program = Program(programIndex)) {
        // Without a current event the source is -1, and the parsers are still called for the new
        // note's slot.
        const int32_t from = current != nullptr ? current->polySlot : -1;
        for (int32_t s = 0; s < BProgram::kScriptSlots; ++s)
            if (BScriptParser* parser = program->GetScriptEngine(s))
                parser->CopyPolyphonicValues(from, record->polySlot);
    }
    return record->id;
}

bool BScriptBridge::NoteEventExists(int32_t slot, int32_t id)
{
    return sev::FindEvent(*events_, slot, id) != nullptr;
}

void BScriptBridge::IgnoreEvent(int32_t event, int32_t slot, int32_t script)
{
    // The script's index is stored on the event, and NoteOff sets it back to -1. With no test on
    // the slot, this also works on incoming MIDI events.
    sev::ForEachAddressed(*events_, event, slot, [&](BEngineEvent& e) { e.ignoredAt = script; });
}

void BScriptBridge::SetDontUseMachineMode(int32_t event, int32_t slot)
{
    // A negative slot would lead ForEachAddressed to the MIDI events, so it is refused here.
    if (slot >= 0)
        sev::ForEachAddressed(*events_, event, slot,
                         [](BEngineEvent& e) { e.eventFlags |= BEngineEvent::kEventNoMachineMode; });
}

void BScriptBridge::SetNeverTerminates(int32_t event, int32_t slot)
{
    // Set on the event only; running voices are not touched.
    if (slot >= 0)
        sev::ForEachAddressed(*events_, event, slot,
                         [](BEngineEvent& e) { e.eventFlags |= BEngineEvent::kEventNeverTerminates; });
}

// fadeValue carries both fades in one number: negative is a fade-in time, positive a fade-out
// time, so the later call replaces the earlier one.
void BScriptBridge::FadeIn(int32_t event, int32_t slot, float ms)
{
    if (slot < 0 || !std::isfinite(ms))
        return;
    ms = std::max(ms, 0.0f);
    sev::ForEachAddressed(*events_, event, slot, [&](BEngineEvent& e) {
        // Voices yet to start take it from the event.
        e.fadeValue = -ms;
        sev::ForEachVoiceOf(e, [&](BVoice& voice) {
            // Released or stopping voices are passed over, so a fade-in cannot bring them back up.
            // A running voice gets at least 1 ms, while the event keeps the time as asked.
            if (!sev::IsStopping(voice) && !voice.released)
                voice.StartFadeIn(std::max(ms, 1.0f));
        });
    });
}

void BScriptBridge::FadeOut(int32_t event, int32_t slot, int32_t frame, float ms, bool stop)
{
    if (slot < 0 || !std::isfinite(ms))
        return;
    ms = std::max(ms, 0.0f);
    sev::ForEachAddressed(*events_, event, slot, [&](BEngineEvent& e) {
        e.fadeValue = ms;
        // Cleared as well as set, because an earlier fade with stop would otherwise still end the
        // note after this one.
        if (stop)
            e.eventFlags |= BEngineEvent::kEventKillAfterFade;
        else
            e.eventFlags &= static_cast<uint8_t>(~BEngineEvent::kEventKillAfterFade);
        sev::ForEachVoiceOf(e, [&](BVoice& voice) {
            // Without a sample there is nothing to fade, so the voice is retired at once, whatever
            // stop says. The return leaves just this voice; the walk goes on.
            if (voice.sample == nullptr) {
                voice.killNow = true;
                voice.retire = true;
                voice.state = BVoice::kStopped;
                return;
            }
            // A voice already on its way out keeps the fade it has.
            if (!sev::IsStopping(voice))
                voice.StartFadeOut(std::max(frame, 0), ms, stop);
        });
    });
}

void BScriptBridge::NoteOff(int32_t event, int32_t slot, int32_t source, int32_t time, bool inRelease, int32_t script,
                      bool noCallback)
{
    if (slot < 0)
        return;
    BEventStage& stage = *events_;
    sev::ForEachAddressed(*events_, event, slot, [&](BEngineEvent& e) {
        // A negative source matches any event. Otherwise only the low 16 bits are compared.
        if (source >= 0 && static_cast<int16_t>(e.source) != static_cast<int16_t>(source))
            return;
        // Happens before the time test, so the event stops being ignored even if this release is
        // turned down.
        e.ignoredAt = -1;
        // A note that has not started yet cannot end before its start.
        if (e.done == 0 && time < e.time)
            return;
        // Repeats QueueNoteRelease's own test, because the release marks below must be set by the
        // first release alone.
        if (e.releasedLink == nullptr && (e.flags & BEngineEvent::kFlagReleasePending) == 0) {
            sev::QueueNoteRelease(stage, e, time, noCallback);
            if (inRelease) {
                e.eventFlags |= BEngineEvent::kEventCreatedInRelease;
                e.scriptFlags |= 4;
                e.flags |= BEngineEvent::kFlagKeepScriptPosition;
                e.scriptSlot = script;
            }
        }
    });
}

// Releases the notes whose followId names this record. A follower must share the exact instrument
// index, not just the slot, and one already released is left as it is by QueueNoteRelease.
void BScriptBridge::ReleaseFollowingNotes(const BEngineEvent& record, int32_t time)
{
    // The flag spares the walk as long as no note was made with a followId.
    if (record.id <= 0 || !followersPlayed_)
        return;
    BEventStage& stage = *events_;
    for (BEngineEvent* e = stage.GetNoteRecords().Head(); e != nullptr; e = e->next) {
        if (e != &record && e->followId == record.id && e->instrumentIndex == record.instrumentIndex)
            sev::QueueNoteRelease(stage, *e, time, false);
    }
}

void BScriptBridge::ChangeEventMarks(int32_t event, int32_t slot, uint32_t marks, bool remove)
{
    if (slot < 0)
        return;
    sev::ForEachAddressed(*events_, event, slot, [&](BEngineEvent& e) {
        if (remove)
            e.marks &= ~marks;
        else
            e.marks |= marks;
    });
}

// Compares the whole set of marks, not a part of it: a note with marks 0x3 asked for 1 gives 0. An
// unknown id also gives 0.
int32_t BScriptBridge::EventMarksEqual(int32_t slot, int32_t id, int32_t value)
{
    const BEngineEvent* e = slot >= 0 ? sev::FindEvent(*events_, slot, id) : nullptr;
    return e != nullptr && e->marks == static_cast<uint32_t>(value) ? 1 : 0;
}

// The voices hold their own copy of the priority, so both are set; otherwise a sounding note would
// keep the old one.
void BScriptBridge::SetKillPriority(int32_t event, int32_t slot, int32_t priority)
{
    if (slot < 0)
        return;
    priority = std::clamp(priority, 1, 1000);
    sev::ForEachAddressed(*events_, event, slot, [&](BEngineEvent& e) {
        e.stealValue = priority;
        sev::ForEachVoiceOf(e, [&](BVoice& voice) { voice.stealValue = priority; });
    });
}

namespace sev {

void SetVolumeFactor(BEngineEvent& e, double factor)
{
    factor = std::clamp(factor, kMinFactor, kMaxFactor);
    // A voice's volume may hold other gains too, so it is scaled by new over old: from 1.0 to 0.5
    // the change is 0.5, and a voice at 0.8 goes to 0.4. The old factor must be read before it is
    // overwritten, and its floor prevents a division by zero.
    const double change = factor / std::max(double(e.volumeFactor), kMinFactor);
    e.volumeFactor = static_cast<float>(factor);
    ForEachVoiceOf(e, [&](BVoice& voice) {
        // The cap keeps repeated raises within what a float can hold.
        voice.volume = static_cast<float>(std::min(double(voice.volume) * change, 1e30));
    });
}

// Voices keep the event's tune in a field of its own, so it is replaced outright and needs no
// ratio.
void SetTuneFactor(BEngineEvent& e, double factor)
{
    e.tune = static_cast<float>(std::clamp(factor, kMinFactor, kMaxFactor));
    ForEachVoiceOf(e, [&](BVoice& voice) { voice.eventTune = e.tune; });
}

void SetPanOffset(BEngineEvent& e, double pan)
{
    const float offset = static_cast<float>(std::clamp(pan, -1.0, 1.0));
    // Voices move by the difference, which keeps their own pan: from an offset of 0.2 to 0.5, a
    // voice at -0.4 goes to -0.1.
    const float change = offset - e.panOffset;
    e.panOffset = offset;
    ForEachVoiceOf(e, [&](BVoice& voice) { voice.pan = std::clamp(voice.pan + change, -1.0f, 1.0f); });
}

// The voices' script-value sources of `index` (byId: the modulators with that
// slot id) take the value from the frame's control tick on.
void SetVoiceModValue(BEngineEvent& e, int32_t index, bool byId, float value, int32_t frame)
{
    ForEachVoiceOf(e, [&](BVoice& voice) {
        // The frame is shifted by the voice's alignment delay before it becomes a tick, so each
        // voice changes at its own matching point.
        const int32_t tick = voice.TickAt(std::max(frame, 0) + voice.alignmentDelay);
        // A source taking the value no longer holds as the voice recorded.
        voice.heldRows.Forget();
        for (int32_t m = 0; m < voice.moduleCount && m < BVoice::kMaxModules; ++m) {
            // Modules of other kinds give null here and are skipped.
            auto* source = dynamic_cast<BExtMod*>(voice.modules[m]);
            if (source == nullptr)
                continue;
            // By id the slot id alone decides; by index the source must also be of the
            // script-value kind.
            if (byId ? voice.moduleIds[m] != index
                     : source->sourceKind != BParExternalMod::kScriptValue || source->scriptValueIndex != index)
                continue;
            source->TakeValueAt(value, tick);
        }
    });
}

} // namespace sev

// Changes one numbered parameter on the addressed events. Some numbers set a value and others add
// to it: 4, 5 and 6 set volume, pan and tune, while 15, 16 and 17 change them from where they
// stand. Unknown numbers do nothing.
void BScriptBridge::SetEventPar(int32_t event, int32_t slot, int32_t parameter, int32_t value, int32_t index,
                          int32_t frame)
{
    const bool multi = slot < 0;
    sev::ForEachAddressed(*events_, event, slot, [&](BEngineEvent& e) {
        switch (parameter) {
        case 0: case 1: case 2: case 3:
            e.userPar[parameter] = value;
            break;
        case 4:
            // 6000 units double the volume: 6000 gives factor 2, -6000 gives 0.5.
            sev::SetVolumeFactor(e, sev::Factor(value / 6000.0));
            break;
        case 15:
            // Adding in units is multiplying in factors: 6000 on a note already at 2 gives 4.
            sev::SetVolumeFactor(e, double(e.volumeFactor) * sev::Factor(value / 6000.0));
            break;
        case 5:
            sev::SetPanOffset(e, value / 1000.0);
            break;
        case 16:
            // The sum is limited to -1..1 inside SetPanOffset.
            sev::SetPanOffset(e, double(e.panOffset) + value / 1000.0);
            break;
        case 6:
            // 1200000 units are one octave, a factor of 2.
            sev::SetTuneFactor(e, sev::Factor(value / 1200000.0));
            break;
        case 17:
            sev::SetTuneFactor(e, double(e.tune) * sev::Factor(value / 1200000.0));
            break;
        case 7:
            // Keeps the key the note began with. Later changes find it filled and leave it, so it
            // is the first key and not the previous one.
            if (!multi && e.releaseKey < 0)
                e.releaseKey = e.data1;
            e.data1 = value;
            break;
        case 9:
            e.data2 = value;
            break;
        case 10:
            if (e.groupMask == nullptr || index >= sev::kGroupBits)
                break;
            if (index < 0) {
                // A set bit shuts a group out, so a nonzero value, which allows groups, clears the
                // mask. A negative index means all groups.
                std::fill(e.groupMask, e.groupMask + BEngineEvent::kGroupMaskWords, value != 0 ? 0 : ~uint64_t(0));
            } else {
                // Group 70 is bit 6 of word 1.
                const uint64_t bit = uint64_t(1) << (index & 63);
                if (value != 0)
                    e.groupMask[index >> 6] &= ~bit;
                else
                    e.groupMask[index >> 6] |= bit;
            }
            break;
        case 11:
            // Parameters 11 to 14 rewrite the raw MIDI message and are ignored for note records.
            if (multi)
                e.channel = value;
            break;
        case 12:
            if (multi)
                e.kind = value;
            break;
        case 13:
            if (multi)
                e.data1 = value;
            break;
        case 14:
            if (multi)
                e.data2 = value;
            break;
        case 18: case 19: case 20:
            e.systemPar[parameter - 18] = value;
            break;
        case 27:
            e.par27 = value;
            // The release item took its copy when it was queued, so it has to be updated too.
            if (e.releasedLink != nullptr)
                e.releasedLink->par27 = value;
            break;
        case 28:
            if (index >= 0 && index < BEngineEvent::kEventParCount)
                e.eventPar[index] = value;
            break;
        case 29:
        case 30: {
            // One million units stand for 1.0, so the voices receive -1.0 to 1.0.
            const int32_t v = std::clamp(value, -1000000, 1000000);
            if (parameter == 29) {
                // An index out of range leaves the switch before any voice is touched. Parameter
                // 30 names modulators by slot id instead and stores nothing on the event.
                if (index < 0 || index >= BEngineEvent::kModValueCount)
                    break;
                e.modValues[index] = v;
            }
            sev::SetVoiceModValue(e, index, parameter == 30, float(v) * 0.000001f, frame);
            break;
        }
        default:
            break;
        }
    });
}

// Reads back what SetEventPar set, in the same units, for one event by id. An unknown id gives 0,
// which cannot be told from a stored 0.
int32_t BScriptBridge::GetEventPar(int32_t id, int32_t slot, int32_t parameter, int32_t index)
{
    const BEngineEvent* e = sev::FindEvent(*events_, slot, id);
    if (e == nullptr)
        return 0;
    const bool multi = slot < 0;
    switch (parameter) {
    case 0: case 1: case 2: case 3:
        return e->userPar[parameter];
    case 4:
        // The inverse of Factor: 8656.17 is 6000 / ln 2, so a factor of 2 reads as 6000.
        return static_cast<int32_t>(std::lround(8656.17 * std::log(std::max(double(e->volumeFactor), sev::kMinFactor))));
    case 5:
        return static_cast<int32_t>(e->panOffset * 1000.0f);
    case 6:
        // 1731234 is 1200000 / ln 2, so a factor of 2 reads as 1200000.
        return static_cast<int32_t>(std::lround(1731234.0 * std::log(std::max(double(e->tune), sev::kMinFactor))));
    case 7:
        return e->data1;
    case 8:
        return e->source;
    case 9:
        return e->data2;
    case 10:
        // 1 means the group is allowed. An index outside the mask also answers 1, since nothing
        // there can be shut out.
        return index < 0 || index >= sev::kGroupBits || !e->IsGroupMasked(index) ? 1 : 0;
    case 11:
        return e->channel;
    case 12:
        return multi ? e->kind : 0;
    case 13:
        return multi ? e->data1 : 0;
    case 14:
        return multi ? e->data2 : 0;
    case 18: case 19: case 20:
        return e->systemPar[parameter - 18];
    case 27:
        return e->par27;
    case 28:
        return index >= 0 && index < BEngineEvent::kEventParCount ? e->eventPar[index] : 0;
    case 29:
        return index >= 0 && index < BEngineEvent::kModValueCount ? e->modValues[index] : 0;
    case 1026:
    case 1027: {
        // A note can play several voices; the first one in its chain answers for both parameters.
        const BVoice* first = nullptr;
        sev::ForEachVoiceOf(*e, [&](BVoice& voice) {
            if (first == nullptr)
                first = &voice;
        });
        if (parameter == 1027) {
            if (first == nullptr || first->program == nullptr)
                return -1;
            // The zone's index is found by comparing pointers; -1 means no voice or no such zone
            // in its program.
            for (int32_t z = 0; z < first->program->GetZoneCount(); ++z)
                if (first->program->GetZone(z) == first->zone)
                    return z;
            return -1;
        }
        // Also keeps the sample rate from being zero in the division below.
        if (first == nullptr || first->sample == nullptr || first->sample->info.sampleRate <= 0)
            return 0;
        // Forwards the position counts from the start, backwards from the end.
        const double frames = std::fabs(double(first->position) + double(first->positionFrac));
        // Frames to microseconds: 22050 frames at 44100 Hz give 500000.
        const double us = frames * 1e6 / double(first->sample->info.sampleRate);
        return static_cast<int32_t>(std::min(us, double(std::numeric_limits<int32_t>::max())));
    }
    default:
        return 0;
    }
}

int32_t BScriptBridge::GetScriptGroupCount(int32_t slot) const
{
    // Asked with the script's owner: a program index, as the other answers.
    const BProgram* program = slot >= 0 && slot < BBank::kProgramIndexCount ? Program(slot) : nullptr;
    return program != nullptr ? program->GetGroupCount() : 0;
}

// Returns how many ids were written, never more than capacity; further events are passed over
// without being counted.
int32_t BScriptBridge::GetEventIds(int32_t slot, int32_t* ids, int32_t capacity)
{
    int32_t count = 0;
    if (ids == nullptr || capacity <= 0)
        return 0;
    sev::ForEachAddressed(*events_, sev::kAllEvents, slot, [&](BEngineEvent& e) {
        if (count < capacity)
            ids[count++] = e.id;
    });
    return count;
}

// Adds a controller event for the slot's receiving program and tells whether it was made. The
// message is checked and converted first, and an item is taken from the list last, so a refused
// one uses none.
bool BScriptBridge::CreateControllerEvent(int32_t channel, int32_t slot, int32_t source, int32_t script, int32_t command,
                                    int32_t number, int32_t value, int32_t time)
{
    if (slot < 0 || slot >= sev::kSlots)
        return false;
    bool made = false;
    // Captures the locals by reference, made among them, so it has to finish before the method
    // returns.
    auto create = [&] {
        BEventStage& stage = *events_;
        const BProgram* program = stage.ReceivingProgram(slot);
        if (program == nullptr)
            return;
        int32_t data1 = number;
        int32_t data2 = value;
        switch (command) {
        case BEngineEvent::kControlChange:
            if (number < 0 || number > 127)
                return;
            break;
        case BEngineEvent::kChannelPressure:
            // Channel pressure has a single data byte, so the value moves into the first.
            data1 = value;
            data2 = 0;
            break;
        case BEngineEvent::kPitchBend: {
            // The value is centred on 0 and split into two 7-bit halves: 0 becomes 8192, stored as
            // 0 and 64. Values beyond the 14-bit range stay at its ends.
            const int32_t v = std::clamp(value + 8192, 0, 16383);
            data1 = v & 127;
            data2 = v >> 7;
            break;
        }
        case BEngineEvent::kRpn:
        case BEngineEvent::kNrpn:
            break;
        default:
            return;
        }
        BEngineEvent* event = stage.GetControllers().Add();
        if (event == nullptr)
            return;
        event->id = stage.GetMidiQueue().NextEventId();
        event->kind = command;
        event->data1 = data1;
        event->data2 = data2;
        event->channel = std::max(channel, 0);
        event->source = source;
        event->scriptSlot = script;
        event->instrumentIndex = program->GetProgramIndex();
        event->time = std::max(time, 0);
        event->isNew = 1;
        made = true;
    };
    // On the audio thread the change runs directly, as no hand-over is needed.
    if (host_.IsOnAudioThread()) {
        create();
    } else {
        // The lists belong to the audio thread: the change runs there.
        BAudioTaskQueue::Task task(create);
        try {
            tasks_.RunSync(task);
        } catch (...) {
            return false;
        }
    }
    return made;
}

bool BScriptBridge::CreateMidiEvent(int32_t script, int32_t channel, int32_t command, int32_t byte1, int32_t byte2,
                              int32_t time)
{
    // Bend bytes are joined into a value centred on 0, the reverse of the split in
    // CreateControllerEvent: bytes 0 and 64 give 0, and 127 and 127 give 8191.
    BMidiMessage message{command, byte1, byte2, channel, time, script};
    // A script names pitch bend by its two data bytes.
    if (command == BEngineEvent::kPitchBend)
        message.value = ((byte2 << 7) | byte1) - 8192;
    else if (command == BEngineEvent::kChannelPressure)
        message.value = byte1;
    return QueueMidiMessageEvent(events_->GetMidiQueue(), message);
}

bool BScriptBridge::InstrumentExists(int32_t instrumentIndex)
{
    // The range and the rack are tested before Program is asked.
    return instrumentIndex >= 0 && instrumentIndex <= sev::kMaxIndex && rack_ != nullptr &&
           Program(instrumentIndex) != nullptr;
}

void BScriptBridge::RedirectMidi(int32_t event, int32_t instrumentIndex)
{
    // MIDI events carry no marks to select by, so only "all" or a real id is accepted.
    if (event != sev::kAllEvents && event <= 0)
        return;
    sev::ForEachAddressed(*events_, event, -1, [&](BEngineEvent& e) { e.instrumentIndex = instrumentIndex; });
}

// 0 is a missing or unconfigured output, 1 a plain one and 2 an aux. auxIndex is -1 except for an
// aux.
int32_t BScriptBridge::GetOutputChannelKind(int32_t channel, int32_t& auxIndex)
{
    auxIndex = -1;
    const BOutputConfiguration::OutputPartition* partition =
        rack_ != nullptr ? rack_->GetOutputConfiguration().GetPartition(channel) : nullptr;
    if (partition == nullptr || !partition->IsConfigured())
        return 0;
    if (partition->IsAux()) {
        auxIndex = partition->auxIdx;
        return 2;
    }
    return 1;
}

void BScriptBridge::RedirectOutput(int32_t event, int32_t slot, int32_t output)
{
    if (slot < 0 || slot >= sev::kSlots)
        return;
    bool any = false;
    sev::ForEachAddressed(*events_, event, slot, [&](BEngineEvent& e) {
        e.outputOverride = output;
        any = true;
    });
    // An output in the bus range also sets that bus's bit in the program's table, but only if some
    // event was really redirected: base + 3 sets 0x8. Bits are added here, not removed.
    if (output >= BVoice::kDestinationBusBase && output < BVoice::kDestinationBusBase + 16)
        if (BProgram* program = events_->ReceivingProgram(slot); program != nullptr && any)
            program->busUseTable |= static_cast<uint16_t>(1u << (output - BVoice::kDestinationBusBase));
}

bool BScriptBridge::RequestControllerDelivery(int32_t slot, int32_t controller)
{
    return requests_.RequestControllerDelivery(slot, controller);
}

void BScriptBridge::ResetReleaseTriggerTimer(int32_t slot, int32_t note, int32_t frame)
{
    // Only the 128 MIDI keys have a counter to set.
    if (slot < 0 || slot >= sev::kSlots || note < 0 || note > 127)
        return;
    // The counter runs in frames since the note's start, as the note-on sets it.
    render_.MarkKeyNoteOn(note, std::max(frame, 0));
}

bool BScriptBridge::ScaleTimeWithPitch(int32_t id, int32_t slot, int32_t time, int32_t& out)
{
    // Set first, so a caller that gets false still holds the unscaled time.
    out = time;
    BEngineEvent* e = slot >= 0 ? sev::FindEvent(*events_, slot, id) : nullptr;
    if (e == nullptr)
        return false;
    auto scaled = [&](double ratio) {
        // A note playing at twice the speed needs half the time: 1000 at ratio 2 gives 500. The
        // clamp keeps very small ratios from overflowing the integer.
        const double t = double(time) / ratio + 0.5;
        out = static_cast<int32_t>(std::clamp(t, double(std::numeric_limits<int32_t>::min()),
                                              double(std::numeric_limits<int32_t>::max())));
        return true;
    };
    const BVoice* voice = nullptr;
    // A voice that still plays knows its real ratio, which is better than working one out from the
    // zones.
    sev::ForEachVoiceOf(*e, [&](BVoice& v) {
        if (voice == nullptr && v.state != BVoice::kStopped)
            voice = &v;
    });
    if (voice != nullptr && voice->pitchRatio > 0.0f)
        return scaled(voice->pitchRatio);
    // Started, but with no usable voice left: there is no ratio to scale by.
    if (e->done != 0)
        return false;
    // Not started yet: the ratio the first zone at its key and velocity would play at.
    const BProgram* program = Program(e->instrumentIndex);
    if (program == nullptr)
        return false;
    for (int32_t z = 0; z < program->GetZoneCount(); ++z) {
        const BZone* zone = program->GetZone(z);
        // The zone must contain both key and velocity, with its limits included. The first one
        // that fits and has a group and a sample decides.
        if (zone == nullptr || e->data1 < ReadLive(zone->lowKey) || e->data1 > ReadLive(zone->highKey) ||
            e->data2 < ReadLive(zone->lowVelocity) || e->data2 > ReadLive(zone->highVelocity))
            continue;
        const BGroup* group = program->GetGroup(zone->groupIndex);
        const BSample* sample = zone->GetSample();
        if (group == nullptr || sample == nullptr)
            continue;
        // Key 72 over root 60 gives 2; without key tracking the key has no influence.
        const double keyRatio = group->keyTracking != 0 ? std::exp2((e->data1 - ReadLive(zone->rootKey)) / 12.0) : 1.0;
        const double rate = sampler_voice::SampleRateRatio(*sample, render_.sampleRate);
        const double ratio = keyRatio * rate * sample->info.tuneFactor * voiceRender_.GetMasterTuneRatio() *
                             group->tune * program->tune * ReadLive(zone->zoneTune) * e->tune;
        // Written as a negation so that a NaN is caught along with zero and negative ratios.
        if (!(ratio > 0.0) || !std::isfinite(ratio))
            return false;
        return scaled(ratio);
    }
    return false;
}

// Answers by where the id is found: 1 for a note record of the slot, 2 for a controller event, 4
// for an incoming MIDI event when the slot is negative, and 0 for none.
int32_t BScriptBridge::GetEventStatus(int32_t slot, int32_t id)
{
    if (id <= 0)
        return 0;
    BEventStage& stage = *events_;
    if (slot >= 0) {
        for (const BEngineEvent* e = stage.GetNoteRecords().Head(); e != nullptr; e = e->next)
            if (e->id == id && sev::SlotOf(*e) == slot)
                return 1;
        for (const BEngineEvent* e = stage.GetControllers().Head(); e != nullptr; e = e->next)
            if (e->id == id)
                return 2;
        return 0;
    }
    for (const BEngineEvent* e = stage.GetMidiQueue().GetIncoming().Head(); e != nullptr; e = e->next)
        if (e->id == id)
            return 4;
    return 0;
}

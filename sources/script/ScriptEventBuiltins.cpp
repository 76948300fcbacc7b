// The event, note and MIDI built-ins: arguments checked and clamped here,
// with the script's warnings; the events themselves are the engine's and are
// changed through the host.
#include "script/BScriptParser.h"

#include "engine/events/BEngineEvent.h"
#include "script/BScriptVariables.h"
#include "script/ScriptHost.h"
#include "script/ScriptTree.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

constexpr int32_t kAllEvents = -1;
constexpr int32_t kGroupBits = BEngineEvent::kGroupMaskWords * 64;

// Mark selectors carry bit 31; -1 is every event, not a selector.
bool IsSelector(int32_t event)
{
    return event < 0 && event != kAllEvents;
}

// The engine's event operations address an instrument by its rack slot; a
// script's owner is its program index (slot x 128 + entry), -1 the multi.
int32_t RackSlotOfOwner(int32_t owner)
{
    // The sign is tested first because integer division truncates toward zero: -1 / 128 would give
    // 0 and address the first rack slot instead of the multi. Owner 300 gives slot 2.
    return owner < 0 ? -1 : owner / 128;
}

int32_t ClampStamp(int64_t stamp)
{
    return static_cast<int32_t>(std::clamp<int64_t>(stamp, INT32_MIN, INT32_MAX));
}

} // namespace

// Converts a duration to event time units, of which kTimeScale make one sample frame. At 48000
// frames per second, 1000 microseconds are 48 frames, hence 48 * kTimeScale. Works in double and
// rounds to nearest, unlike MicrosecondsToStamp, which uses single precision and truncates.
int64_t BScriptParser::EventMicrosecondsToStamp(int64_t microseconds) const
{
    const double rate = host_ != nullptr ? double(host_->GetScriptSampleRate()) : 48000.0;
    const double stamp = double(microseconds) * rate * BEngineEvent::kTimeScale / 1e6;
    // Clamped while still a double, because converting a value outside the int64_t range is
    // undefined; 9.0e18 lies just under the limit of about 9.22e18.
    return static_cast<int64_t>(std::clamp(std::round(stamp), -9.0e18, 9.0e18));
}

// Returns the time as passed when it cannot be scaled, so the script's expression still gets a
// number along with the warning. One result cannot stand for several events, so -1 and mark
// selectors are both refused.
int32_t BScriptParser::EvalChangeTimeWithPitch(int32_t event, int32_t time)
{
    if (event < 0) {
        ReportRuntimeWarning("change_time_with_pitch: multiple event adressing not allowed!");
        return time;
    }
    int32_t scaled = time;
    if (host_ == nullptr || !host_->ScaleTimeWithPitch(event, RackSlotOfOwner(ownerSlot_), time, scaled)) {
        ReportRuntimeWarning("change_time_with_pitch: no voice available (event not yet dispatched)!");
        return time;
    }
    return scaled;
}

int32_t BScriptParser::EvalEventStatus(int32_t id)
{
    return host_ != nullptr ? host_->GetEventStatus(RackSlotOfOwner(ownerSlot_), id) : 0;
}

// Leaves the new note's id in result, or 0 when none was started. The return value says whether
// the callback may go on: false means the host gave no id, and Execute then ends the callback. A
// refused context or a vanished parent returns true.
bool BScriptParser::PlayNote(const int32_t* args, int32_t& result)
{
    result = 0;
    if (runKind_ == kInitCallback || runKind_ == kMidiInCallback) {
        ReportRuntimeWarning("play_note is not allowed in this context!");
        return true;
    }
    if (host_ == nullptr)
        return true;
    int32_t note = args[0];
    int32_t velocity = args[1];
    const int32_t offset = args[2];
    int32_t duration = args[3];

    int32_t parent = 0;
    // A note started from a child note is attached to that child's own parent: with event 12 whose
    // parentId is 7, the new note gets parent 7. Outside the note callback the parent stays 0.
    if (runKind_ == kNoteCallback && runEvent_ != nullptr)
        parent = runEvent_->parentId != 0 ? runEvent_->parentId : runEvent_->id;
    // A negative duration makes the note follow its parent. Without a parent it turns into 0; with
    // a parent that no longer exists nothing is played and result stays 0.
    if (duration < 0) {
        if (parent == 0)
            duration = 0;
        else if (!host_->NoteEventExists(RackSlotOfOwner(ownerSlot_), parent))
            return true;
    }

    ScriptHost::NoteRequest request;
    const int32_t start = runEvent_ != nullptr ? runEvent_->time : 0;
    const bool badStart = start < 0;
    request.time = std::max(start, 0);

    // -1 and 1..127 pass without a warning. Other values are moved to a bound and flagged: 0
    // becomes 1, -5 becomes -1, 200 becomes 127.
    bool badVelocity = true;
    if (velocity == 0)
        velocity = 1;
    else if (velocity < -1)
        velocity = -1;
    else if (velocity > 127)
        velocity = 127;
    else
        badVelocity = false;
    const bool badNote = note < -1 || note > 127;
    note = std::clamp(note, -1, 127);

    request.note = note;
    request.velocity = velocity;
    request.sampleOffsetUs = std::max(offset, 0);
    request.parentId = parent;
    // A duration still negative here implies a parent, so followId is then a real id. Zero sets
    // keyNotDown instead, and a positive duration gets an end time below.
    request.followId = duration < 0 ? parent : 0;
    request.keyNotDown = duration == 0;
    request.inRelease = runKind_ == kReleaseCallback;
    request.copyGroupMask = runKind_ == kNoteCallback || runKind_ == kReleaseCallback;
    bool badEnd = false;
    if (duration > 0) {
        // The end is one unit short of start plus duration, but at least one unit after the start
        // even when the duration rounds to 0. The sum needs 64 bits, since a late start and a long
        // duration together can exceed int32_t; ClampStamp then saturates it.
        const int64_t end = int64_t(request.time) + std::max<int64_t>(EventMicrosecondsToStamp(duration) - 1, 1);
        badEnd = end < 0;
        request.endTime = ClampStamp(std::max<int64_t>(end, 0));
    }

    // Creation comes before the warnings, so a note that could not be made ends the callback
    // without any text about its parameters.
    const int32_t id = host_->CreateScriptNote(RackSlotOfOwner(ownerSlot_), ownerScriptSlot_, runEvent_, request);
    if (id <= 0)
        return false; // no free note record: the callback ends here
    if (badStart)
        ReportRuntimeWarning("faulty time parameter [2] passed to play_note()");
    if (badVelocity)
        ReportRuntimeWarning("play_note: 'velocity' parameter out of range!");
    if (badNote)
        ReportRuntimeWarning("play_note: 'note' parameter out of range!");
    if (badEnd)
        ReportRuntimeWarning("faulty time parameter [4] passed to play_note()");
    runFlags_ |= kRunFlagStartedNote;
    result = id;
    return true;
}

// Corrects out-of-range values and still sends the event, except that a channel above 63 drops it.
// Changes to the command and the two bytes are reported; a negative channel becomes 0 at the final
// call without a warning.
void BScriptParser::SetMidi(const int32_t* args)
{
    const int32_t channel = args[0];
    int32_t command = args[1];
    int32_t byte1 = args[2];
    int32_t byte2 = args[3];
    if (channel > 63) {
        ReportRuntimeWarning("set_midi: invalid parameter (channel)");
        return;
    }
    // RPN and NRPN skip the 0..255 command limit and carry 14-bit values in both bytes. With other
    // commands a byte1 of 200 becomes 127, with these it stays 200.
    const bool parameterNumber = command == BEngineEvent::kRpn || command == BEngineEvent::kNrpn;
    if (!parameterNumber) {
        if (command < 0) {
            ReportRuntimeWarning("set_midi: invalid parameter (command) - using 0 instead");
            command = 0;
        } else if (command > 255) {
            ReportRuntimeWarning("set_midi: invalid parameter (command) - using FFh instead");
            command = 255;
        }
    }
    const int32_t high = parameterNumber ? 16383 : 127;
    const char* const tooHigh1 = parameterNumber ? "set_midi: invalid parameter (byte1) - using 3FFFh instead"
                                                 : "set_midi: invalid parameter (byte1) - using 7Fh instead";
    const char* const tooHigh2 = parameterNumber ? "set_midi: invalid parameter (byte2) - using 3FFFh instead"
                                                 : "set_midi: invalid parameter (byte2) - using 7Fh instead";
    if (byte1 < 0) {
        ReportRuntimeWarning("set_midi: invalid parameter (byte1) - using 0 instead");
        byte1 = 0;
    } else if (byte1 > high) {
        ReportRuntimeWarning(tooHigh1);
        byte1 = high;
    }
    if (byte2 < 0) {
        ReportRuntimeWarning("set_midi: invalid parameter (byte2) - using 0 instead");
        byte2 = 0;
    } else if (byte2 > high) {
        ReportRuntimeWarning(tooHigh2);
        byte2 = high;
    }
    const int32_t time = runEvent_ != nullptr ? std::max(runEvent_->time, 0) : 0;
    if (host_ != nullptr)
        host_->CreateMidiEvent(ownerScriptSlot_, std::max(channel, 0), command, byte1, byte2, time);
}

// Folds output type and index into the single number the host takes: -1 for type 0, a channel
// 0..127 for types 1 and 2, and 1024 plus the bus for type 3, so bus 3 is 1027. The refused cases
// return before the host call and leave the routing alone.
void BScriptParser::RedirectOutput(const int32_t* args)
{
    const int32_t event = args[0];
    const int32_t type = args[1];
    const int32_t index = args[2];
    int32_t output = -1;
    int32_t aux = -1;
    switch (type) {
    case 0:
        break;
    case 1:
        if (index < 0 || index > 127) {
            ReportRuntimeWarning("redirect_output(): output index out of bounds!");
            return;
        }
        if (host_ == nullptr || host_->GetOutputChannelKind(index, aux) != 1) {
            ReportRuntimeWarning("redirect_output(): output not available!");
            return;
        }
        output = index;
        break;
    case 2:
        // -2 means not found and does not reach the host. The index 0..3 is not itself a channel:
        // the search takes the first channel of kind 2 whose aux number equals it, and the loop
        // condition stops at that match.
        output = -2;
        if (index >= 0 && index <= 3 && host_ != nullptr) {
            for (int32_t channel = 0; channel < 128 && output == -2; ++channel)
                if (host_->GetOutputChannelKind(channel, aux) == 2 && aux == index)
                    output = channel;
        }
        if (output == -2) {
            ReportRuntimeWarning("redirect_output(): output index out of bounds!");
            return;
        }
        break;
    case 3:
        if (index < 0 || index > 15) {
            ReportRuntimeWarning("redirect_output(): busIdx not available!");
            return;
        }
        output = 1024 + index;
        break;
    default:
        ReportRuntimeWarning("redirect_output(): wrong output type!");
        return;
    }
    if (host_ != nullptr)
        host_->RedirectOutput(event, RackSlotOfOwner(ownerSlot_), output);
}

// Runs one event built-in; result stays 0 for those that have no value. False comes from PlayNote
// alone and makes Execute end the callback. Bad arguments are reported but return true, so the
// script goes on.
bool BScriptParser::ExecuteEventBuiltin(MPrsStatement* statement, int32_t& result)
{
    result = 0;
    if (statement == nullptr)
        return true;
    // Every argument is evaluated before any is checked.
    int32_t a[5] = {};
    for (int32_t i = 0; i < 5; ++i)
        if (statement->e[i] != nullptr)
            a[i] = EvalInt(statement->e[i]);

    ScriptHost* host = host_;
    const int32_t slot = RackSlotOfOwner(ownerSlot_);
    const int32_t script = ownerScriptSlot_;
    const int32_t time = runEvent_ != nullptr ? std::max(runEvent_->time, 0) : 0;
    const int32_t frame = time / BEngineEvent::kTimeScale;
    const int32_t channel = runEvent_ != nullptr ? runEvent_->channel : 0;
    const int32_t source = runEvent_ != nullptr ? runEvent_->source : -1;
    // Tested after the arguments are evaluated, so built-ins nested in them have run even without
    // a host. The branches below rely on this test and use host directly.
    if (host == nullptr)
        return true;

    auto setPar = [&](int32_t event, int32_t parameter, int32_t value, int32_t index) {
        host->SetEventPar(event, slot, parameter, value, index, frame);
    };
    auto clampWarn = [&](int32_t& value, int32_t low, int32_t high, const char* text) {
        if (value < low || value > high) {
            ReportRuntimeWarning(text);
            value = std::clamp(value, low, high);
        }
    };

    switch (statement->kind) {
    case ScriptKind::kPlayNote:
        return PlayNote(a, result);
    case ScriptKind::kNoteOff:
        host->NoteOff(a[0], slot, source, time, runKind_ == kReleaseCallback, script, statement->flag != 0);
        break;
    case ScriptKind::kFadeIn:
        host->FadeIn(a[0], slot, float(double(a[1]) * 0.001));
        break;
    case ScriptKind::kFadeOut:
        host->FadeOut(a[0], slot, frame, float(double(a[1]) * 0.001), a[2] != 0);
        break;
    case ScriptKind::kChangeNote:
        // Mark selectors are refused, but -1 passes, so a note change may address every event.
        // Parameters 7 and 9 are note and velocity, the same numbers set_event_par checks below.
        if (IsSelector(a[0])) {
            ReportRuntimeWarning("change_note: event adressing via marks not allowed!");
            break;
        }
        clampWarn(a[1], 0, 127, "change_note: 'note' parameter out of range!");
        setPar(a[0], 7, a[1], 0);
        break;
    case ScriptKind::kChangeVelo:
        if (IsSelector(a[0])) {
            ReportRuntimeWarning("change_velo: event addressing via marks not allowed!");
            break;
        }
        clampWarn(a[1], 1, 127, "change_velo: 'velo' parameter out of range!");
        setPar(a[0], 9, a[1], 0);
        break;
    case ScriptKind::kChangeTune:
        setPar(a[0], a[2] != 0 ? 17 : 6, a[1], 0);
        break;
    case ScriptKind::kChangePan:
        setPar(a[0], a[2] != 0 ? 16 : 5, a[1], 0);
        break;
    case ScriptKind::kChangeVol:
        setPar(a[0], a[2] != 0 ? 15 : 4, a[1], 0);
        break;
    case ScriptKind::kSetEventPar:
        if (a[1] > 1023) {
            ReportRuntimeWarning("set_event_par: 'parameter number' is not valid!");
            break;
        }
        if (a[1] == 7)
            clampWarn(a[2], 0, 127, "set_event_par: 'note' parameter out of range!");
        else if (a[1] == 9)
            clampWarn(a[2], 1, 127, "set_event_par: 'velocity' parameter out of range!");
        setPar(a[0], a[1], a[2], 0);
        break;
    case ScriptKind::kSetEventParArr:
        if (a[1] > 1027) {
            ReportRuntimeWarning("set_event_par_arr: 'parameter constant number' is not valid!");
            break;
        }
        if (a[1] == 10)
            clampWarn(a[2], 0, 1, "set_event_par_arr: 'allow group' must be 0 or 1!");
        setPar(a[0], a[1], a[2], a[3]);
        break;
    case ScriptKind::kGetEventPar:
    case ScriptKind::kGetEventParArr:
        // Reading needs a single event, so 0, -1 and selectors leave the result at 0. The third
        // argument counts as an index in the array form alone.
        if (a[0] > 0)
            result = host->GetEventPar(a[0], slot, a[1], statement->kind == ScriptKind::kGetEventParArr ? a[2] : 0);
        break;
    case ScriptKind::kSetEventMark:
    case ScriptKind::kDeleteEventMark:
        host->ChangeEventMarks(a[0], slot, static_cast<uint32_t>(a[1]), statement->kind == ScriptKind::kDeleteEventMark);
        break;
    case ScriptKind::kGetEventMark:
        if (a[0] < 0) {
            ReportRuntimeWarning("get_event_mark: only unique id are allowed!");
            break;
        }
        result = host->EventMarksEqual(slot, a[0], a[1]);
        break;
    case ScriptKind::kSetKillPriority:
        clampWarn(a[1], 1, 1000, "kill priority must be between 1 and 1000");
        host->SetKillPriority(a[0], slot, a[1]);
        break;
    case ScriptKind::kIgnoreEvent:
        host->IgnoreEvent(a[0], slot, script);
        break;
    case ScriptKind::kDontUseMachineMode:
        host->SetDontUseMachineMode(a[0], slot);
        break;
    case ScriptKind::kWillNeverTerminate:
        host->SetNeverTerminates(a[0], slot);
        break;
    case ScriptKind::kAllowGroup:
    // A set bit bars the group, a clear one allows it. The change goes directly into the running
    // event's mask; without a running event a bad index is still reported, but nothing changes.
    case ScriptKind::kDisallowGroup: {
        const bool allow = statement->kind == ScriptKind::kAllowGroup;
        const int32_t group = a[0];
        // The smaller limit keeps the index inside the mask as well as inside the script's groups.
        // The count is asked for by ownerSlot_, the program index, not by the rack slot the other
        // calls use.
        const int32_t groups = std::min(host->GetScriptGroupCount(ownerSlot_), kGroupBits);
        if (group != -1 && (group < 0 || group >= groups)) {
            ReportRuntimeWarning(allow ? "wrong group index in allow_group!" : "wrong group index in disallow_group!");
            break;
        }
        uint64_t* mask = runEvent_ != nullptr ? runEvent_->groupMask : nullptr;
        if (mask == nullptr)
            break;
        if (group == -1) {
            std::fill(mask, mask + BEngineEvent::kGroupMaskWords, allow ? uint64_t(0) : ~uint64_t(0));
        } else {
            // Group 70 is bit 6 of word 1: 70 & 63 is 6 and 70 >> 6 is 1. The shifted 1 must be 64
            // bits wide, or groups past the width of an int would be undefined.
            const uint64_t bit = uint64_t(1) << (group & 63);
            mask[group >> 6] = allow ? mask[group >> 6] & ~bit : mask[group >> 6] | bit;
        }
        break;
    }
    case ScriptKind::kGetEventIds: {
        auto* array = dynamic_cast<VariableArray*>(GetUserVariable(statement->var));
        if (array == nullptr || array->elements.Size() <= 0)
            break;
        // One element is held back for the closing 0. An array of 8 takes up to 7 ids; an array of
        // 1 offers no room and just becomes 0. The clamp keeps that 0 inside the array whatever
        // count comes back.
        const int32_t size = array->elements.Size();
        const int32_t count = host->GetEventIds(slot, array->elements.begin(), size - 1);
        array->elements[std::clamp(count, 0, size - 1)] = 0;
        break;
    }
    case ScriptKind::kIgnoreController:
    case ScriptKind::kIgnoreMidi:
        if (runEvent_ != nullptr)
            runEvent_->ignoredAt = script;
        break;
    case ScriptKind::kSetController: {
        const int32_t controller = a[0];
        const int32_t value = a[1];
        int32_t command = BEngineEvent::kControlChange;
        bool valueOk = value >= 0 && value <= 127;
        // Two numbers beyond the plain controllers have their own commands: 128 is pitch bend with
        // -8192..8192, 129 channel pressure with 0..127. A bad value sends nothing, where set_midi
        // would correct it and go on.
        if (controller == 128) {
            command = BEngineEvent::kPitchBend;
            valueOk = value >= -8192 && value <= 8192;
        } else if (controller == 129) {
            command = BEngineEvent::kChannelPressure;
        } else if (controller < 0 || controller > 127) {
            ReportRuntimeWarning("set_controller: invalid parameter (controller)");
            break;
        }
        if (!valueOk) {
            ReportRuntimeWarning("set_controller: invalid parameter (value)");
            break;
        }
        host->CreateControllerEvent(channel, slot, source, script, command, controller, value, time);
        break;
    }
    case ScriptKind::kSetRpn:
    case ScriptKind::kSetNrpn:
        if (a[0] < 0 || a[0] > 16383) {
            ReportRuntimeWarning("set_rpn / set_nrpn: invalid parameter (controller)");
            break;
        }
        if (a[1] < 0 || a[1] > 16383) {
            ReportRuntimeWarning("set_rpn / set_nrpn: invalid parameter (value)");
            break;
        }
        host->CreateControllerEvent(channel, slot, source, script,
                                    statement->kind == ScriptKind::kSetRpn ? BEngineEvent::kRpn : BEngineEvent::kNrpn,
                                    a[0], a[1], time);
        break;
    case ScriptKind::kSetMidi:
        SetMidi(a);
        break;
    case ScriptKind::kRedirectMidi:
        // The two parts form the program index that RackSlotOfOwner takes apart: slot 2, entry 5
        // is 2 * 128 + 5 = 261. An entry above 127 would run into the next slot, hence the second
        // check.
        if (a[1] < 0 || a[1] > 63) {
            ReportRuntimeWarning("redirect_midi(): slot index out of bounds!");
            break;
        }
        if (a[2] < 0 || a[2] > 127) {
            ReportRuntimeWarning("redirect_midi(): sub-index out of bounds!");
            break;
        }
        if (!host->InstrumentExists(a[1] * 128 + a[2])) {
            ReportRuntimeWarning("redirect_midi(): target does not exist!");
            break;
        }
        host->RedirectMidi(a[0], a[1] * 128 + a[2]);
        break;
    case ScriptKind::kRedirectOutput:
        RedirectOutput(a);
        break;
    case ScriptKind::kCcDeliveryRequest:
        if (a[0] < 0 || a[0] > 128) {
            ReportRuntimeWarning("cc_delivery_request: invalid parameter (controller)");
            break;
        }
        host->RequestControllerDelivery(slot, a[0]);
        break;
    case ScriptKind::kResetRlsTrigCounter:
        if (a[0] < 0 || a[0] > 127) {
            ReportRuntimeWarning("wrong note number in _reset_rls_trig_counter()");
            break;
        }
        host->ResetReleaseTriggerTimer(slot, a[0], frame);
        break;
    default:
        break;
    }
    return true;
}

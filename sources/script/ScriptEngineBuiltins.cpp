// The keyboard, key-storage and instrument built-ins: arguments checked here,
// with the script's warnings; what they read and change is the instrument's,
// reached through the host. Work that must leave the audio thread goes to
// the engine's asynchronous queue.
#include "script/BScriptParser.h"

#include "script/BScriptVariables.h"
#include "script/ScriptArrayFile.h"

#include "ScriptGrammar.h"
#include "engine/events/BEngineEvent.h"
#include "script/ScriptHost.h"
#include "script/ScriptTree.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace scriptenginebuiltins {

using namespace ScriptKind;

// Counts characters without the terminator: the checks use strlen and a greater-than test, so 63
// characters pass and 64 fail.
constexpr size_t kPgsNameChars = 63;
constexpr int32_t kBeatSignal = 4;
// set_group_dyn_par_name names entries 0..63.
constexpr int32_t kDynamicParameterNames = 64;
constexpr int32_t kTimerSignal = 3;
// The k...Code constants fill AsyncCommand::code, which tells the host what work a queued command
// asks for. They are not listed in numeric order, so look through the whole block before adding
// one.
constexpr int32_t kVoiceLimitCode = 503;
constexpr int32_t kResetEngineCode = 505;
constexpr int32_t kUnloadSlotCode = 506;
constexpr int32_t kLoadPatchCode = 504;
// Slots 0 to 63: 64 names none either.
constexpr uint32_t kLastPatchSlot = 63;
constexpr int32_t kMidiObjectSizeCode = 512;
constexpr int32_t kLoadMidiFileCode = 658;
constexpr int32_t kSaveMidiFileCode = 659;
constexpr int32_t kSetSampleCode = 661;
constexpr int32_t kSetZoneParCode = 662;
constexpr int32_t kSetLoopParCode = 663;
// A parameter number the script passes to set_loop_par, not a command code, although its value
// lies among them.
constexpr int32_t kLoopParTuning = 525;
constexpr double kMaxLoopTuneOctaves = 12.0;
constexpr int32_t kMaxUserZones = 512;
constexpr int32_t kSaveArrayCode = 509;
constexpr int32_t kLoadArrayCode = 510;
// The string forms name their file; a dialog's file waits for the UI thread.
constexpr int32_t kArrayFilePathMode = 3;
constexpr int32_t kArrayFileDialogMode = 0;
// As make_instr_persistent and make_persistent keep a variable.
constexpr int32_t kInstrumentPersistent = 1;
constexpr int32_t kPersistent = 2;
// The load of load_midi_file (mf_insert_file has others).
constexpr int32_t kLoadWholeFile = 4;

// MIDI file event fields as mf_get_event_par numbers them.
constexpr int32_t kFieldChannel = 11;
constexpr int32_t kFieldCommand = 12;
constexpr int32_t kFieldByteOne = 13;
constexpr int32_t kFieldByteTwo = 14;
constexpr int32_t kFieldPosition = 21;
constexpr int32_t kFieldTrack = 22;
constexpr int32_t kFieldLength = 24;
constexpr int32_t kFieldId = 25;
constexpr int32_t kFieldMark = 26;
constexpr int32_t kCursorEvent = 0;

// The field a cursor reader or writer names; -1 for other kinds.
int32_t CursorField(int32_t kind)
{
    // A getter and its setter share one case, so both reach the same field. The track index and
    // the id have a getter here but no setter.
    switch (kind) {
    case kMfGetChannel: case kMfSetChannel: return kFieldChannel;
    case kMfGetCommand: case kMfSetCommand: return kFieldCommand;
    case kMfGetByteOne: case kMfSetByteOne: return kFieldByteOne;
    case kMfGetByteTwo: case kMfSetByteTwo: return kFieldByteTwo;
    case kMfGetPos: case kMfSetPos: return kFieldPosition;
    case kMfGetTrackIdx: return kFieldTrack;
    case kMfGetId: return kFieldId;
    case kMfGetNoteLength: case kMfGetLength: case kMfSetNoteLength: return kFieldLength;
    default: return -1;
    }
}

// The checks read every argument unsigned: a negative one fails them too.
bool Above(int32_t value, uint32_t limit)
{
    // -1 becomes 4294967295 when read as unsigned, so one comparison rejects values on both sides
    // of 0..limit. The limit itself passes.
    return uint32_t(value) > limit;
}

bool IsKey(int32_t key)
{
    return !Above(key, 127);
}

} // namespace scriptenginebuiltins

using namespace scriptenginebuiltins;

// Names the statement kinds ExecuteEngineBuiltin carries out, itself or through
// ExecuteMidiFileBuiltin. A kind added to either switch belongs in this list too, or this test
// denies it.
bool BScriptParser::IsEngineBuiltin(int32_t kind)
{
    switch (kind) {
    case kSetKeyType: case kSetKeyColor: case kSetKeyPressed: case kSetKeyName:
    case kGetKeyType: case kGetKeyColor: case kGetKeyTriggerstate:
    case kSetKeyrange: case kRemoveKeyrange: case kSetKeyPressedSupport: case kSetTouchstripPar:
    case kPgsSetKeyVal: case kPgsSetStrKeyVal:
    case kSetUiWidthPx: case kSetUiColor: case kSetSnapshotType: case kSetVoiceLimit:
    case kGetGroupPar: case kGetPurgeState: case kIsZoneEmpty: case kFindZone:
    case kMfGetNumTracks: case kMfGetNext: case kMfGetPrev: case kMfGetNextAt: case kMfGetPrevAt:
    case kMfGetFirst: case kMfGetLast: case kMfGetChannel: case kMfGetCommand: case kMfGetByteOne:
    case kMfGetByteTwo: case kMfGetEventPar: case kMfGetId: case kMfGetNoteLength: case kMfGetPos:
    case kMfGetTrackIdx: case kMfGetLength: case kMfSetChannel: case kMfSetCommand: case kMfSetByteOne:
    case kMfSetByteTwo: case kMfSetEventPar: case kMfSetNoteLength: case kMfSetMark: case kMfGetMark:
    case kMfReset: case kMfSetPos: case kMfSetLength: case kMfRemoveEvent: case kMfInsertEvent:
    case kMfSetBufferSize: case kMfGetBufferSize: case kLoadMidiFile: case kSaveMidiFile:
    case kMfSetExportArea: case kMfSetNumExportAreas: case kMfCopyExportArea: case kMfInsertFile:
    case kSetNumUserZones: case kSetSample: case kSetZonePar: case kSetLoopPar:
    case kSaveArray: case kLoadArray: case kSaveArrayStr: case kLoadArrayStr:
    case kResetEngine: case kUnloadSlot: case kPurgeGroup: case kLoadPatch: case kLoadNextPatch:
    case kSetEnginePar: case kGetEnginePar: case kLoadIrSample:
    case kGetFontId: case kGetZonePar: case kGetLoopPar: case kSetListener: case kChangeListenerPar:
    case kSetEngineParM: case kGetEngineParM: case kLoadIrSampleM: case kSetScriptTitle: case kSetGroupDynParName:
        return true;
    default:
        return false;
    }
}

// Evaluates the arguments once, then picks the work by kind. Built-ins that return nothing leave
// result at 0. Those that queue work answer the asynchronous id, and several of them answer -1
// when init lets the work run at once.
void BScriptParser::ExecuteEngineBuiltin(MPrsStatement* statement, int32_t& result)
{
    result = 0;
    // Arguments the statement lacks read as 0 or as empty text, so the cases below can use a[],
    // text and second without null checks. The numbers are evaluated before the strings, in
    // argument order.
    int32_t a[5] = {};
    for (int32_t i = 0; i < 5; ++i)
        if (statement->e[i] != nullptr)
            a[i] = EvalInt(statement->e[i]);
    char text[MPrsStringExpr::kMaxText + 1] = {};
    char second[MPrsStringExpr::kMaxText + 1] = {};
    if (statement->s1 != nullptr)
        EvalString(statement->s1, text, sizeof text);
    if (statement->s2 != nullptr)
        EvalString(statement->s2, second, sizeof second);
    // Set after the arguments, because evaluating them can move currentLine_ to a nested
    // expression's line, as EvalEngineInt does. Warnings below then name the line of this
    // statement.
    currentLine_ = statement->line;
    // This comes after the evaluation, so whatever the argument expressions do still happens
    // without a host; the built-in itself then has no effect and answers 0. The helpers called
    // below rely on this test and use host_ unchecked.
    if (host_ == nullptr)
        return;
    ScriptHost& host = *host_;
    const int32_t program = ownerSlot_;

    switch (statement->kind) {
    case kSetKeyType:
        // The setters test one argument after another and warn about the first that fails. The
        // host is called when no test failed, so a refused call changes nothing.
        if (!IsKey(a[0]))
            ReportRuntimeWarning("key number out of range (must be between 0 and 127!)");
        else if (Above(a[1], 2))
            ReportRuntimeWarning("the key type is not correct!");
        else
            host.SetScriptKeyType(program, a[0], a[1]);
        break;
    case kSetKeyColor:
        if (!IsKey(a[0]))
            ReportRuntimeWarning("key number out of range (must be between 0 and 127!)");
        else if (Above(a[1], 20))
            ReportRuntimeWarning("the key color is not correct!");
        else
            host.SetScriptKeyColour(program, a[0], a[1]);
        break;
    case kSetKeyPressed:
        if (!IsKey(a[0]))
            ReportRuntimeWarning("set_key_pressed() -> key number out of range (must be between 0 and 127!)");
        else if (Above(a[1], 1))
            ReportRuntimeWarning("set_key_pressed() -> the key pressed state is not correct!");
        else
            host.SetScriptKeyPressed(program, a[0], a[1]);
        break;
    case kSetKeyName:
        if (!IsKey(a[0]))
            ReportRuntimeWarning("set_key_name() -> key number out of range (must be between 0 and 127!)");
        else
            host.SetScriptKeyName(program, a[0], text);
        break;
    case kGetKeyTriggerstate:
    case kGetKeyColor:
    case kGetKeyType:
        // A key outside 0..127 reads as 0 without a warning, unlike in the setters. The info
        // number is a difference of enumerators, so kGetKeyType, kGetKeyColor and
        // kGetKeyTriggerstate must stay consecutive in that order; reordering them would read the
        // wrong property.
        if (IsKey(a[0]))
            // 0 the pressed state, 1 the colour, 2 the type.
            result = host.GetScriptKeyInfo(program, a[0], kGetKeyTriggerstate - statement->kind);
        break;
    case kSetKeyrange:
        if (!IsKey(a[0]) || !IsKey(a[1]))
            ReportRuntimeWarning("set_keyrange() -> noteNr must be between 0 or 127)");
        else
            host.SetScriptKeyRange(program, a[0], a[1], text);
        break;
    case kRemoveKeyrange:
        if (!IsKey(a[0]))
            ReportRuntimeWarning("remove_keyrange() -> noteNr must be between 0 or 127)");
        else
            host.RemoveScriptKeyRange(program, a[0]);
        break;
    case kSetKeyPressedSupport:
        if (Above(a[0], 1))
            ReportRuntimeWarning("set_key_pressed_support() -> 0 or 1)");
        else
            host.SetScriptKeyPressedSupport(program, a[0]);
        break;
    case kSetTouchstripPar:
        if (Above(a[0], 1))
            ReportRuntimeWarning("set_touchstrip_par() -> invalid touchstrip number)");
        else if (Above(a[1], 6))
            ReportRuntimeWarning("set_touchstrip_par() -> invalid touchstrip constant)");
        else
            host.SetScriptTouchstrip(program, a[0], a[1], a[2]);
        break;
    case kPgsSetKeyVal:
        // The value is set before the change is posted, and the post happens only after a
        // successful set. A full queue therefore costs the callback, not the stored value.
        if (!host.SetPgsKeyValue(program, text, a[0], a[1]))
            ReportRuntimeWarning("pgs_set_key_val(): wrong parameter(s)");
        else if (!host.PostPgsChanged(program, ownerScriptSlot_))
            ReportRuntimeWarning("pgs_set_key_val(): couldn't create PGS callback event (queue full)!");
        break;
    case kPgsSetStrKeyVal:
        if (!host.SetPgsStringKeyValue(program, text, second))
            ReportRuntimeWarning("pgs_set_key_str_val(): wrong parameter(s)");
        else if (!host.PostPgsChanged(program, ownerScriptSlot_))
            ReportRuntimeWarning("pgs_set_key_str_val(): couldn't create PGS callback event (queue full)!");
        break;
    case kSetUiWidthPx:
        SetUIWidth(a[0]);
        break;
    case kSetUiColor:
        SetUIColor(a[0]);
        break;
    case kGetFontId:
        result = RegisterFontName(text);
        break;
    case kSetEngineParM:
        SetEngineParameterMulti(a);
        break;
    case kGetEngineParM:
        result = GetEngineParameterMulti(a);
        break;
    case kGetZonePar:
        result = GetZoneParQuery(a[0], a[1]);
        break;
    case kGetLoopPar:
        result = GetLoopParQuery(a[0], a[1], a[2]);
        break;
    case kSetListener:
    case kChangeListenerPar:
        // Besides refusing unknown signals, this bounds the index into listenerValues_ below,
        // which uses signal numbers 1 to 4 directly.
        if (a[0] < 1 || a[0] > 4) {
            ReportRuntimeWarning("The signal type is not valid!");
        } else if (a[0] == kBeatSignal && a[1] != 0 && (a[1] > 24 || a[1] < 0 || 96 % a[1] != 0)) {
            // A divisor must lie in 1..24 and divide 96: 16 passes, 5 leaves a remainder of 1 and
            // fails, and 32 divides 96 but is too large. 0 is let through as off, and testing for
            // it first keeps it out of the modulo.
            ReportRuntimeWarning("Beat timer divisor is not valid!");
        } else {
            // The script's own number is kept here, while the host gets the rate derived below. A
            // timer value of -5 is stored as -5 but sent as 0.
            listenerValues_[size_t(a[0])] = a[1];
            // Signals other than timer and beat are just on or off, so a value of 7 becomes 1. The
            // timer passes its value with negatives raised to 0, and the beat passes its divisor,
            // already checked above.
            int32_t rate = a[1] != 0 ? 1 : 0;
            if (a[0] == kTimerSignal)
                rate = std::max(a[1], 0);
            else if (a[0] == kBeatSignal)
                rate = a[1];
            if (statement->kind == kSetListener)
                host.SetScriptListener(ownerSlot_, ownerScriptSlot_, a[0], rate);
            else
                host.ChangeScriptListener(ownerSlot_, ownerScriptSlot_, a[0], rate);
        }
        break;
    case kSetSnapshotType:
        if (Above(a[0], 1))
            ReportRuntimeWarning("set_snapshot_type() -> 0 or 1)");
        else
            host.SetScriptSnapshotType(program, a[0]);
        break;
    case kSetVoiceLimit: {
        // During init the limit is set directly and -1 says there is no id to wait for. In other
        // callbacks the same two arguments travel in a command, and the script gets its id.
        if (runKind_ == kInitCallback) {
            host.SetScriptVoiceLimit(program, a[0], a[1]);
            result = -1;
            break;
        }
        ScriptHost::AsyncCommand command;
        command.code = kVoiceLimitCode;
        command.args[0] = a[0];
        command.args[1] = a[1];
        result = PostAsyncCommand(command);
        break;
    }
    case kGetGroupPar:
        result = host.GetScriptGroupParameter(program, a[0], a[1]);
        break;
    case kGetPurgeState:
        // The sense is turned round: the host says whether the group is purged, the script reads 1
        // for a group that is not.
        result = host.IsScriptGroupPurged(program, a[0]) ? 0 : 1;
        break;
    case kFindZone:
        result = FindZoneQuery(text);
        break;
    case kIsZoneEmpty:
        // An unknown id gets a warning and then counts as empty, so a script that tests for 1
        // treats a missing zone like one without a sample.
        if (host.FindScriptZoneIndex(program, a[0]) < 0) {
            char warning[64];
            std::snprintf(warning, sizeof warning, "Zone with Id %d doesn't exist.", a[0]);
            ReportRuntimeWarning(warning);
            result = 1;
        } else {
            result = host.IsScriptZoneEmpty(program, a[0]) ? 1 : 0;
        }
        break;
    case kSetNumUserZones: {
        // A count above 512 is refused as a whole and not cut down to 512, while a negative count
        // is taken as 0.
        if (a[0] > kMaxUserZones) {
            char warning[64];
            std::snprintf(warning, sizeof warning, "You cannot have more than %d user zones.", kMaxUserZones);
            ReportRuntimeWarning(warning);
        } else {
            host.SetScriptUserZoneCount(program, ownerScriptSlot_, std::max(a[0], 0));
        }
        // The end of init keeps the zones this list names (an empty one
        // drops them), so a refused count keeps the current zones too.
        userZoneIds_.clear();
        // The ids are read back from the host and not worked out from the requested count, so the
        // list matches the zones that exist after either branch above.
        const int32_t count = host.GetScriptUserZoneIdCount(program);
        for (int32_t i = 0; i < count; ++i)
            userZoneIds_.push_back(host.GetScriptUserZoneId(program, i));
        break;
    }
    case kSetSample:
    case kSetZonePar:
    case kSetLoopPar:
        ExecuteUserZoneBuiltin(statement->kind, a, text, result);
        break;
    case kSaveArray: case kLoadArray: case kSaveArrayStr: case kLoadArrayStr:
        ExecuteArrayFileBuiltin(*statement, a, text, result);
        break;
    case kPurgeGroup:
        // Every call of the run answers the one id of the command its end queues.
        if (!host.MarkScriptGroupPurge(program, a[0], a[1] != 0))
            break;
        // The flag also records that purgeAsyncId_ belongs to this run. The first group marked
        // allocates the id and sets the flag; a second and third purge_group then reuse it, so one
        // wait covers them. If the host refuses the mark, the case has already ended with result
        // 0.
        if ((deferredTask_ & kGroupsPurgedFlag) == 0) {
            const int32_t channel = runEvent_ != nullptr ? runEvent_->channel : 0;
            purgeAsyncId_ = host.AllocateScriptAsyncId(channel, program, ownerScriptSlot_);
            deferredTask_ |= kGroupsPurgedFlag;
        }
        result = purgeAsyncId_;
        break;
    case kResetEngine:
    case kUnloadSlot: {
        // The multi's work on the rack waits for the editing thread.
        ScriptHost::AsyncCommand command;
        // Both kinds send their first argument along; the code alone tells the two apart.
        command.code = statement->kind == kResetEngine ? kResetEngineCode : kUnloadSlotCode;
        command.args[0] = a[0];
        result = PostAsyncCommand(command);
        break;
    }
    case kSetEnginePar:
        result = SetEngineParameter(a);
        break;
    case kGetEnginePar:
        result = GetEngineParameter(a);
        break;
    case kLoadIrSample:
        result = LoadImpulseResponse(a, text);
        break;
    case kLoadIrSampleM:
        result = LoadOutputImpulseResponse(a, text);
        break;
    case kSetScriptTitle:
        host.SetScriptSlotTitle(ownerSlot_, ownerScriptSlot_, text);
        break;
    case kSetGroupDynParName:
        // An index outside 0..63 is ignored without a warning.
        if (a[0] >= 0 && a[0] < kDynamicParameterNames)
            host.SetScriptDynamicParameterName(ownerSlot_, a[0], text);
        break;
    case kLoadPatch:
    case kLoadNextPatch: {
        const bool next = statement->kind == kLoadNextPatch;
        // The two forms order their arguments differently: load_patch has the slot first, the next
        // form has the direction first and the slot second. Reading a[0] for both would take a
        // direction for a slot.
        const int32_t slot = next ? a[1] : a[0];
        // The cast turns a negative slot into a huge number, so this one test covers both ends of
        // 0..63. Leaving here queues nothing and answers 0.
        if (static_cast<uint32_t>(slot) > kLastPatchSlot) {
            ReportRuntimeWarning("load_patch(): slot doesn't exist");
            break;
        }
        ScriptHost::AsyncCommand command;
        command.code = kLoadPatchCode;
        command.args[0] = slot;
        // The next form steps from the slot's own file; a step of 0 would name none.
        command.args[1] = next ? (a[0] > 0 ? 1 : -1) : 0;
        if (!next)
            command.texts[0] = text;
        result = PostAsyncCommand(command);
        break;
    }
    default:
        // Kinds without a case above go on to the MIDI file switch. One that is unknown there as
        // well does nothing and leaves result at 0.
        ExecuteMidiFileBuiltin(statement->kind, a, text, result);
        break;
    }
}

// Handles set_sample, set_zone_par and set_loop_par, which share their zone checks. The caller
// must have made sure that host_ is set. The result is -1 for a refused call and for one done
// during init, otherwise the id of the queued command.
void BScriptParser::ExecuteUserZoneBuiltin(int32_t kind, const int32_t* a, const char* text, int32_t& result)
{
    ScriptHost& host = *host_;
    const int32_t program = ownerSlot_;
    const int32_t zoneId = a[0];
    result = -1;
    // Existence is tested before ownership, so a wrong id is reported as missing and not as a zone
    // that is no user zone.
    if (host.FindScriptZoneIndex(program, zoneId) < 0) {
        char warning[64];
        std::snprintf(warning, sizeof warning, "Zone with Id %d doesn't exist.", zoneId);
        ReportRuntimeWarning(warning);
        return;
    }
    if (!host.IsScriptUserZone(program, zoneId)) {
        ReportRuntimeWarning(kind == kSetSample   ? "set_sample can only be used for user zones."
                             : kind == kSetLoopPar ? "set_loop_par can only be used for user zones."
                                                   : "set_zone_par can only be used for user zones.");
        return;
    }
    // For the tuning parameter, a[3] = 600 gives 600 / 1200 = 0.5 octaves, and 18000 gives 15,
    // which is clamped to 12. Dividing by 1200.0 matters: integer division would turn 600 into 0.
    if (kind == kSetLoopPar) {
        // The tuning in cents becomes octaves; the other values stay.
        const double value = a[2] == kLoopParTuning
                                 ? std::clamp(a[3] / 1200.0, -kMaxLoopTuneOctaves, kMaxLoopTuneOctaves)
                                 : double(a[3]);
        if (runKind_ == kInitCallback) {
            host.SetScriptZoneLoopParameter(program, zoneId, a[1], a[2], value);
            return;
        }
        ScriptHost::AsyncCommand command;
        command.code = kSetLoopParCode;
        command.args[0] = zoneId;
        command.args[1] = a[1];
        command.args[2] = a[2];
        // The value goes into numbers and not args, because the tuning is a fraction that an
        // integer would lose.
        command.numbers[0] = value;
        result = PostAsyncCommand(command);
        return;
    }
    // Init applies the change before the next statement runs, so later init code can build on it.
    if (runKind_ == kInitCallback) {
        if (kind == kSetSample)
            host.ReplaceScriptZoneSample(program, zoneId, text);
        else
            host.SetScriptZoneParameter(program, zoneId, a[1], a[2]);
        return;
    }
    // Outside init the change waits for the editing thread; a range change
    // also has the run queue the zones-changed command after it.
    if (kind == kSetZonePar)
        deferredTask_ |= kZonesChangedFlag;
    // One layout serves both kinds. set_zone_par uses args 1 and 2 for the parameter and its
    // value, while set_sample sends its file in texts[0].
    ScriptHost::AsyncCommand command;
    command.code = kind == kSetSample ? kSetSampleCode : kSetZoneParCode;
    command.args[0] = zoneId;
    command.args[1] = a[1];
    command.args[2] = a[2];
    if (kind == kSetSample)
        command.texts[0] = text;
    result = PostAsyncCommand(command);
}

// Saves or loads one script array. A load during init that needs no dialog happens here and now;
// the other combinations become a command for the asynchronous queue. Needs host_ to be set, as
// the caller checks.
void BScriptParser::ExecuteArrayFileBuiltin(const MPrsStatement& statement, const int32_t* a, const char* text,
                                            int32_t& result)
{
    ScriptHost& host = *host_;
    // A variable that cannot be found ends the call with no warning, and the result stays 0.
    const VariableBase* variable = GetUserVariable(statement.var);
    if (variable == nullptr)
        return;
    const bool strings = variable->kind == kKindStringArray;
    const bool save = statement.kind == kSaveArray || statement.kind == kSaveArrayStr;
    const bool named = statement.kind == kSaveArrayStr || statement.kind == kLoadArrayStr;
    // The forms that name a file fix the mode to 3 and ignore a[0]; the plain forms take the mode
    // from the script and pass an empty path.
    const int32_t mode = named ? kArrayFilePathMode : a[0];
    const char* path = named ? text : "";
    // A save during init is queued like one made later, and so is a load in mode 0, since init
    // cannot wait for a dialog.
    if (!save && runKind_ == kInitCallback && mode != kArrayFileDialogMode) {
        // At once, before init goes on. The array keeps its stored value
        // from now on, restored first: a failed read leaves that.
        ReadPersistentVar(variable->name.c_str());
        // Looked up a second time because variable points to a const object and cannot be written
        // through. The forms with a file name get kPersistent, the plain ones
        // kInstrumentPersistent.
        GetUserVariable(statement.var)->persistence = named ? kPersistent : kInstrumentPersistent;
        // A negative size leaves with result 0, not -1, and by then the persistence above has
        // already changed.
        const int32_t size = GetArraySizeByName(variable->name.c_str(), strings);
        if (size < 0)
            return;
        std::string message;
        // One of the two vectors gets the array's size and the other stays empty. An integer array
        // of 128 gives 128 zeros in values and no texts; a string array gives the reverse.
        std::vector<int32_t> values(static_cast<size_t>(strings ? 0 : size), 0);
        std::vector<std::string> texts(static_cast<size_t>(strings ? size : 0));
        // The file is read into these local vectors, and the array is replaced after a successful
        // read. A failed read therefore leaves the array as ReadPersistentVar set it.
        if (LoadScriptArrayFile(host, ownerSlot_, variable->name.c_str(), mode, path, strings, values, texts, &message)) {
            if (strings)
                ReplaceStringArrayValues(variable->name.c_str(), texts);
            else
                ReplaceIntArrayValues(variable->name.c_str(), values);
        }
        // Tested apart from the outcome, so a message that comes with a successful load is
        // reported too.
        if (!message.empty())
            ReportRuntimeWarning(message.c_str());
        // The load is over, successful or not, so there is no id for the script to wait for.
        result = -1;
        return;
    }
    // The command identifies the array by its name and by a flag for string arrays. The path is
    // empty unless the statement itself named the file.
    ScriptHost::AsyncCommand command;
    command.code = save ? kSaveArrayCode : kLoadArrayCode;
    command.args[0] = mode;
    command.args[1] = strings ? 1 : 0;
    command.texts[0] = variable->name.c_str();
    command.texts[1] = path;
    result = PostAsyncCommand(command);
}

// Carries out the mf_ built-ins and the loading and saving of MIDI files. Reading and editing
// events goes straight to the host in every callback; resizing, loading and inserting files depend
// on whether init is running. Needs host_ to be set, as the caller checks.
void BScriptParser::ExecuteMidiFileBuiltin(int32_t kind, const int32_t* a, const char* text, int32_t& result)
{
    ScriptHost& host = *host_;
    const int32_t program = ownerSlot_;
    // Work that builds storage or touches files runs at once in init, else
    // later off the audio thread: the script gets the asynchronous id.
    auto post = [&](int32_t code, int32_t first, int32_t second, const char* path, int32_t third = 0) {
        // The id is written to result through the capture, so a case that posts has nothing left
        // to set. The third number follows the path in the parameter list because few callers need
        // it.
        ScriptHost::AsyncCommand command;
        command.code = code;
        command.args[0] = first;
        command.args[1] = second;
        command.args[2] = third;
        command.texts[0] = path;
        result = PostAsyncCommand(command);
    };
    const bool init = runKind_ == kInitCallback;
    // Worked out once for the cursor readers and writers below. It is -1 for the other kinds,
    // whose cases do not use it.
    const int32_t field = CursorField(kind);
    switch (kind) {
    case kMfGetNumTracks: result = host.GetScriptMidiTrackCount(program); break;
    case kMfGetBufferSize: result = host.GetScriptMidiEventCount(program); break;
    // The second argument numbers the move: 0 next, 1 first, 2 next at, 3 previous, 4 last, 5
    // previous at. The two "at" forms also pass a position in a[1]; the others pass 0 there.
    case kMfGetNext: host.MoveScriptMidiCursor(program, 0, a[0], 0); break;
    case kMfGetFirst: host.MoveScriptMidiCursor(program, 1, a[0], 0); break;
    case kMfGetNextAt: host.MoveScriptMidiCursor(program, 2, a[0], a[1]); break;
    case kMfGetPrev: host.MoveScriptMidiCursor(program, 3, a[0], 0); break;
    case kMfGetLast: host.MoveScriptMidiCursor(program, 4, a[0], 0); break;
    case kMfGetPrevAt: host.MoveScriptMidiCursor(program, 5, a[0], a[1]); break;
    case kMfGetChannel: case kMfGetCommand: case kMfGetByteOne: case kMfGetByteTwo: case kMfGetPos:
    case kMfGetTrackIdx: case kMfGetId: case kMfGetNoteLength: case kMfGetLength:
        // Event 0 stands for the one under the cursor, so these readers depend on an earlier
        // cursor move. mf_get_event_par below names its event and field itself.
        result = host.GetScriptMidiField(program, kCursorEvent, field, 0);
        break;
    case kMfGetEventPar: result = host.GetScriptMidiField(program, a[0], a[1], 0); break;
    case kMfGetMark: result = host.GetScriptMidiField(program, a[0], kFieldMark, a[1]); break;
    case kMfSetChannel: case kMfSetCommand: case kMfSetByteOne: case kMfSetByteTwo: case kMfSetPos:
    case kMfSetNoteLength:
        host.SetScriptMidiField(program, kCursorEvent, field, a[0], 0);
        break;
    case kMfSetEventPar: host.SetScriptMidiField(program, a[0], a[1], a[2], 0); break;
    // Switching mark 4 on passes 4 with a last argument of 1. Switching it off passes ~4, the mask
    // with that one bit cleared, with a last argument of 0.
    case kMfSetMark:
        // On adds the mark; off keeps every other mark.
        host.SetScriptMidiField(program, a[0], kFieldMark, a[2] != 0 ? a[1] : ~a[1], a[2] != 0 ? 1 : 0);
        break;
    case kMfSetLength: break;
    case kMfRemoveEvent: host.RemoveScriptMidiEvents(program, a[0]); break;
    case kMfInsertEvent: result = host.InsertScriptMidiEvent(program, a[0], a[1], a[2], a[3], a[4]); break;
    case kMfReset:
    case kMfSetBufferSize: {
        // The two paths encode a reset differently: the command carries size 0 with a 1 beside it,
        // the direct call a size of -1. Keep them apart when changing either one.
        const bool reset = kind == kMfReset;
        if (!init) {
            post(kMidiObjectSizeCode, reset ? 0 : a[0], reset ? 1 : 0, nullptr);
            break;
        }
        host.ResizeScriptMidiObject(program, reset ? -1 : a[0]);
        result = -1;
        break;
    }
    case kLoadMidiFile:
        if (!init) {
            // Shares its command code with mf_insert_file. The mode tells them apart: 4 here, 0 to
            // 2 for an insert.
            post(kLoadMidiFileCode, kLoadWholeFile, 0, text);
            break;
        }
        host.LoadScriptMidiFile(program, text);
        result = -1;
        break;
    // Posted even during init, unlike the loads, so the script gets an id here in every callback.
    case kSaveMidiFile: post(kSaveMidiFileCode, 0, 0, text); break;
    case kMfInsertFile: {
        int32_t mode = a[2];
        // A bad mode draws a warning but does not stop the insert, which goes on with mode 0.
        if (Above(mode, 2)) {
            ReportRuntimeWarning("mf_insert_file(): mode not valid");
            mode = 0;
        }
        if (!init) {
            // The command takes the mode first and a[1] last, while the direct call below takes
            // a[0], a[1] and then the mode.
            post(kLoadMidiFileCode, mode, a[0], text, a[1]);
            break;
        }
        host.InsertScriptMidiFile(program, text, a[0], a[1], mode);
        result = -1;
        break;
    }
    case kMfSetExportArea: result = host.SetScriptMidiExportArea(program, text, a[0], a[1], a[2], a[3]); break;
    case kMfSetNumExportAreas:
        // A negative count is dropped without a warning; 0 is passed on.
        if (a[0] >= 0)
            host.SetScriptMidiExportAreaCount(program, a[0]);
        break;
    case kMfCopyExportArea:
        if (a[0] >= 0)
            host.CopyScriptMidiExportArea(program, a[0]);
        break;
    default: break;
    }
}

// Stamps a command with its sender and hands it to the host, which must be set. With newId false,
// the asyncId the caller put into the command is kept and returned, so a follow-up can share an id
// given out earlier.
int32_t BScriptParser::PostAsyncCommand(ScriptHost::AsyncCommand& command, bool newId)
{
    // The id is allocated for the channel of the event that started the run, or for channel 0 when
    // the run has no event.
    const int32_t channel = runEvent_ != nullptr ? runEvent_->channel : 0;
    command.program = ownerSlot_;
    if (newId)
        command.asyncId = host_->AllocateScriptAsyncId(channel, ownerSlot_, ownerScriptSlot_);
    command.scriptSlot = ownerScriptSlot_;
    // Records which compile of the script sent the command; the slot alone would not show that the
    // script was compiled again since.
    command.scriptSerial = compileSerial_;
    host_->PostScriptAsyncCommand(command);
    return command.asyncId;
}

// Evaluates built-ins used as integers inside expressions. As with the statements, arguments come
// first, then the line for warnings, then the host test. Without a host the answer is 0.
int32_t BScriptParser::EvalEngineInt(const MPrsExpression& x)
{
    const int32_t argument = EvalInt(x.e1);
    char key[MPrsStringExpr::kMaxText + 1] = {};
    if (x.s1 != nullptr)
        EvalString(x.s1, key, sizeof key);
    currentLine_ = x.line;
    if (host_ == nullptr)
        return 0;
    switch (x.kind) {
    case kKeyRangeMinNote:
    case kKeyRangeMaxNote:
        // A bad key answers -1 and not 0, since 0 is itself a valid key number.
        if (!IsKey(argument)) {
            ReportRuntimeWarning(x.kind == kKeyRangeMinNote
                                     ? "get_keyrange_min_note() -> noteNr must be between 0 or 127)"
                                     : "get_keyrange_max_note() -> noteNr must be between 0 or 127)");
            return -1;
        }
        // One host call serves both bounds; the last argument is true for the upper one.
        return host_->GetScriptKeyRangeBound(ownerSlot_, argument, x.kind == kKeyRangeMaxNote);
    case kGetVoiceLimit:
        if (Above(argument, 1)) {
            ReportRuntimeWarning("get_max_voices() -> type must be between 0 or 1)");
            return -1;
        }
        return host_->GetScriptVoiceLimit(ownerSlot_, argument);
    case kPgsGetKeyVal: {
        int32_t value = 0;
        // A failed lookup warns and answers 0, so the script cannot tell it from a stored 0 by the
        // value alone.
        if (!host_->GetPgsKeyValue(ownerSlot_, key, argument, value)) {
            ReportRuntimeWarning("pgs_get_key_value(): error in parameter(s)");
            return 0;
        }
        return value;
    }
    default:
        return 0;
    }
}

// Tests whether a key exists. A missing key is an ordinary false and draws no warning, and so is a
// missing host.
bool BScriptParser::EvalEngineCondition(const MPrsExpression& x)
{
    char key[MPrsStringExpr::kMaxText + 1] = {};
    if (x.s1 != nullptr)
        EvalString(x.s1, key, sizeof key);
    if (host_ == nullptr)
        return false;
    // Kinds other than kPgsKeyExists are taken as the string key test, so a further condition
    // needs its own branch here.
    return x.kind == kPgsKeyExists ? host_->HasPgsKey(ownerSlot_, key) : host_->HasPgsStringKey(ownerSlot_, key);
}

void BScriptParser::EvalEngineString(const MPrsStringExpr& x, char* out, size_t size)
{
    // Ending the text first means that the early returns below leave an empty string and not stale
    // characters. With a size of 0 the buffer is not touched.
    if (size > 0)
        out[0] = '\0';
    // Handled before the keyboard texts because it is looked up by name and not by key number, and
    // because the multi script test below must not apply to it.
    if (x.kind == kPgsGetStrKeyVal) {
        char key[MPrsStringExpr::kMaxText + 1] = {};
        if (x.left != nullptr)
            EvalString(x.left, key, sizeof key);
        currentLine_ = x.line;
        // The host is tested first, so a missing host gives the empty text without a warning,
        // while a failed lookup does warn.
        if (host_ != nullptr && !host_->GetPgsStringKeyValue(ownerSlot_, key, out, size))
            ReportRuntimeWarning("pgs_get_str_key_value(): error in parameter(s)");
        return;
    }
    const int32_t key = EvalInt(x.e[0]);
    // A multi script has no keyboard: the empty text.
    if (host_ == nullptr || IsMultiScript() || !IsKey(key))
        return;
    // Reached with a key in 0..127; other numbers left above with the empty text and no warning.
    if (x.kind == kGetKeyName)
        host_->GetScriptKeyName(ownerSlot_, key, out, size);
    else
        host_->GetScriptKeyRangeName(ownerSlot_, key, out, size);
}

// Creates an integer key with the given size, or a string key when size is negative. The sign also
// picks the call context that is checked and the wording of the warnings.
void BScriptParser::CreatePgsKey(const char* name, int32_t size)
{
    const bool text = size < 0;
    // The order matters: a check-only pass leaves before CheckCallContext runs, while a pass with
    // side effects switched off still has its context checked.
    if (checkOnly_ || !CheckCallContext(text ? K_PGS_CREATE_STR_KEY : K_PGS_CREATE_KEY) || !applySideEffects_)
        return;
    if (name == nullptr || std::strlen(name) > kPgsNameChars) {
        ReportRuntimeWarning(text ? "pgs_create_str_key(): key identifier too long!"
                                  : "pgs_create_key(): key identifier too long!");
        return;
    }
    const bool made = host_ != nullptr && (text ? host_->CreatePgsStringKey(ownerSlot_, name)
                                                : host_->CreatePgsKey(ownerSlot_, name, size));
    // A missing host ends up here too, with the same warning as a refusal by the host.
    if (!made)
        ReportRuntimeWarning(text ? "pgs_create_str_key(): wrong parameter(s) in call"
                                  : "pgs_create_key(): wrong parameter(s) in call");
}

// Checks a key name at compile time and reports a compile error, whereas CreatePgsKey gives a
// runtime warning for the same limit. True means compiling can go on.
bool BScriptParser::PgsKeyNameFits(int token, const char* name)
{
    // A null name passes as well, and testing it before strlen keeps the length check from reading
    // through it.
    if (checkOnly_ || IsMultiScript() || name == nullptr || std::strlen(name) <= kPgsNameChars)
        return true;
    const char* message = "";
    // The token chooses the message and nothing else. The default covers the string key test, so a
    // new token without a case would be reported under that name.
    switch (token) {
    case K_PGS_GET_KEY_VAL: message = "pgs_get_key_val(): key identifier too long!"; break;
    case K_PGS_GET_STR_KEY_VAL: message = "pgs_get_str_key_val(): key identifier too long!"; break;
    case K_PGS_KEY_EXISTS: message = "pgs_key_exists(): key identifier too long!"; break;
    case K_PGS_SET_KEY_VAL: message = "pgs_set_key_val(): key identifier too long!"; break;
    case K_PGS_SET_STR_KEY_VAL: message = "pgs_set_str_key_val(): key identifier too long!"; break;
    default: message = "pgs_str_key_exists(): key identifier too long!"; break;
    }
    ReportCompileError(message);
    return false;
}

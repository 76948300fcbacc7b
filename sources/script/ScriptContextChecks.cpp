#include "script/BScriptParser.h"

#include "ScriptGrammar.h"
#include "script/BScriptVariables.h"

#include <cstdint>
#include <initializer_list>
#include <string>

namespace {

// Callback kinds as bits of a set; bit 0 is the user function.
enum ContextCallback : int32_t {
    kCtxFunction = 0,
    kCtxNote = 1,
    kCtxRelease = 2,
    kCtxController = 3,
    kCtxPolyAt = 4,
    kCtxInit = 5,
    kCtxUIControl = 6,
    kCtxUIUpdate = 7,
    kCtxPgsChanged = 8,
    kCtxMidiIn = 9,
    kCtxRpn = 10,
    kCtxNrpn = 11,
    kCtxListener = 12,
    kCtxAsyncComplete = 13,
    kCtxPersistenceChanged = 14,
};

constexpr uint32_t ContextBits(std::initializer_list<ContextCallback> kinds)
{
    uint32_t bits = 0;
    for (ContextCallback kind : kinds)
        bits |= 1u << kind;
    return bits;
}

constexpr uint32_t kCtxEvery = (1u << BScriptParser::kCallbackTypeCount) - 1;
constexpr uint32_t kCtxNotInit = kCtxEvery & ~(1u << kCtxInit);
constexpr uint32_t kCtxOnlyInit = 1u << kCtxInit;

enum class ScriptPlace : uint8_t { Any, Instrument, Multi };

// One built-in call: where it may stand and what a refusal says. A null
// message means no check of that kind; the same text in both covers both.
struct CallContextRule {
    int token;
    ScriptPlace place;
    const char* placeMessage;
    uint32_t callbacks;
    const char* callbackMessage;
    // Refused in init although init is among the callbacks, with its own text.
    const char* initMessage = nullptr;
    bool callbackFirst = false;
};

constexpr ScriptPlace kInst = ScriptPlace::Instrument;
constexpr ScriptPlace kMulti = ScriptPlace::Multi;
constexpr ScriptPlace kAny = ScriptPlace::Any;

const CallContextRule kCallContextRules[] = {
    // Instrument scripts only.
    {K_GET_ENGINE_PAR, kInst, "get_engine_par() may only be called from a instrument script!", kCtxEvery, nullptr},
    {K_SET_ENGINE_PAR, kInst, "set_engine_par() may only be called from a instrument script!", kCtxEvery, nullptr},
    {K_LOAD_IR_SAMPLE, kInst, "load_ir_sample() may only be called from a instrument script!", kCtxEvery, nullptr},
    {K_LOAD_MIDI_FILE, kInst, "load_midi_file() may only be called from a instrument script!", kCtxEvery, nullptr},
    {K_GET_PURGE_STATE, kInst, "get_purge_state() may not be called from a multi script!", kCtxEvery, nullptr},
    {K_IS_ZONE_EMPTY, kInst, "IsZoneEmpty() may not be called from a multi script!", kCtxEvery, nullptr},
    {K_GET_VOICE_LIMIT, kInst, "get_voice_limit() is not allowed in the Multiscript!", kCtxEvery, nullptr},
    {K_GET_KEYRANGE_MIN_NOTE, kInst, "get_keyrange_min_note() is not allowed in the Multiscript!", kCtxEvery, nullptr},
    {K_GET_KEYRANGE_MAX_NOTE, kInst, "get_keyrange_max_note() is not allowed in the Multiscript!", kCtxEvery, nullptr},
    {K_GET_GROUP_PAR, kInst, "get_group_par() is not allowed in the Multiscript!", kCtxEvery, nullptr},
    {K_SET_VOICE_LIMIT, kInst, "set_voice_limit() is not allowed in the Multiscript!", kCtxEvery, nullptr},
    {K_GET_ZONE_PAR, kInst, "get_zone_par() is not allowed in the Multiscript!", kCtxEvery, nullptr},
    {K_SET_KEYRANGE, kInst, "set_keyrange() is not allowed in the Multiscript!", kCtxEvery, nullptr},
    {K_SET_SAMPLE, kInst, "set_sample() is not allowed in the Multiscript!", kCtxEvery, nullptr},
    {K_SET_ZONE_PAR, kInst, "set_zone_par() is not allowed in the Multiscript!", kCtxEvery, nullptr},
    {K_GET_LOOP_PAR, kInst, "get_loop_par() is not allowed in the Multiscript!", kCtxEvery, nullptr},
    {K_SET_LOOP_PAR, kInst, "set_loop_par() is not allowed in the Multiscript!", kCtxEvery, nullptr},
    {K_SET_TOUCHSTRIP_PAR, kInst, "set_touchstrip_par() is not allowed in the Multiscript!", kCtxEvery, nullptr},
    {K_SET_KEY_NAME, kInst, "set_key_name() is not allowed in the Multiscript!", kCtxEvery, nullptr},
    {K_SET_KEY_COLOR, kInst, "set_key_color() is not allowed in the Multiscript!", kCtxEvery, nullptr},
    {K_SET_KEY_TYPE, kInst, "set_key_type() is not allowed in the Multiscript!", kCtxEvery, nullptr},
    {K_SET_KEY_PRESSED, kInst, "set_key_pressed() is not allowed in the Multiscript!", kCtxEvery, nullptr},
    {K_GET_KEY_TYPE, kInst, "get_key_type() is not allowed in the Multiscript!", kCtxEvery, nullptr},
    {K_GET_KEY_COLOR, kInst, "get_key_color() is not allowed in the Multiscript!", kCtxEvery, nullptr},
    {K_GET_KEY_TRIGGERSTATE, kInst, "get_key_triggerstate() is not allowed in the Multiscript!", kCtxEvery, nullptr},
    {K_REMOVE_KEYRANGE, kInst, "remove_keyrange() is not allowed in the Multiscript!", kCtxEvery, nullptr},
    {K_SET_KEY_PRESSED_SUPPORT, kInst, "set_key_pressed_support() is not allowed in the Multiscript!", kCtxEvery,
     nullptr},
    {K_GET_SAMPLE, kInst, "get_sample() is not allowed in the Multiscript!", kCtxEvery, nullptr},
    {K_MF_COPY_EXPORT_AREA, kInst, "mf_copy_export_area() is not allowed here!", kCtxEvery, nullptr},
    {K_SET_CONTROLLER, kInst, "set_controller() is not allowed in a multi script!", kCtxEvery, nullptr},
    {K_SET_RPN, kInst, "set_rpn() is not allowed in a multi script!", kCtxEvery, nullptr},
    {K_SET_NRPN, kInst, "set_nrpn() is not allowed in a multi script!", kCtxEvery, nullptr},
    {K_SET_SKIN_OFFSET, kInst, "set_skin_offset() is not allowed in a multi script!", kCtxEvery, nullptr},
    {K_CC_DELIVERY_REQUEST, kInst, "cc_delivery_request() is only allowed in an instrument script!", kCtxEvery,
     nullptr},
    {K_SET_UI_COLOR, kInst, "set_ui_color() is only allowed in an instrument script!", kCtxEvery, nullptr},
    {K_REDIRECT_OUTPUT, kInst, "redirect_output() is only allowed in an instrument script!", kCtxNotInit,
     "redirect_output() is not allowed in this callback type!"},
    {K_PLAY_NOTE, kInst, "play_note is not allowed in this callback type!", kCtxNotInit,
     "play_note is not allowed in this callback type!"},
    {K_CHANGE_TUNE, kInst, "change_tune / change_volume / change_pan is not allowed in this callback type!",
     kCtxNotInit, "change_tune / change_volume / change_pan is not allowed in this callback type!"},
    {K_CHANGE_VOL, kInst, "change_tune / change_volume / change_pan is not allowed in this callback type!",
     kCtxNotInit, "change_tune / change_volume / change_pan is not allowed in this callback type!"},
    {K_CHANGE_PAN, kInst, "change_tune / change_volume / change_pan is not allowed in this callback type!",
     kCtxNotInit, "change_tune / change_volume / change_pan is not allowed in this callback type!"},
    {K_FIND_ZONE, kInst, "find_zone() is only allowed in the init callback!", kCtxOnlyInit,
     "find_zone() is only allowed in the init callback!"},
    {K_IGNORE_CONTROLLER, kInst, "ignore_controller is not allowed in a multi script!",
     ContextBits({kCtxController, kCtxPolyAt}), "ignore_controller is not allowed in this callback type!", nullptr,
     true},
    {K_FS_NAVIGATE, kInst, "fs_navigate() is only allowed in an instrument script!",
     ContextBits({kCtxUIControl, kCtxPgsChanged}), "fs_navigate() is only allowed in an UI control callback!"},
    {K_PURGE_GROUP, kInst, "purge_group() is not allowed in a multi script!",
     ContextBits({kCtxUIControl, kCtxPersistenceChanged}),
     "purge_group() is only allowed in an UI control or persistence_changed callback!"},
    {K_SET_UI_WIDTH_PX, kInst, "set_ui_width_px() is not allowed in the Multiscript!", kCtxOnlyInit,
     "set_ui_width_px() is only allowed in the instrument init callback!", nullptr, true},
    {K_SET_SNAPSHOT_TYPE, kInst, "set_snapshot_type() is not allowed here!", kCtxOnlyInit,
     "set_snapshot_type() is not allowed here!"},
    {K_SET_NUM_USER_ZONES, kInst, "set_num_user_zones() is not allowed here!", kCtxOnlyInit,
     "set_num_user_zones() is not allowed here!"},
    {K_MF_SET_NUM_EXPORT_AREAS, kInst, "mf_set_num_export_areas() is not allowed here!", kCtxOnlyInit,
     "mf_set_num_export_areas() is not allowed here!"},
    // The multi script has no program-global key store.
    {K_PGS_CREATE_KEY, kInst, "pgs_create_key() is not allowed in the Multiscript!", kCtxEvery, nullptr},
    {K_PGS_CREATE_STR_KEY, kInst, "pgs_create_str_key() is not allowed in the Multiscript!", kCtxEvery, nullptr},
    {K_PGS_GET_KEY_VAL, kInst, "pgs_get_key_val() is not allowed in the Multiscript!", kCtxEvery, nullptr},
    {K_PGS_GET_STR_KEY_VAL, kInst, "pgs_get_str_key_val() is not allowed in the Multiscript!", kCtxEvery, nullptr},
    {K_PGS_KEY_EXISTS, kInst, "pgs_key_exists() is not allowed in the Multiscript!", kCtxEvery, nullptr},
    {K_PGS_SET_KEY_VAL, kInst, "pgs_set_key_val() is not allowed in the Multiscript!", kCtxEvery, nullptr},
    {K_PGS_SET_STR_KEY_VAL, kInst, "pgs_set_str_key_val() is not allowed in the Multiscript!", kCtxEvery, nullptr},
    {K_PGS_STR_KEY_EXISTS, kInst, "pgs_str_key_exists() is not allowed in the Multiscript!", kCtxEvery, nullptr},

    // Multi scripts only.
    {K_GET_ENGINE_PAR_M, kMulti, "get_engine_par_m() may only be called from a multi script!", kCtxEvery, nullptr},
    {K_SET_ENGINE_PAR_M, kMulti, "set_engine_par_m() may only be called from a multi script!", kCtxEvery, nullptr},
    {K_LOAD_IR_SAMPLE_M, kMulti, "load_ir_sample_m() may only be called from a multi script!", kCtxEvery, nullptr},
    {K_LOAD_PATCH, kMulti, "load_patch() may only be called from a multi script!", kCtxEvery, nullptr},
    {K_LOAD_NEXT_PATCH, kMulti, "load_patch() may only be called from a multi script!", kCtxEvery, nullptr},
    {K_UNLOAD_SLOT, kMulti, "unload_slot() is only allowed in a multi script!", kCtxEvery, nullptr},
    {K_GUIIDX_TO_SLOTIDX, kMulti, "guiidx_to_slotidx() may only be used in a multi script!", kCtxEvery, nullptr},
    {K_SLOTIDX_TO_GUIIDX, kMulti, "slotidx_to_guiidx() may only be used in a multi script!", kCtxEvery, nullptr},
    {K_REDIRECT_MIDI, kMulti, "redirect_midi() is only allowed in a multi script!", kCtxNotInit,
     "redirect_midi() is not allowed in this callback type!"},
    {K_SET_MIDI, kMulti, "set_midi() is only allowed in a multi script!", kCtxNotInit,
     "set_midi() is not allowed in this callback type!"},
    {K_RESET_ENGINE, kMulti, "reset_engine() is only allowed in a multi script!", kCtxNotInit,
     "reset_engine() is not allowed in this callback type!"},

    // Either script kind, some callbacks only.
    {K_ADD_MENU_ITEM, kAny, nullptr, kCtxOnlyInit, "add_menu_item() may only be called inside an init callback!"},
    {K_SET_CONTROL_HELP, kAny, nullptr, kCtxOnlyInit, "set_control_help() may only be called inside an init callback!"},
    {K_SET_LISTENER, kAny, nullptr, kCtxOnlyInit, "set_listener() may only be called inside an init callback!"},
    {K_SET_GROUP_DYN_PAR_NAME, kAny, nullptr, kCtxOnlyInit,
     "set_group_dyn_par_name() may only be called inside an init callback!"},
    {K_SET_SCRIPT_TITLE, kAny, nullptr, kCtxOnlyInit, "set_script_title() is only allowed in the init callback!"},
    {K_GET_FONT_ID, kAny, nullptr, kCtxOnlyInit, "get_font_id is only allowed in the init callback"},
    {K_SET_UI_HEIGHT, kAny, nullptr, kCtxOnlyInit, "set_ui_height() is only allowed in the init callback!"},
    {K_SET_UI_HEIGHT_PX, kAny, nullptr, kCtxOnlyInit, "set_ui_height_px() is only allowed in the init callback!"},
    {K_MAKE_PERSISTENT, kAny, nullptr, kCtxOnlyInit, "make_persistent() is not allowed in this callback type!"},
    {K_MAKE_INSTR_PERSISTENT, kAny, nullptr, kCtxOnlyInit, "make_persistent() is not allowed in this callback type!"},
    {K_READ_PERSISTENT_VAR, kAny, nullptr, kCtxOnlyInit, "read_persistent_var() is not allowed in this callback type!"},
    {K_DISABLE_LOGGING, kAny, nullptr, kCtxOnlyInit, "disable_logging() is only allowed in the init callback!"},
    {K_WATCH_VAR, kAny, nullptr, kCtxOnlyInit, "watch_var() is only allowed in the init callback!"},
    {K_WATCH_ARRAY_IDX, kAny, nullptr, kCtxOnlyInit, "watch_array_idx() is only allowed in the init callback!"},
    {K_GET_EVENT_IDS, kAny, nullptr, kCtxNotInit, "get_event_ids() is not allowed in the init callback!"},
    {K_WAIT, kAny, nullptr, kCtxNotInit, "wait is not allowed in an init callback!"},
    {K_WAIT_ASYNC, kAny, nullptr, kCtxNotInit, "wait_async is not allowed in an init callback!"},
    {K_WAIT_TICKS, kAny, nullptr, kCtxNotInit, "wait_ticks is not allowed in an init callback!"},
    {K_STOP_WAIT, kAny, nullptr, kCtxNotInit, "stop_wait is not allowed in an init callback!"},
    {K_NOTE_OFF, kAny, nullptr, kCtxNotInit, "note_off is not allowed in an init callback!"},
    {K_NOTE_OFF_NO_CB, kAny, nullptr, kCtxNotInit, "note_off is not allowed in an init callback!"},
    {K_EXIT, kAny, nullptr, kCtxNotInit, "exit is not allowed in an init callback!"},
    {K_CALL, kAny, nullptr, kCtxNotInit, "function call is not allowed in an init callback!"},
    {K_IGNORE_EVENT, kAny, nullptr, ContextBits({kCtxNote, kCtxRelease}),
     "ignore_event is not allowed in this callback type!"},
    {K_ALLOW_GROUP, kAny, nullptr, ContextBits({kCtxNote, kCtxRelease}),
     "allow_group is not allowed in this callback type!"},
    {K_DISALLOW_GROUP, kAny, nullptr, ContextBits({kCtxNote, kCtxRelease}),
     "disallow_group is not allowed in this callback type!"},
    {K_CHANGE_NOTE, kAny, nullptr, ContextBits({kCtxNote}), "change_note is only allowed in an on note callback!"},
    {K_CHANGE_VELO, kAny, nullptr, ContextBits({kCtxNote}), "change_velo is only allowed in an on note callback!"},
    {K_DONT_USE_MACHINE_MODE, kAny, nullptr, ContextBits({kCtxNote}),
     "dont_use_machine_mode is not allowed in this callback type!"},
    {K_IGNORE_MIDI, kAny, nullptr, ContextBits({kCtxMidiIn}), "ignore_midi is not allowed in this callback type!"},
    {K_FS_GET_FILENAME, kAny, nullptr, ContextBits({kCtxUIControl}),
     "fs_get_filename() should only be called in the ui_control - file selector callback!"},
    {K_SAVE_ARRAY, kAny, nullptr, ContextBits({kCtxInit, kCtxUIControl, kCtxPgsChanged, kCtxPersistenceChanged}),
     "the array save/load option is not allowed in this callback!",
     "the array save option is not allowed in the init callback!"},
    {K_LOAD_ARRAY, kAny, nullptr, ContextBits({kCtxInit, kCtxUIControl, kCtxPgsChanged, kCtxPersistenceChanged}),
     "the array save/load option is not allowed in this callback!"},
    {K_SAVE_ARRAY_STR, kAny, nullptr, ContextBits({kCtxUIControl, kCtxPgsChanged, kCtxPersistenceChanged}),
     "the array save/load option should only be called inside an pgs, persistence_changed or UI callback!"},
    {K_LOAD_ARRAY_STR, kAny, nullptr,
     ContextBits({kCtxInit, kCtxUIControl, kCtxPgsChanged, kCtxPersistenceChanged}),
     "the array save/load option should only be called inside an pgs, persistence_changed or UI callback!"},
};

const CallContextRule* FindCallContextRule(int token)
{
    for (const CallContextRule& rule : kCallContextRules) {
        if (rule.token == token)
            return &rule;
    }
    return nullptr;
}

// Built-in variable numbers (symbol id - 956) the checks name.
enum BuiltinVariableIndex : int32_t {
    kBuiltinCC = 0,
    kBuiltinCCTouched = 1,
    kBuiltinEventNote = 2,
    kBuiltinEventVelocity = 3,
    kBuiltinCCNum = 4,
    kBuiltinEventId = 5,
    kBuiltinEventPar = 6,
    kBuiltinGroupsAffected = 7,
    kBuiltinSlotsAffected = 8,
    kBuiltinGroupsSelected = 9,
    kBuiltinNoteHeld = 10,
    kBuiltinKeyDown = 11,
    kBuiltinKeyDownOct = 12,
    kBuiltinNoteDuration = 13,
    kBuiltinSignalType = 26,
    kBuiltinMidiChannel = 32,
    kBuiltinMidiCommand = 33,
    kBuiltinMidiByte1 = 34,
    kBuiltinMidiByte2 = 35,
    kBuiltinRpnAddress = 36,
    kBuiltinRpnValue = 37,
    kBuiltinSlotType = 38,
    kBuiltinNumGroups = 39,
    kBuiltinNumZones = 40,
    kBuiltinPlayedVoicesInst = 45,
    kBuiltinPolyAt = 48,
    kBuiltinPolyAtNum = 49,
    kBuiltinAsyncId = 50,
    kBuiltinAsyncExitStatus = 51,
    kBuiltinControlParIdx = 52,
    kBuiltinMouseEventType = 53,
    kBuiltinDndAudio = 56,
    kBuiltinDndMidi = 57,
    kBuiltinDndArray = 58,
    kBuiltinUserZoneIds = 59,
    kBuiltinCount = 60,
};

// Where a built-in variable may be read in an integer expression.
struct VariableReadRule {
    int32_t id;
    ScriptPlace place;
    uint32_t callbacks;
    const char* message;
};

constexpr uint32_t kNoteReleaseMidiIn = ContextBits({kCtxNote, kCtxRelease, kCtxMidiIn});

const VariableReadRule kVariableReadRules[] = {
    {kBuiltinCC, kAny, kCtxNotInit, "variable \"%s\" may not be used in an init callback!"},
    {kBuiltinPolyAt, kAny, kCtxNotInit, "variable \"%s\" may not be used in an init callback!"},
    {kBuiltinCCTouched, kAny, ContextBits({kCtxController}), "variable \"%s\" may only be used in a controller callback!"},
    {kBuiltinCCNum, kAny, ContextBits({kCtxController}), "variable \"%s\" may only be used in a controller callback!"},
    {kBuiltinEventNote, kAny, kNoteReleaseMidiIn, "variable \"%s\" may only be used in a note or release callback!"},
    {kBuiltinEventVelocity, kAny, kNoteReleaseMidiIn,
     "variable \"%s\" may only be used in a note or release callback!"},
    {kBuiltinEventId, kAny, kNoteReleaseMidiIn, "variable \"%s\" may only be used in a note or release callback!"},
    {kBuiltinEventPar, kAny, kNoteReleaseMidiIn, "variable \"%s\" may only be used in a note or release callback!"},
    {kBuiltinNoteHeld, kAny, kNoteReleaseMidiIn, "variable \"%s\" may only be used in a note or release callback!"},
    {kBuiltinKeyDownOct, kAny, kNoteReleaseMidiIn, "variable \"%s\" may only be used in a note or release callback!"},
    {kBuiltinSignalType, kAny, ContextBits({kCtxListener}), "variable \"%s\" is only allowed in the listener callback!"},
    {kBuiltinMidiChannel, kAny,
     ContextBits({kCtxNote, kCtxRelease, kCtxController, kCtxPolyAt, kCtxMidiIn, kCtxRpn, kCtxNrpn}),
     "variable \"%s\" is not allowed in this callback!"},
    {kBuiltinMidiCommand, kAny, ContextBits({kCtxMidiIn}), "variable \"%s\" may only be used in a midi_in callback!"},
    {kBuiltinMidiByte1, kAny, ContextBits({kCtxMidiIn}), "variable \"%s\" may only be used in a midi_in callback!"},
    {kBuiltinMidiByte2, kAny, ContextBits({kCtxMidiIn}), "variable \"%s\" may only be used in a midi_in callback!"},
    {kBuiltinRpnAddress, kAny, ContextBits({kCtxRpn, kCtxNrpn}),
     "variable \"%s\" may only be used in a rpn / nrpn callback!"},
    {kBuiltinRpnValue, kAny, ContextBits({kCtxRpn, kCtxNrpn}),
     "variable \"%s\" may only be used in a rpn / nrpn callback!"},
    {kBuiltinSlotType, kMulti, kCtxEvery, "variable \"%s\" may only be used in a multi script!"},
    {kBuiltinNumGroups, kInst, kCtxEvery, "variable \"%s\" may only be used in an instrument script!"},
    {kBuiltinNumZones, kInst, kCtxEvery, "variable \"%s\" may only be used in an instrument script!"},
    {kBuiltinPlayedVoicesInst, kInst, kCtxEvery, "variable \"%s\" may only be used in an instrument script!"},
    {kBuiltinPolyAtNum, kAny, ContextBits({kCtxPolyAt}), "variable \"%s\" may only be used in a poly_at callback!"},
    {kBuiltinAsyncId, kAny, ContextBits({kCtxAsyncComplete}),
     "variable \"%s\" is only allowed in the async_complete callback!"},
    {kBuiltinAsyncExitStatus, kAny, ContextBits({kCtxAsyncComplete}),
     "variable \"%s\" is only allowed in the async_complete callback!"},
    {kBuiltinControlParIdx, kAny, ContextBits({kCtxUIControl}), "variable \"%s\" is only allowed in the ui callback!"},
    {kBuiltinMouseEventType, kAny, ContextBits({kCtxUIControl}),
     "variable \"%s\" is only allowed in the ui callback!"},
};

// Control kinds of user variables.
constexpr int32_t kUIButton = 10;
constexpr int32_t kUIWaveform = 11;
constexpr int32_t kUIMenu = 13;
constexpr int32_t kUIKnob = 14;
constexpr int32_t kUIValueEdit = 15;
constexpr int32_t kUITable = 16;
constexpr int32_t kUISlider = 17;
constexpr int32_t kUISwitch = 18;
constexpr int32_t kUIXY = 21;
constexpr int32_t kUILabel = 25;

constexpr uint32_t KindBits(std::initializer_list<int32_t> kinds)
{
    uint32_t bits = 0;
    for (int32_t kind : kinds)
        bits |= 1u << kind;
    return bits;
}

bool IsControlKind(int32_t kind)
{
    return (kind >= 10 && kind <= 23) || kind == 25 || kind == 26;
}

// A built-in that names a control, the kinds it takes as bits (none: any
// control, or with anyVariable any user variable) and its two refusals.
struct ControlOperandRule {
    int token;
    uint32_t kinds;
    const char* undeclaredMessage;
    const char* wrongKindMessage;
    bool anyVariable = false;
};

constexpr const char* kNoControl = "control \"%s\" was not declared or variable is no control";
constexpr const char* kNoApropriate = "control \"%s\" was not declared or variable is no apropriate control";
constexpr const char* kNoKnob = "control \"%s\" was not declared or variable is no knob control";
constexpr const char* kNoWaveform = "control \"%s\" was not declared or variable is no waveform control";
constexpr const char* kNotAllowedHere = "\"%s\" was not declared or is not allowed here.";

const ControlOperandRule kControlOperandRules[] = {
    {K_ADD_MENU_ITEM, KindBits({kUIMenu}), "control \"%s\" was not declared or variable is no menu control",
     "control \"%s\" was not declared or variable is no menu control"},
    {K_SET_TEXT, KindBits({kUIButton, kUIKnob, kUIValueEdit, kUISwitch, kUILabel}), kNoApropriate, kNoApropriate},
    {K_ADD_TEXT_LINE, KindBits({kUILabel}), kNoApropriate, kNoApropriate},
    {K_SET_KNOB_LABEL, KindBits({kUIKnob}), kNoKnob, kNoKnob},
    {K_SET_KNOB_UNIT, KindBits({kUIKnob}), kNoKnob, kNoKnob},
    {K_SET_KNOB_DEFVAL, KindBits({kUIKnob, kUISlider}), kNoKnob,
     "control \"%s\" was not declared or variable is no knob or slider control"},
    {K_SET_TABLE_STEPS_SHOWN, KindBits({kUITable}), "control \"%s\" was not declared or variable is no table control",
     "control \"%s\" was not declared or variable is no table control"},
    {K_ATTACH_ZONE, KindBits({kUIWaveform}), kNoControl, kNoWaveform},
    {K_SET_UI_WF_PROPERTY, KindBits({kUIWaveform}), kNoControl, kNoWaveform},
    {K_GET_UI_WF_PROPERTY, KindBits({kUIWaveform}), kNoControl, kNoWaveform},
    {K_MOVE_CONTROL, 0, kNoControl, kNoControl},
    {K_MOVE_CONTROL_PX, 0, kNoControl, kNoControl},
    {K_SET_CONTROL_HELP, 0, kNoControl, kNoControl},
    {K_HIDE_PART, 0, kNoControl, nullptr, true},
    {K_GET_UI_ID, 0, kNotAllowedHere, nullptr, true},
    {K_GET_ID, 0, kNotAllowedHere, nullptr, true},
};

bool KindIn(int32_t kind, std::initializer_list<int32_t> kinds)
{
    for (int32_t k : kinds) {
        if (k == kind)
            return true;
    }
    return false;
}

bool IsBuiltinArray(int32_t id)
{
    return KindIn(id, {kBuiltinCC, kBuiltinCCTouched, kBuiltinEventPar, kBuiltinGroupsAffected, kBuiltinSlotsAffected,
                       kBuiltinGroupsSelected, kBuiltinKeyDown, kBuiltinKeyDownOct, kBuiltinNoteDuration,
                       kBuiltinSlotType, kBuiltinPolyAt, kBuiltinDndAudio, kBuiltinDndMidi, kBuiltinDndArray,
                       kBuiltinUserZoneIds});
}

bool IsBuiltinIntArray(int32_t id)
{
    return IsBuiltinArray(id) && !KindIn(id, {kBuiltinDndAudio, kBuiltinDndMidi, kBuiltinDndArray});
}

bool IsBuiltinSearchArray(int32_t id)
{
    return KindIn(id, {kBuiltinCC, kBuiltinCCTouched, kBuiltinKeyDown, kBuiltinNoteDuration, kBuiltinPolyAt,
                       kBuiltinUserZoneIds, kBuiltinEventPar, kBuiltinGroupsAffected, kBuiltinSlotsAffected});
}

bool IsBuiltinId(int32_t id)
{
    return id >= 0 && id < BScriptParser::kFirstUserVariableId;
}

} // namespace

void BScriptParser::ReportNamedError(const char* format, const char* name)
{
    std::string message(format);
    const size_t at = message.find("%s");
    if (at != std::string::npos)
        message.replace(at, 2, name != nullptr ? name : "");
    ReportCompileError(message.c_str());
}

bool BScriptParser::CheckCallContext(int token)
{
    if (checkOnly_)
        return true;
    const CallContextRule* rule = FindCallContextRule(token);
    if (rule == nullptr)
        return true;

    const bool placeOk = rule->place == ScriptPlace::Any ||
        (rule->place == ScriptPlace::Multi ? IsMultiScript() : !IsMultiScript());
    const int32_t kind = currentCallbackType_;
    const bool inRange = kind >= 0 && kind < kCallbackTypeCount;
    const bool initRefused = rule->initMessage != nullptr && kind == kInitCallback;
    const bool callbackOk =
        !initRefused && (rule->callbacks == kCtxEvery || (inRange && (rule->callbacks & (1u << kind)) != 0));
    const char* callbackMessage = initRefused ? rule->initMessage : rule->callbackMessage;

    if (rule->callbackFirst && !callbackOk) {
        ReportCompileError(callbackMessage);
        return false;
    }
    if (!placeOk) {
        ReportCompileError(rule->placeMessage);
        return false;
    }
    if (!callbackOk) {
        ReportCompileError(callbackMessage);
        return false;
    }
    return true;
}

int32_t BScriptParser::CheckControlOperand(int token, const char* name)
{
    const int32_t id = FindVariable(name != nullptr ? name : "");
    if (checkOnly_)
        return id;
    const ControlOperandRule* rule = nullptr;
    for (const ControlOperandRule& candidate : kControlOperandRules) {
        if (candidate.token == token)
            rule = &candidate;
    }
    if (rule == nullptr)
        return id;

    const VariableBase* variable = GetUserVariable(id);
    if (variable == nullptr) {
        ReportNamedError(rule->undeclaredMessage, name);
        return rule->token == K_GET_UI_ID || rule->token == K_GET_ID ? id : -1;
    }
    if (rule->anyVariable)
        return id;
    const int32_t kind = variable->kind;
    const bool accepted =
        rule->kinds == 0 ? IsControlKind(kind) : kind >= 0 && kind < 32 && (rule->kinds & (1u << kind)) != 0;
    if (!accepted) {
        ReportNamedError(rule->wrongKindMessage, name);
        return -1;
    }
    return id;
}

void BScriptParser::CheckBuiltinVariableRead(int32_t id, const char* name)
{
    if (checkOnly_ || !IsBuiltinId(id))
        return;
    for (const VariableReadRule& rule : kVariableReadRules) {
        if (rule.id != id)
            continue;
        const int32_t kind = currentCallbackType_;
        const bool callbackOk = rule.callbacks == kCtxEvery ||
            (kind >= 0 && kind < kCallbackTypeCount && (rule.callbacks & (1u << kind)) != 0);
        const bool placeOk = rule.place == ScriptPlace::Any ||
            (rule.place == ScriptPlace::Multi ? IsMultiScript() : !IsMultiScript());
        if (!callbackOk || !placeOk)
            ReportNamedError(rule.message, name);
        return;
    }
}

int32_t BScriptParser::CheckAssignTarget(const char* name, char type)
{
    const int32_t id = FindVariable(name != nullptr ? name : "");
    if (checkOnly_)
        return id;
    if (id < 0) {
        ReportNamedError("variable \"%s\" was not declared", name);
        return -1;
    }
    if (type == 's')
        return id;
    if (IsBuiltinId(id)) {
        // The mouse-over control and the drag-and-drop and user-zone lists are the engine's.
        if (type == 'i' && id >= 54 && id <= 60) {
            ReportCompileError("Built-In variable cannot be used here.");
            return -1;
        }
        return id;
    }
    const VariableBase* variable = GetUserVariable(id);
    if (variable != nullptr && (variable->kind == kKindConstInteger || variable->kind == kKindConstReal)) {
        ReportNamedError("constant variable \"%s\" cannot be assigned", name);
        return -1;
    }
    return id;
}

int32_t BScriptParser::CheckArrayOperand(int token, const char* name)
{
    const int32_t id = FindVariable(name != nullptr ? name : "");
    if (checkOnly_)
        return id;
    const VariableBase* variable = GetUserVariable(id);
    const int32_t kind = variable != nullptr ? variable->kind : -1;
    const int32_t callback = currentCallbackType_;
    const bool inNoteOrRelease = callback == kCtxNote || callback == kCtxRelease;

    switch (token) {
    case K_NUM_ELEMENTS:
    case K_SEARCH: {
        const bool search = token == K_SEARCH;
        if (id < 0) {
            ReportNamedError("variable \"%s\" was not declared", name);
            return -1;
        }
        if (variable != nullptr) {
            const bool array = search ? KindIn(kind, {kKindIntArray, kKindRealArray, kUITable})
                                      : KindIn(kind, {kKindIntArray, kKindRealArray, kKindStringArray, kUITable, kUIXY});
            if (!array) {
                ReportNamedError("variable \"%s\" is no array", name);
                return -1;
            }
            return id;
        }
        if (search ? !IsBuiltinSearchArray(id) : !IsBuiltinArray(id)) {
            if (search)
                ReportCompileError("search() not allowed on this variable!");
            else
                ReportNamedError("variable \"%s\" is no array type!", name);
            return -1;
        }
        if (id == kBuiltinGroupsAffected && !inNoteOrRelease) {
            ReportCompileError("%GROUPS_AFFECTED may only be used within an on note / on release callback!");
            return -1;
        }
        if (id == kBuiltinSlotsAffected && callback != kCtxMidiIn) {
            ReportCompileError("%SLOTS_AFFECTED may only be used within an on midi_in callback!");
            return -1;
        }
        if (search && id == kBuiltinEventPar && !inNoteOrRelease) {
            ReportCompileError("%EVENT_PAR may only be used within an on note / on release callback!");
            return -1;
        }
        if (id == kBuiltinGroupsAffected)
            readsGroupsAffected_ = true;
        return id;
    }
    case K_ARRAY_EQUAL: {
        const bool accepted = variable != nullptr ? KindIn(kind, {kKindIntArray, kUITable}) : IsBuiltinIntArray(id);
        if (!accepted) {
            ReportNamedError("variable \"%s\" was not declared or is not an integer array", name);
            return -1;
        }
        if (id == kBuiltinGroupsAffected)
            readsGroupsAffected_ = true;
        return id;
    }
    case K_SAVE_ARRAY:
    case K_LOAD_ARRAY:
    case K_SAVE_ARRAY_STR:
    case K_LOAD_ARRAY_STR:
        if (!KindIn(kind, {kKindIntArray, kKindStringArray})) {
            ReportNamedError("array \"%s\" was not declared", name);
            return -1;
        }
        return id;
    case K_DETECT_PITCH:
    case K_DETECT_RMS:
    case K_DETECT_PEAK:
    case K_DETECT_LOUDNESS:
    case K_DETECT_INSTRUMENT_TYPE:
    case K_DETECT_DRUM_TYPE:
    case K_DETECT_SAMPLE_TYPE:
        if (variable == nullptr) {
            ReportNamedError("\"%s\" was not declared.", name);
            return -1;
        }
        return id;
    default:
        return id;
    }
}

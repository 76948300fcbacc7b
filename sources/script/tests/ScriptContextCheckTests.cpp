/*
 * Drives the parser's context checks directly and compares their return values and error text with
 * what a table expects. Each table entry gives a script kind, a callback, one check and its
 * operand; a new CheckedScript is set up for it, Run forwards to the matching parser method, and
 * Expected builds the full error text. Owner, callback and line count are set before a check runs,
 * because the verdict and message depend on them. Further tests cover what single entries can't
 * show: marks left on the slot, a mode that refuses nothing, callback numbers outside the known
 * range, and a sweep over tokens and callbacks.
 */
#include "ScriptGrammar.h"
#include "script/BScriptParser.h"
#include "script/MIDIScanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace script_context_checks {

// The order matters: the table test casts a value to int and uses it as an index into its
// checkNames array. A new enumerator needs a name at the same position there and a branch in Run.
enum class Check { Call, Control, Read, Assign, Array };

// Named values for the first column of the table, so that an entry reads as a script kind and not
// as a bare true or false.
constexpr bool kMulti = true;
constexpr bool kInst = false;

// These numbers go unchanged to SetCurrentCallbackType, so they have to agree with the parser's
// own numbering. Zero stands for code inside a user function: checks that demand a certain
// callback refuse it, as with K_SET_SCRIPT_TITLE, while K_WAIT, which is only barred from init,
// accepts it.
constexpr int32_t kFunction = 0;
constexpr int32_t kNote = 1;
constexpr int32_t kRelease = 2;
constexpr int32_t kController = 3;
constexpr int32_t kPolyAt = 4;
constexpr int32_t kInit = 5;
constexpr int32_t kUIControl = 6;
constexpr int32_t kPgsChanged = 8;
constexpr int32_t kMidiIn = 9;
constexpr int32_t kRpn = 10;
constexpr int32_t kListener = 12;
constexpr int32_t kAsync = 13;
constexpr int32_t kPersistence = 14;

constexpr int32_t kErrorLine = 7;

// A script slot with one variable of every kind the checks tell apart; the
// knob comes first, so its id is the first user id.
struct CheckedScript {
    // Must stay above script: members are built in declaration order and destroyed in reverse, so
    // the lexer exists before the parser receives its address and outlives the parser.
    MIDIScanner lexer;
    BScriptParser script{nullptr, &lexer};

    // Leaves the slot ready for exactly one check: owner set, variables declared, callback chosen
    // and the lexer standing on kErrorLine. The error text is still empty at that point, so text
    // found later comes from the check under test.
    CheckedScript(bool multi, int32_t callback)
    {
        // A negative first argument makes this a multi script. The 2 is just one instrument slot;
        // the token sweep at the end uses 0 for the same purpose.
        script.SetOwner(multi ? -1 : 2, 0);
        // The table finds its operands by these names, so renaming or dropping one turns an
        // accepted entry into a "not declared" refusal. Names such as $nope, $none, $gone, %none
        // and ~gone must stay out of the list, because entries rely on their lookup failing. Add
        // new variables at the end to keep $knob first.
        const struct {
            const char* name;
            int32_t kind;
            int32_t size;
        } declarations[] = {
            {"$knob", 14, 0}, {"$plain", 0, 0},  {"%arr", 4, 4},   {"?real", 5, 2},  {"!texts", 7, 2},
            {"@text", 6, 0},  {"$konst", 28, 3}, {"~rconst", 29, 0}, {"~r", 1, 0},   {"$menu", 13, 0},
            {"$lbl", 25, 0},  {"%tbl", 16, 0},   {"$wave", 11, 0}, {"$slider", 17, 0}, {"?xy", 21, 0},
            {"$btn", 10, 0},  {"$panel", 23, 0}, {"$meter", 26, 0}, {"$poly", 3, 0},
        };
        for (const auto& declaration : declarations)
            script.DeclareVariable(declaration.name, declaration.kind, declaration.size);
        // Catches a rejected declaration here, where the cause is plain, instead of as a puzzling
        // mismatch in a later check.
        EXPECT_EQ(script.GetErrorText(), "");
        script.SetCurrentCallbackType(callback);
        for (int32_t line = 1; line < kErrorLine; ++line)
            lexer.CountLine();
    }

    // Folds the five checks into one int32_t result. Call gives 1 or 0, the operand checks give a
    // variable id or -1, and Read gives a fixed 1 because its outcome shows only in the error
    // text. Arguments that a check has no use for are ignored: Call skips name and type, while
    // Read and Assign skip token.
    int32_t Run(Check check, int token, const char* name, char type)
    {
        switch (check) {
        case Check::Call:
            return script.CheckCallContext(token) ? 1 : 0;
        case Check::Control:
            return script.CheckControlOperand(token, name);
        case Check::Read:
            // The read check wants both the id and the name, so the lookup happens here. The
            // operand checks below take the name alone.
            script.CheckBuiltinVariableRead(script.FindVariable(name), name);
            return 1;
        case Check::Assign:
            return script.CheckAssignTarget(name, type);
        case Check::Array:
            return script.CheckArrayOperand(token, name);
        }
        // Reached by no enumerator, since each case above returns; it gives the function a value
        // on the path after the switch.
        return 0;
    }
};

// One row of the table, filled by position, so the order of the fields is part of every entry.
// Reordering them would mix up the entries, and two neighbouring strings could swap without a
// compile error.
struct CheckCase {
    bool multi;
    int32_t callback;
    Check check;
    int token;
    // The operand, with its leading type character. Call entries leave it empty, as the token
    // alone decides there.
    const char* name;
    const char* message; // empty: accepted
    // Used by Assign only: 'i' goes with $ and % names, 'r' with ~ and ?, 's' with @ and !. It
    // stays last so that integer targets and the other checks can leave it out and get 'i'.
    char type = 'i';
};

std::string Expected(const char* message)
{
    return *message == 0 ? std::string() : "ERROR (line " + std::to_string(kErrorLine) + "): " + message;
}

// Texts are compared whole, so each one must match the parser's wording and punctuation to the
// letter. Entries that break two rules at once fix which rule is tested first: K_REDIRECT_OUTPUT
// in a multi init callback must complain about the script kind, but K_IGNORE_CONTROLLER in the
// same place must complain about the callback. Names in another case, such as $LBL for $lbl, fix
// that lookup ignores case.
const std::vector<CheckCase>& Cases()
{
    // Built once, on the first call, and kept until the program ends, so the returned reference
    // stays valid. The entries hold plain pointers, which is fine because they point at string
    // literals.
    static const std::vector<CheckCase> cases = {
        // Instrument-only built-ins.
        {kInst, kNote, Check::Call, K_GET_ENGINE_PAR, "", ""},
        {kMulti, kInit, Check::Call, K_GET_ENGINE_PAR, "", "get_engine_par() may only be called from a instrument script!"},
        {kMulti, kFunction, Check::Call, K_IS_ZONE_EMPTY, "", "IsZoneEmpty() may not be called from a multi script!"},
        {kMulti, kInit, Check::Call, K_GET_PURGE_STATE, "", "get_purge_state() may not be called from a multi script!"},
        {kMulti, kInit, Check::Call, K_GET_KEYRANGE_MAX_NOTE, "",
         "get_keyrange_max_note() is not allowed in the Multiscript!"},
        {kMulti, kInit, Check::Call, K_SET_KEY_PRESSED_SUPPORT, "",
         "set_key_pressed_support() is not allowed in the Multiscript!"},
        {kMulti, kInit, Check::Call, K_MF_COPY_EXPORT_AREA, "", "mf_copy_export_area() is not allowed here!"},
        {kMulti, kMidiIn, Check::Call, K_SET_RPN, "", "set_rpn() is not allowed in a multi script!"},
        {kMulti, kInit, Check::Call, K_SET_SKIN_OFFSET, "", "set_skin_offset() is not allowed in a multi script!"},
        {kMulti, kInit, Check::Call, K_SET_UI_COLOR, "", "set_ui_color() is only allowed in an instrument script!"},
        {kMulti, kInit, Check::Call, K_PGS_KEY_EXISTS, "", "pgs_key_exists() is not allowed in the Multiscript!"},
        // Script kind first, then the callback.
        {kMulti, kInit, Check::Call, K_REDIRECT_OUTPUT, "", "redirect_output() is only allowed in an instrument script!"},
        {kInst, kInit, Check::Call, K_REDIRECT_OUTPUT, "", "redirect_output() is not allowed in this callback type!"},
        {kInst, kFunction, Check::Call, K_REDIRECT_OUTPUT, "", ""},
        {kMulti, kMidiIn, Check::Call, K_PLAY_NOTE, "", "play_note is not allowed in this callback type!"},
        {kInst, kInit, Check::Call, K_PLAY_NOTE, "", "play_note is not allowed in this callback type!"},
        {kInst, kController, Check::Call, K_PLAY_NOTE, "", ""},
        {kInst, kInit, Check::Call, K_CHANGE_VOL, "",
         "change_tune / change_volume / change_pan is not allowed in this callback type!"},
        {kMulti, kUIControl, Check::Call, K_CHANGE_PAN, "",
         "change_tune / change_volume / change_pan is not allowed in this callback type!"},
        {kInst, kNote, Check::Call, K_FIND_ZONE, "", "find_zone() is only allowed in the init callback!"},
        {kMulti, kInit, Check::Call, K_FIND_ZONE, "", "find_zone() is only allowed in the init callback!"},
        {kInst, kInit, Check::Call, K_FIND_ZONE, "", ""},
        // These two check the callback before the script kind.
        {kInst, kNote, Check::Call, K_IGNORE_CONTROLLER, "", "ignore_controller is not allowed in this callback type!"},
        {kMulti, kInit, Check::Call, K_IGNORE_CONTROLLER, "", "ignore_controller is not allowed in this callback type!"},
        {kMulti, kPolyAt, Check::Call, K_IGNORE_CONTROLLER, "", "ignore_controller is not allowed in a multi script!"},
        {kInst, kPolyAt, Check::Call, K_IGNORE_CONTROLLER, "", ""},
        {kMulti, kUIControl, Check::Call, K_SET_UI_WIDTH_PX, "",
         "set_ui_width_px() is only allowed in the instrument init callback!"},
        {kMulti, kInit, Check::Call, K_SET_UI_WIDTH_PX, "", "set_ui_width_px() is not allowed in the Multiscript!"},
        {kInst, kPgsChanged, Check::Call, K_FS_NAVIGATE, "", ""},
        {kInst, kInit, Check::Call, K_FS_NAVIGATE, "", "fs_navigate() is only allowed in an UI control callback!"},
        {kMulti, kUIControl, Check::Call, K_FS_NAVIGATE, "", "fs_navigate() is only allowed in an instrument script!"},
        {kInst, kPersistence, Check::Call, K_PURGE_GROUP, "", ""},
        {kInst, kPgsChanged, Check::Call, K_PURGE_GROUP, "",
         "purge_group() is only allowed in an UI control or persistence_changed callback!"},
        {kMulti, kUIControl, Check::Call, K_SET_SNAPSHOT_TYPE, "", "set_snapshot_type() is not allowed here!"},
        {kInst, kNote, Check::Call, K_MF_SET_NUM_EXPORT_AREAS, "", "mf_set_num_export_areas() is not allowed here!"},

        // Multi-only built-ins.
        {kMulti, kInit, Check::Call, K_LOAD_PATCH, "", ""},
        {kInst, kInit, Check::Call, K_LOAD_NEXT_PATCH, "", "load_patch() may only be called from a multi script!"},
        {kInst, kNote, Check::Call, K_SLOTIDX_TO_GUIIDX, "", "slotidx_to_guiidx() may only be used in a multi script!"},
        {kInst, kNote, Check::Call, K_UNLOAD_SLOT, "", "unload_slot() is only allowed in a multi script!"},
        {kInst, kInit, Check::Call, K_SET_MIDI, "", "set_midi() is only allowed in a multi script!"},
        {kMulti, kInit, Check::Call, K_RESET_ENGINE, "", "reset_engine() is not allowed in this callback type!"},
        {kMulti, kMidiIn, Check::Call, K_REDIRECT_MIDI, "", ""},

        // Callbacks only; a user function counts as no callback.
        {kMulti, kInit, Check::Call, K_ADD_MENU_ITEM, "", ""},
        {kInst, kFunction, Check::Call, K_SET_SCRIPT_TITLE, "", "set_script_title() is only allowed in the init callback!"},
        {kInst, kUIControl, Check::Call, K_GET_FONT_ID, "", "get_font_id is only allowed in the init callback"},
        {kInst, kNote, Check::Call, K_WATCH_ARRAY_IDX, "", "watch_array_idx() is only allowed in the init callback!"},
        {kMulti, kUIControl, Check::Call, K_MAKE_INSTR_PERSISTENT, "", "make_persistent() is not allowed in this callback type!"},
        {kInst, kFunction, Check::Call, K_DISABLE_LOGGING, "", "disable_logging() is only allowed in the init callback!"},
        {kInst, kInit, Check::Call, K_READ_PERSISTENT_VAR, "", ""},
        {kInst, kInit, Check::Call, K_WAIT_TICKS, "", "wait_ticks is not allowed in an init callback!"},
        {kInst, kFunction, Check::Call, K_WAIT, "", ""},
        {kMulti, kInit, Check::Call, K_NOTE_OFF_NO_CB, "", "note_off is not allowed in an init callback!"},
        {kInst, kInit, Check::Call, K_CALL, "", "function call is not allowed in an init callback!"},
        {kInst, kInit, Check::Call, K_GET_EVENT_IDS, "", "get_event_ids() is not allowed in the init callback!"},
        {kInst, kRelease, Check::Call, K_DISALLOW_GROUP, "", ""},
        {kInst, kController, Check::Call, K_IGNORE_EVENT, "", "ignore_event is not allowed in this callback type!"},
        {kInst, kRelease, Check::Call, K_CHANGE_VELO, "", "change_velo is only allowed in an on note callback!"},
        {kInst, kFunction, Check::Call, K_DONT_USE_MACHINE_MODE, "",
         "dont_use_machine_mode is not allowed in this callback type!"},
        {kInst, kNote, Check::Call, K_IGNORE_MIDI, "", "ignore_midi is not allowed in this callback type!"},
        {kMulti, kMidiIn, Check::Call, K_IGNORE_MIDI, "", ""},
        {kInst, kPgsChanged, Check::Call, K_FS_GET_FILENAME, "",
         "fs_get_filename() should only be called in the ui_control - file selector callback!"},
        {kInst, kInit, Check::Call, K_SAVE_ARRAY, "", "the array save option is not allowed in the init callback!"},
        {kInst, kInit, Check::Call, K_LOAD_ARRAY, "", ""},
        {kInst, kNote, Check::Call, K_SAVE_ARRAY, "", "the array save/load option is not allowed in this callback!"},
        {kInst, kPersistence, Check::Call, K_SAVE_ARRAY, "", ""},
        {kInst, kInit, Check::Call, K_SAVE_ARRAY_STR, "",
         "the array save/load option should only be called inside an pgs, persistence_changed or UI callback!"},
        {kInst, kInit, Check::Call, K_LOAD_ARRAY_STR, "", ""},
        {kInst, kAsync, Check::Call, K_LOAD_ARRAY_STR, "",
         "the array save/load option should only be called inside an pgs, persistence_changed or UI callback!"},
        // Built-ins without a place rule.
        {kMulti, kInit, Check::Call, K_CHANGE_LISTENER_PAR, "", ""},
        {kMulti, kInit, Check::Call, K_MESSAGE, "", ""},

        // Controls: UI controls and plain variables alike.
        {kInst, kInit, Check::Control, K_ADD_MENU_ITEM, "$menu", ""},
        {kInst, kInit, Check::Control, K_ADD_MENU_ITEM, "$knob", "control \"$knob\" was not declared or variable is no menu control"},
        {kInst, kInit, Check::Control, K_ADD_MENU_ITEM, "$nope", "control \"$nope\" was not declared or variable is no menu control"},
        {kInst, kInit, Check::Control, K_SET_TEXT, "$LBL", ""},
        {kInst, kInit, Check::Control, K_SET_TEXT, "%tbl",
         "control \"%tbl\" was not declared or variable is no apropriate control"},
        {kInst, kInit, Check::Control, K_ADD_TEXT_LINE, "$btn",
         "control \"$btn\" was not declared or variable is no apropriate control"},
        {kInst, kInit, Check::Control, K_SET_KNOB_UNIT, "$slider", "control \"$slider\" was not declared or variable is no knob control"},
        {kInst, kInit, Check::Control, K_SET_KNOB_DEFVAL, "$slider", ""},
        {kInst, kInit, Check::Control, K_SET_KNOB_DEFVAL, "$btn",
         "control \"$btn\" was not declared or variable is no knob or slider control"},
        {kInst, kInit, Check::Control, K_SET_KNOB_DEFVAL, "$nope", "control \"$nope\" was not declared or variable is no knob control"},
        {kInst, kInit, Check::Control, K_SET_TABLE_STEPS_SHOWN, "%arr",
         "control \"%arr\" was not declared or variable is no table control"},
        {kInst, kInit, Check::Control, K_ATTACH_ZONE, "$wave", ""},
        {kInst, kInit, Check::Control, K_GET_UI_WF_PROPERTY, "$knob",
         "control \"$knob\" was not declared or variable is no waveform control"},
        {kInst, kInit, Check::Control, K_SET_UI_WF_PROPERTY, "$EVENT_NOTE",
         "control \"$EVENT_NOTE\" was not declared or variable is no control"},
        {kInst, kInit, Check::Control, K_MOVE_CONTROL, "$meter", ""},
        {kInst, kInit, Check::Control, K_MOVE_CONTROL_PX, "?xy", ""},
        {kInst, kInit, Check::Control, K_MOVE_CONTROL, "$plain", "control \"$plain\" was not declared or variable is no control"},
        {kInst, kInit, Check::Control, K_SET_CONTROL_HELP, "@text", "control \"@text\" was not declared or variable is no control"},
        {kInst, kInit, Check::Control, K_HIDE_PART, "$plain", ""},
        {kInst, kInit, Check::Control, K_HIDE_PART, "%CC", "control \"%CC\" was not declared or variable is no control"},
        {kInst, kInit, Check::Control, K_GET_UI_ID, "%arr", ""},
        {kInst, kInit, Check::Control, K_GET_ID, "$gone", "\"$gone\" was not declared or is not allowed here."},

        // Built-in variables read in integer expressions.
        {kInst, kPolyAt, Check::Read, 0, "%CC", ""},
        {kInst, kInit, Check::Read, 0, "%POLY_AT", "variable \"%POLY_AT\" may not be used in an init callback!"},
        {kInst, kNote, Check::Read, 0, "$CC_NUM", "variable \"$CC_NUM\" may only be used in a controller callback!"},
        {kMulti, kMidiIn, Check::Read, 0, "$EVENT_NOTE", ""},
        {kInst, kController, Check::Read, 0, "$EVENT_NOTE",
         "variable \"$EVENT_NOTE\" may only be used in a note or release callback!"},
        {kInst, kFunction, Check::Read, 0, "%KEY_DOWN_OCT",
         "variable \"%KEY_DOWN_OCT\" may only be used in a note or release callback!"},
        {kInst, kNote, Check::Read, 0, "%KEY_DOWN", ""},
        {kInst, kNote, Check::Read, 0, "$OV_SIGNAL_TYPE", "variable \"$OV_SIGNAL_TYPE\" is only allowed in the listener callback!"},
        {kInst, kListener, Check::Read, 0, "$OV_SIGNAL_TYPE", ""},
        {kInst, kRpn, Check::Read, 0, "$MIDI_CHANNEL", ""},
        {kInst, kUIControl, Check::Read, 0, "$MIDI_CHANNEL", "variable \"$MIDI_CHANNEL\" is not allowed in this callback!"},
        {kInst, kNote, Check::Read, 0, "$MIDI_BYTE_2", "variable \"$MIDI_BYTE_2\" may only be used in a midi_in callback!"},
        {kInst, kController, Check::Read, 0, "$RPN_VALUE", "variable \"$RPN_VALUE\" may only be used in a rpn / nrpn callback!"},
        {kInst, kInit, Check::Read, 0, "%SLOT_TYPE", "variable \"%SLOT_TYPE\" may only be used in a multi script!"},
        {kMulti, kInit, Check::Read, 0, "%SLOT_TYPE", ""},
        {kMulti, kInit, Check::Read, 0, "$PLAYED_VOICES_INST",
         "variable \"$PLAYED_VOICES_INST\" may only be used in an instrument script!"},
        {kInst, kPolyAt, Check::Read, 0, "$POLY_AT_NUM", ""},
        {kInst, kController, Check::Read, 0, "$POLY_AT_NUM", "variable \"$POLY_AT_NUM\" may only be used in a poly_at callback!"},
        {kInst, kNote, Check::Read, 0, "$OV_ASYNC_EXIT_STATUS",
         "variable \"$OV_ASYNC_EXIT_STATUS\" is only allowed in the async_complete callback!"},
        {kInst, kInit, Check::Read, 0, "$OV_MOUSE_EVENT_TYPE",
         "variable \"$OV_MOUSE_EVENT_TYPE\" is only allowed in the ui callback!"},
        {kInst, kInit, Check::Read, 0, "$ENGINE_UPTIME", ""},
        {kInst, kInit, Check::Read, 0, "$plain", ""},

        // Assignment targets.
        {kInst, kNote, Check::Assign, 0, "$PLAIN", ""},
        {kInst, kNote, Check::Assign, 0, "$none", "variable \"$none\" was not declared"},
        {kInst, kNote, Check::Assign, 0, "$konst", "constant variable \"$konst\" cannot be assigned"},
        {kInst, kNote, Check::Assign, 0, "$OV_MOUSE_OVER_CONTROL", "Built-In variable cannot be used here."},
        {kInst, kNote, Check::Assign, 0, "%OV_USER_ZONE_IDS", "Built-In variable cannot be used here."},
        {kInst, kNote, Check::Assign, 0, "%CC", ""},
        {kInst, kNote, Check::Assign, 0, "~rconst", "constant variable \"~rconst\" cannot be assigned", 'r'},
        {kInst, kNote, Check::Assign, 0, "~r", "", 'r'},
        {kInst, kNote, Check::Assign, 0, "?missing", "variable \"?missing\" was not declared", 'r'},
        {kInst, kNote, Check::Assign, 0, "@text", "", 's'},
        {kInst, kNote, Check::Assign, 0, "!OV_DND_ITEMS_MIDI", "", 's'},
        {kInst, kNote, Check::Assign, 0, "@gone", "variable \"@gone\" was not declared", 's'},

        // Arrays named by built-ins.
        {kInst, kInit, Check::Array, K_NUM_ELEMENTS, "!texts", ""},
        {kInst, kInit, Check::Array, K_NUM_ELEMENTS, "?xy", ""},
        {kInst, kInit, Check::Array, K_NUM_ELEMENTS, "%none", "variable \"%none\" was not declared"},
        {kInst, kInit, Check::Array, K_NUM_ELEMENTS, "$plain", "variable \"$plain\" is no array"},
        {kInst, kInit, Check::Array, K_NUM_ELEMENTS, "$EVENT_ID", "variable \"$EVENT_ID\" is no array type!"},
        {kInst, kInit, Check::Array, K_NUM_ELEMENTS, "!OV_DND_ITEMS_AUDIO", ""},
        {kInst, kInit, Check::Array, K_NUM_ELEMENTS, "%GROUPS_AFFECTED",
         "%GROUPS_AFFECTED may only be used within an on note / on release callback!"},
        {kMulti, kNote, Check::Array, K_NUM_ELEMENTS, "%SLOTS_AFFECTED",
         "%SLOTS_AFFECTED may only be used within an on midi_in callback!"},
        {kMulti, kMidiIn, Check::Array, K_NUM_ELEMENTS, "%SLOTS_AFFECTED", ""},
        {kInst, kInit, Check::Array, K_NUM_ELEMENTS, "%EVENT_PAR", ""},
        {kInst, kNote, Check::Array, K_SEARCH, "%tbl", ""},
        {kInst, kNote, Check::Array, K_SEARCH, "!texts", "variable \"!texts\" is no array"},
        {kInst, kNote, Check::Array, K_SEARCH, "%KEY_DOWN_OCT", "search() not allowed on this variable!"},
        {kInst, kNote, Check::Array, K_SEARCH, "%KEY_DOWN", ""},
        {kInst, kController, Check::Array, K_SEARCH, "%EVENT_PAR",
         "%EVENT_PAR may only be used within an on note / on release callback!"},
        {kInst, kNote, Check::Array, K_ARRAY_EQUAL, "%tbl", ""},
        {kInst, kNote, Check::Array, K_ARRAY_EQUAL, "%SLOT_TYPE", ""},
        {kInst, kNote, Check::Array, K_ARRAY_EQUAL, "?real", "variable \"?real\" was not declared or is not an integer array"},
        {kInst, kNote, Check::Array, K_ARRAY_EQUAL, "!OV_DND_ITEMS_ARRAY",
         "variable \"!OV_DND_ITEMS_ARRAY\" was not declared or is not an integer array"},
        {kInst, kNote, Check::Array, K_ARRAY_EQUAL, "%gone", "variable \"%gone\" was not declared or is not an integer array"},
        {kInst, kUIControl, Check::Array, K_SAVE_ARRAY, "%arr", ""},
        {kInst, kUIControl, Check::Array, K_LOAD_ARRAY_STR, "!texts", ""},
        {kInst, kUIControl, Check::Array, K_SAVE_ARRAY, "?real", "array \"?real\" was not declared"},
        {kInst, kUIControl, Check::Array, K_LOAD_ARRAY, "%tbl", "array \"%tbl\" was not declared"},
        {kInst, kUIControl, Check::Array, K_LOAD_ARRAY, "%CC", "array \"%CC\" was not declared"},
        {kInst, kNote, Check::Array, K_DETECT_PITCH, "~r", ""},
        {kInst, kNote, Check::Array, K_DETECT_DRUM_TYPE, "%arr", ""},
        {kInst, kNote, Check::Array, K_DETECT_RMS, "~gone", "\"~gone\" was not declared."},
        {kInst, kNote, Check::Array, K_DETECT_SAMPLE_TYPE, "$EVENT_NOTE", "\"$EVENT_NOTE\" was not declared."},
    };
    return cases;
}

TEST(ScriptContextChecks, EachCheckReportsItsMessageOrAccepts)
{
    // Indexed by the numeric value of Check, so it follows the order of that enum.
    const char* const checkNames[] = {"call", "control", "read", "assign", "array"};
    for (const CheckCase& entry : Cases()) {
        // Adds the entry's data to every failure reported within this pass of the loop. Without
        // it, a mismatch would show only the two values and not which of the many entries produced
        // them.
        SCOPED_TRACE(std::string(entry.multi ? "multi" : "instrument") + " callback " + std::to_string(entry.callback) +
                     " " + checkNames[static_cast<int>(entry.check)] + " token " + std::to_string(entry.token) + " " +
                     entry.name);
        // A new slot for each entry keeps error text, marks and callback from leaking into the
        // next one, so entries can be added, removed or moved freely.
        CheckedScript checked(entry.multi, entry.callback);
        const int32_t result = checked.Run(entry.check, entry.token, entry.name, entry.type);
        // Checked for accepted entries too, where the expected text is empty. A check that returns
        // success but still writes a message fails here.
        EXPECT_EQ(checked.script.GetErrorText(), Expected(entry.message));
        const bool accepted = *entry.message == 0;
        switch (entry.check) {
        case Check::Call:
            EXPECT_EQ(result, accepted ? 1 : 0);
            break;
        // The result is Run's fixed 1 and says nothing, so the text comparison above is the whole
        // test for a read.
        case Check::Read:
            break;
        // Covers Control, Assign and Array. The expected id comes from the parser's own lookup, so
        // the table needs no id numbers and survives a change in the declarations.
        default:
            // Refused operands give no id, except for the id queries, whose constant keeps the lookup.
            if (accepted || entry.token == K_GET_UI_ID || entry.token == K_GET_ID)
                EXPECT_EQ(result, checked.script.FindVariable(entry.name));
            else
                EXPECT_EQ(result, -1);
            break;
        }
    }
}

TEST(ScriptContextChecks, IdQueriesKeepTheLookupAfterARefusal)
{
    CheckedScript checked(kInst, kInit);
    // $KNOB differs in case from the declared $knob and still finds it. As the first declared
    // variable it has the first user id, so this also depends on the order in CheckedScript.
    EXPECT_EQ(checked.script.CheckControlOperand(K_GET_UI_ID, "$KNOB"), BScriptParser::kFirstUserVariableId);
    EXPECT_EQ(checked.script.GetErrorText(), "");
    // A built-in is no user variable, but the constant still holds its number.
    EXPECT_EQ(checked.script.CheckControlOperand(K_GET_ID, "$EVENT_NOTE"), 2);
    // The previous text was empty, so this message belongs to the second query alone. That query
    // returned 2 and reported an error, which shows that a caller can't read a valid id as
    // acceptance.
    EXPECT_EQ(checked.script.GetErrorText(), Expected("\"$EVENT_NOTE\" was not declared or is not allowed here."));
}

// The mark depends on the token as well as the callback. K_NUM_ELEMENTS marks in a note callback
// but not in a controller callback, where %GROUPS_AFFECTED is refused; K_ARRAY_EQUAL marks even in
// init; K_SAVE_ARRAY leaves no mark even in a note callback.
TEST(ScriptContextChecks, PassingGroupsAffectedMarksTheSlot)
{
    struct MarkCase {
        int32_t callback;
        int token;
        bool marked;
    };
    const MarkCase cases[] = {
        {kNote, K_NUM_ELEMENTS, true}, {kRelease, K_SEARCH, true}, {kController, K_NUM_ELEMENTS, false},
        {kInit, K_ARRAY_EQUAL, true},  {kNote, K_SAVE_ARRAY, false},
    };
    for (const MarkCase& entry : cases) {
        SCOPED_TRACE(entry.token);
        CheckedScript checked(kInst, entry.callback);
        // Shows that the slot starts unmarked, so a mark seen after the next call can only come
        // from that call.
        EXPECT_FALSE(checked.script.NeedsGroupsAffected());
        checked.script.CheckArrayOperand(entry.token, "%GROUPS_AFFECTED");
        EXPECT_EQ(checked.script.NeedsGroupsAffected(), entry.marked);
        // The mark stays set until it is cleared explicitly. For the two unmarked cases this
        // confirms that clearing does not set anything.
        checked.script.ClearContextMarks();
        EXPECT_FALSE(checked.script.NeedsGroupsAffected());
    }
}

TEST(ScriptContextChecks, CheckOnlyCompilesRefuseNothing)
{
    CheckedScript checked(kMulti, kInit);
    // This compile puts the parser into the mode under test, so a failure ends the test at once;
    // the expectations below would mean nothing otherwise. The script is a minimal, empty init
    // callback.
    ASSERT_EQ(checked.script.Compile("on init\nend on\n", true, false), 0);
    // Chosen again after the compile, so that the checks run in a known callback, one where
    // K_PLAY_NOTE is normally refused.
    checked.script.SetCurrentCallbackType(kInit);
    EXPECT_TRUE(checked.script.CheckCallContext(K_PLAY_NOTE));
    // The result is still -1 because no such variable exists. Only the message is suppressed, so
    // callers in this mode must cope with a missing id that comes without an error.
    EXPECT_EQ(checked.script.CheckAssignTarget("$none", 'i'), -1);
    // The 7 is the number of the built-in variable and has nothing to do with kErrorLine. Outside
    // this mode the same token and name in init are refused with a message, as the table shows.
    EXPECT_EQ(checked.script.CheckArrayOperand(K_NUM_ELEMENTS, "%GROUPS_AFFECTED"), 7);
    checked.script.CheckBuiltinVariableRead(0, "%CC");
    EXPECT_EQ(checked.script.GetErrorText(), "");
    // The array was accepted just above, yet the slot stays unmarked: this mode leaves out the
    // side effect along with the messages.
    EXPECT_FALSE(checked.script.NeedsGroupsAffected());
}

TEST(ScriptContextChecks, OutOfRangeCallbackKindsAreRefusedWhereACallbackIsRequired)
{
    // One value below zero, one just past kPersistence, which is 14, and one far beyond.
    for (int32_t callback : {-1, 15, 1000}) {
        SCOPED_TRACE(callback);
        CheckedScript checked(kInst, callback);
        // Needs a particular callback, so an unknown number counts as none. The next two have no
        // callback rule to break and pass, and K_LOAD_PATCH fails on the script kind, whatever the
        // callback.
        EXPECT_FALSE(checked.script.CheckCallContext(K_CHANGE_NOTE));
        EXPECT_TRUE(checked.script.CheckCallContext(K_MESSAGE));
        EXPECT_TRUE(checked.script.CheckCallContext(K_GET_ENGINE_PAR));
        EXPECT_FALSE(checked.script.CheckCallContext(K_LOAD_PATCH));
        // K_CHANGE_NOTE was refused first, so this also shows that a later refusal replaces the
        // earlier message.
        EXPECT_EQ(checked.script.GetErrorText(), Expected("load_patch() may only be called from a multi script!"));
    }
}

TEST(ScriptContextChecks, EveryTokenInEveryPlaceAcceptsOrSaysWhy)
{
    MIDIScanner lexer;
    BScriptParser script(nullptr, &lexer);
    const std::string prefix = "ERROR (line 1): ";
    for (bool multi : {kInst, kMulti}) {
        script.SetOwner(multi ? -1 : 0, 0);
        // Runs from -1 up to and including the count, which adds one invalid number on each side
        // of the valid range.
        for (int32_t callback = -1; callback <= BScriptParser::kCallbackTypeCount; ++callback) {
            // Walks the plain integer range between the two tokens, including values that are no
            // built-in call. A token numbered above K_ZONE_SLICE_START is not covered until this
            // bound moves.
            for (int token = T_EOL; token <= K_ZONE_SLICE_START; ++token) {
                // One parser serves the whole sweep, so a message from the preceding token has to
                // be gone before the next check; an accepted token is expected to leave the text
                // empty.
                script.ResetUIControls();
                script.SetCurrentCallbackType(callback);
                const bool accepted = script.CheckCallContext(token);
                const std::string& error = script.GetErrorText();
                if (accepted) {
                    // ASSERT ends the test at the first bad pair, since one mistake could
                    // otherwise repeat for thousands of combinations. The streamed text names the
                    // token and callback.
                    ASSERT_EQ(error, "") << token << " in " << callback;
                } else {
                    // Searching backwards from position 0 can match only at the very start, so a
                    // result of 0 means the text begins with the prefix.
                    ASSERT_EQ(error.rfind(prefix, 0), 0u) << token << " in " << callback;
                    // A refusal must have something after the prefix, so a token that is rejected
                    // without a message of its own fails here.
                    ASSERT_GT(error.size(), prefix.size()) << token << " in " << callback;
                }
            }
        }
    }
}

} // namespace script_context_checks

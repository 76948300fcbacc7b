/* The script grammar: line oriented, one syntax error per compile, and error
   rules whose messages say what was missing. */
%define api.pure full
%define api.prefix {tsscript}
%define api.value.type {ScriptTokenValue}
%define parse.error simple
%parse-param {BScriptParser& script}
%lex-param {BScriptParser& script}

%code requires {
#include "script/MIDIScanner.h"
class BScriptParser;
}

%code provides {
int ParseScript(BScriptParser& script);
}

%code {
#include "script/BScriptParser.h"
#include "script/ScriptTree.h"

using namespace ScriptKind;

// Room for 200 entries, doubling up to 5000; nesting deeper than that is refused.
#define YYINITDEPTH 200
#define YYMAXDEPTH 5000

namespace {

int tsscriptlex(TSSCRIPTSTYPE* value, BScriptParser& script)
{
    return script.GetLexer()->NextToken(*value);
}

void tsscripterror(BScriptParser& script, const char* message)
{
    ScriptError(script, message);
}

// The statement kind of a change_ built-in, named by its token.
int32_t ChangeKind(int token)
{
    switch (token) {
    case K_CHANGE_TUNE: return kChangeTune;
    case K_CHANGE_PAN: return kChangePan;
    case K_CHANGE_VOL: return kChangeVol;
    case K_CHANGE_NOTE: return kChangeNote;
    default: return kChangeVelo;
    }
}

} // namespace

// Every error rule reports its own text, which replaces "syntax error", and ends the parse.
#define SCRIPT_FAIL(message) do { ScriptError(script, message); YYABORT; } while (0)
}

%token T_EOL T_IDENT T_INT T_REAL T_TEXT
%token T_INT_VAR T_REAL_VAR T_STRING_VAR T_INT_ARRAY T_REAL_ARRAY T_STRING_ARRAY
%token K_ABS K_ACOS K_ADD_MENU_ITEM K_ADD_TEXT_LINE K_ALLOW_GROUP K_AND K_ARRAY_EQUAL K_ASIN K_ASSIGN
%token K_ASYNC_COMPLETE K_ATAN K_ATTACH_LEVEL_METER K_ATTACH_ZONE K_BIT_AND K_BIT_NOT K_BIT_OR
%token K_BY_MARKS K_BY_TRACK K_CALL K_CASE K_CC_DELIVERY_REQUEST K_CEIL K_CHANGE_LISTENER_PAR
%token K_CHANGE_NOTE K_CHANGE_PAN K_CHANGE_TIME_WITH_PITCH K_CHANGE_TUNE K_CHANGE_VELO K_CHANGE_VOL
%token K_CONST K_CONTROLLER K_COS K_DEC K_DECLARE K_DELAY_EVENT_FOR_LOADING_SLOTS K_DELETE_EVENT_MARK
%token K_DETECT_DRUM_TYPE K_DETECT_INSTRUMENT_TYPE K_DETECT_LOUDNESS K_DETECT_PEAK K_DETECT_PITCH
%token K_DETECT_RMS K_DETECT_SAMPLE_TYPE K_DISABLE_LOGGING K_DISALLOW_GROUP K_DONT_USE_MACHINE_MODE
%token K_ELSE K_END K_END_USE_CODE K_EVENT_STATUS K_EXIT K_EXP K_FADE_IN K_FADE_OUT K_FIND_GROUP
%token K_FIND_MOD K_FIND_TARGET K_FIND_ZONE K_FLOOR K_FS_GET_FILENAME K_FS_NAVIGATE K_FUNCTION K_GE
%token K_GET_CONTROL_PAR K_GET_CONTROL_PAR_ARR K_GET_CONTROL_PAR_STR K_GET_CONTROL_PAR_STR_ARR
%token K_GET_ENGINE_PAR K_GET_ENGINE_PAR_DISP K_GET_ENGINE_PAR_DISP_M K_GET_ENGINE_PAR_M
%token K_GET_EVENT_IDS K_GET_EVENT_MARK K_GET_EVENT_PAR K_GET_EVENT_PAR_ARR K_GET_FOLDER
%token K_GET_FONT_ID K_GET_GROUP_PAR K_GET_ID K_GET_KEYRANGE_MAX_NOTE K_GET_KEYRANGE_MIN_NOTE
%token K_GET_KEYRANGE_NAME K_GET_KEY_COLOR K_GET_KEY_NAME K_GET_KEY_TRIGGERSTATE K_GET_KEY_TYPE
%token K_GET_LOOP_PAR K_GET_MENU_ITEM_STR K_GET_MENU_ITEM_VALUE K_GET_MENU_ITEM_VISIBILITY
%token K_GET_PURGE_STATE K_GET_SAMPLE K_GET_SAMPLE_LENGTH K_GET_UI_ID K_GET_UI_WF_PROPERTY
%token K_GET_VOICE_LIMIT K_GET_ZONE_PAR K_GROUP_NAME K_GUIIDX_TO_SLOTIDX K_HIDE_INST_ICON K_HIDE_PART
%token K_IF K_IGNORE_CONTROLLER K_IGNORE_EVENT K_IGNORE_MIDI K_INC K_INIT K_INT_TO_REAL K_IN_RANGE
%token K_IS_ZONE_EMPTY K_LE K_LISTENER K_LOAD_ARRAY K_LOAD_ARRAY_STR K_LOAD_IR_SAMPLE
%token K_LOAD_IR_SAMPLE_M K_LOAD_MIDI_FILE K_LOAD_NEXT_PATCH K_LOAD_PATCH K_LOAD_PERFORMANCE_VIEW
%token K_LOG K_LSB K_MAKE_INSTR_PERSISTENT K_MAKE_PERFVIEW K_MAKE_PERSISTENT K_MESSAGE
%token K_MF_COPY_EXPORT_AREA K_MF_GET_BUFFER_SIZE K_MF_GET_BYTE_ONE K_MF_GET_BYTE_TWO
%token K_MF_GET_CHANNEL K_MF_GET_COMMAND K_MF_GET_EVENT_PAR K_MF_GET_FIRST K_MF_GET_ID K_MF_GET_LAST
%token K_MF_GET_LENGTH K_MF_GET_MARK K_MF_GET_NEXT K_MF_GET_NEXT_AT K_MF_GET_NOTE_LENGTH
%token K_MF_GET_NUM_TRACKS K_MF_GET_POS K_MF_GET_PREV K_MF_GET_PREV_AT K_MF_GET_TRACK_IDX
%token K_MF_INSERT_EVENT K_MF_INSERT_FILE K_MF_REMOVE_EVENT K_MF_RESET K_MF_SET_BUFFER_SIZE
%token K_MF_SET_BYTE_ONE K_MF_SET_BYTE_TWO K_MF_SET_CHANNEL K_MF_SET_COMMAND K_MF_SET_EVENT_PAR
%token K_MF_SET_EXPORT_AREA K_MF_SET_LENGTH K_MF_SET_MARK K_MF_SET_NOTE_LENGTH
%token K_MF_SET_NUM_EXPORT_AREAS K_MF_SET_POS K_MIDI_IN K_MOD K_MOVE_CONTROL K_MOVE_CONTROL_PX K_MSB
%token K_MS_TO_TICKS K_NOT K_NOTE K_NOTE_OFF K_NOTE_OFF_NO_CB K_NRPN K_NUM_ELEMENTS K_NUM_SLICES
%token K_NUM_SLICES_ZONE K_ON K_OR K_OUTPUT_CHANNEL_NAME K_PERSISTENCE_CHANGED K_PGS_CHANGED
%token K_PGS_CREATE_KEY K_PGS_CREATE_STR_KEY K_PGS_GET_KEY_VAL K_PGS_GET_STR_KEY_VAL K_PGS_KEY_EXISTS
%token K_PGS_SET_KEY_VAL K_PGS_SET_STR_KEY_VAL K_PGS_STR_KEY_EXISTS K_PLAY_NOTE K_POLYPHONIC
%token K_POLY_AT K_POW K_PURGE_GROUP K_RANDOM K_READ_PERSISTENT_VAR K_REAL_TO_INT K_REDIRECT_MIDI
%token K_REDIRECT_OUTPUT K_RELEASE K_REMOVE_KEYRANGE K_RESET_CONDITION K_RESET_ENGINE
%token K_RESET_RLS_TRIG_COUNTER K_RESET_VZT_TIMER K_ROUND K_RPN K_SAVE_ARRAY K_SAVE_ARRAY_STR
%token K_SAVE_MIDI_FILE K_SEARCH K_SELECT K_SET_CONDITION K_SET_CONTROLLER K_SET_CONTROL_HELP
%token K_SET_CONTROL_PAR K_SET_CONTROL_PAR_ARR K_SET_CONTROL_PAR_STR K_SET_CONTROL_PAR_STR_ARR
%token K_SET_ENGINE_PAR K_SET_ENGINE_PAR_M K_SET_EVENT_MARK K_SET_EVENT_PAR K_SET_EVENT_PAR_ARR
%token K_SET_GROUP_DYN_PAR_NAME K_SET_KEYRANGE K_SET_KEY_COLOR K_SET_KEY_NAME K_SET_KEY_PRESSED
%token K_SET_KEY_PRESSED_SUPPORT K_SET_KEY_TYPE K_SET_KILL_PRIORITY K_SET_KNOB_DEFVAL
%token K_SET_KNOB_LABEL K_SET_KNOB_UNIT K_SET_LISTENER K_SET_LOOP_PAR K_SET_MENU_ITEM_STR
%token K_SET_MENU_ITEM_VALUE K_SET_MENU_ITEM_VISIBILITY K_SET_MIDI K_SET_NRPN K_SET_NUM_USER_ZONES
%token K_SET_RPN K_SET_SAMPLE K_SET_SCRIPT_TITLE K_SET_SKIN_OFFSET K_SET_SNAPSHOT_TYPE
%token K_SET_TABLE_STEPS_SHOWN K_SET_TEXT K_SET_TOUCHSTRIP_PAR K_SET_UI_COLOR K_SET_UI_HEIGHT
%token K_SET_UI_HEIGHT_PX K_SET_UI_WF_PROPERTY K_SET_UI_WIDTH_PX K_SET_VOICE_LIMIT K_SET_ZONE_PAR
%token K_SHOW_LIBRARY_TAB K_SH_LEFT K_SH_RIGHT K_SIN K_SLICE_IDX_LOOP_END K_SLICE_IDX_LOOP_START
%token K_SLICE_LENGTH K_SLICE_LOOP_COUNT K_SLICE_START K_SLOTIDX_TO_GUIIDX K_SORT K_SQRT K_STOP_WAIT
%token K_TAN K_TICKS_TO_MS K_TO K_UI_BUTTON K_UI_CONTROL K_UI_FILE_SELECTOR K_UI_KNOB K_UI_LABEL
%token K_UI_LEVEL_METER K_UI_MENU K_UI_MOUSE_AREA K_UI_PANEL K_UI_SLIDER K_UI_SWITCH K_UI_TABLE
%token K_UI_TEXT_EDIT K_UI_UPDATE K_UI_VALUE_EDIT K_UI_WAVEFORM K_UI_WAVETABLE K_UI_XY K_UNLOAD_SLOT
%token K_USE_CODE_IF K_USE_CODE_IF_NOT K_WAIT K_WAIT_ASYNC K_WAIT_TICKS K_WATCH_ARRAY_IDX K_WATCH_VAR
%token K_WHILE K_WILL_NEVER_TERMINATE K_ZONE_SLICE_IDX_LOOP_END K_ZONE_SLICE_IDX_LOOP_START
%token K_ZONE_SLICE_LENGTH K_ZONE_SLICE_LOOP_COUNT K_ZONE_SLICE_START

%type <text> T_IDENT T_TEXT T_INT_VAR T_REAL_VAR T_STRING_VAR T_INT_ARRAY T_REAL_ARRAY T_STRING_ARRAY
%type <integer> T_INT callback_type
%type <real> T_REAL
%type <text> control_name
%type <integer> plain_control two_argument_control change_three_arguments volume_or_pan change_two_arguments counted_name text_name wait_name
%type <callback> header function_header
%type <statement> statements statement assignment declaration if_statement select_statement while_statement
%type <statement> call_statement checked_statement cases case_clause
%type <expression> iexpr cond int_list
%type <realExpr> rexpr real_list
%type <stringExpr> sexpr

/* Loosest first. A string's operands are whole integer or real expressions. */
%left '&'
%left K_OR
%left K_AND
%precedence K_NOT
%left K_BIT_OR
%left K_BIT_AND
%left '+' '-'
%left '*' '/' K_MOD
%precedence UNARY

%start script

%%

/* Lists grow to the left, so a long list holds no parser stack. */
script
    : items
    ;

items
    : item
    | items item
    ;

item
    : callback
    | function_definition
    | T_EOL
    ;

callback
    : header statements K_END K_ON T_EOL                                        { script.FinishCallback($1, $2); script.RegisterCallback($1); }
    | header error                        { SCRIPT_FAIL("statement(s) expected"); }
    | header statements error             { SCRIPT_FAIL("'end on' expected"); }
    | header statements K_END error       { SCRIPT_FAIL("'end on' expected"); }
    | header statements K_END K_ON error  { SCRIPT_FAIL("newline expected"); }
    ;

header
    : K_ON callback_type                                                        { $$ = script.BuildCallbackHeader($2); }
    | K_ON K_UI_CONTROL '(' control_name ')'                                    { $$ = script.BuildCallbackHeader(6, $4); }
    ;

callback_type
    : K_INIT                  { $$ = 5; }
    | K_NOTE                  { $$ = 1; }
    | K_RELEASE               { $$ = 2; }
    | K_CONTROLLER            { $$ = 3; }
    | K_MIDI_IN               { $$ = 9; }
    | K_POLY_AT               { $$ = 4; }
    | K_RPN                   { $$ = 10; }
    | K_NRPN                  { $$ = 11; }
    | K_UI_UPDATE             { $$ = 7; }
    | K_PGS_CHANGED           { $$ = 8; }
    | K_LISTENER              { $$ = 12; }
    | K_ASYNC_COMPLETE        { $$ = 13; }
    | K_PERSISTENCE_CHANGED   { $$ = 14; }
    ;

control_name
    : T_INT_VAR
    | T_INT_ARRAY
    | T_REAL_ARRAY
    | T_STRING_VAR
    ;

function_definition
    : function_header statements K_END K_FUNCTION T_EOL                         { script.FinishFunction($1, $2); script.RegisterCallback($1); }
    | function_header '(' ')' statements K_END K_FUNCTION T_EOL                 { script.FinishFunction($1, $4); script.RegisterCallback($1); }
    ;

function_header
    : K_FUNCTION T_IDENT                                                        { $$ = script.BuildFunctionHeader($2); }
    ;

statements
    : statement
    | statements statement                                                      { $$ = script.AppendStatement($1, $2); }
    ;

statement
    : T_EOL                                                                     { $$ = nullptr; }
    | assignment
    | declaration
    | if_statement
    | select_statement
    | while_statement
    | call_statement
    | K_USE_CODE_IF '(' T_IDENT ')' statements K_END_USE_CODE                   { $$ = script.UseCodeIf($3, true, $5); }
    | K_USE_CODE_IF_NOT '(' T_IDENT ')' statements K_END_USE_CODE               { $$ = script.UseCodeIf($3, false, $5); }
    | K_SET_CONDITION '(' T_IDENT ')'                                           { script.SetCondition($3); $$ = nullptr; }
    | K_RESET_CONDITION '(' T_IDENT ')'                                         { script.ResetCondition($3); $$ = nullptr; }
    | checked_statement
    | K_SORT '(' T_INT_ARRAY ',' iexpr ')' T_EOL                                { $$ = script.BuildNamedCall(K_SORT, kSort, 'i', $3, {$5}); }
    | K_SORT '(' T_REAL_ARRAY ',' iexpr ')' T_EOL                               { $$ = script.BuildNamedCall(K_SORT, kSort, 'r', $3, {$5}); }
    | K_GET_EVENT_IDS '(' T_INT_ARRAY ')' T_EOL                                 { $$ = script.BuildNamedCall(K_GET_EVENT_IDS, kGetEventIds, 'i', $3); }
    | K_FADE_OUT '(' iexpr ',' iexpr ',' iexpr ')' T_EOL                        { $$ = script.BuildCall(K_FADE_OUT, kFadeOut, {$3, $5, $7}, {}); }
    | K_NOTE_OFF '(' iexpr ')' T_EOL                                            { $$ = script.BuildCall(K_NOTE_OFF, kNoteOff, {$3}, {}); }
    | K_NOTE_OFF_NO_CB '(' iexpr ')' T_EOL                                      { $$ = script.BuildCall(K_NOTE_OFF_NO_CB, kNoteOff, {$3}); if ($$ != nullptr) $$->flag = 1; }
    | K_FADE_IN '(' iexpr ',' iexpr ')' T_EOL                                   { $$ = script.BuildCall(K_FADE_IN, kFadeIn, {$3, $5}, {}); }
    | K_SET_EVENT_MARK '(' iexpr ',' iexpr ')' T_EOL                            { $$ = script.BuildCall(K_SET_EVENT_MARK, kSetEventMark, {$3, $5}, {}); }
    | K_DELETE_EVENT_MARK '(' iexpr ',' iexpr ')' T_EOL                         { $$ = script.BuildCall(K_DELETE_EVENT_MARK, kDeleteEventMark, {$3, $5}, {}); }
    | K_SET_EVENT_PAR '(' iexpr ',' iexpr ',' iexpr ')' T_EOL                   { $$ = script.BuildCall(K_SET_EVENT_PAR, kSetEventPar, {$3, $5, $7}, {}); }
    | K_SET_EVENT_PAR_ARR '(' iexpr ',' iexpr ',' iexpr ',' iexpr ')' T_EOL     { $$ = script.BuildCall(K_SET_EVENT_PAR_ARR, kSetEventParArr, {$3, $5, $7, $9}, {}); }
    | K_SET_KILL_PRIORITY '(' iexpr ',' iexpr ')' T_EOL                         { $$ = script.BuildCall(K_SET_KILL_PRIORITY, kSetKillPriority, {$3, $5}, {}); }
    | K_SET_ENGINE_PAR_M '(' iexpr ',' iexpr ',' iexpr ',' iexpr ',' iexpr ')' T_EOL { $$ = script.BuildCall(K_SET_ENGINE_PAR_M, kSetEngineParM, {$3, $5, $7, $9, $11}, {}); }
    | K_LOAD_IR_SAMPLE_M '(' sexpr ',' iexpr ',' iexpr ',' iexpr ')' T_EOL      { $$ = script.BuildCall(K_LOAD_IR_SAMPLE_M, kLoadIrSampleM, {$5, $7, $9}, {$3}); }
    | K_LOAD_PATCH '(' sexpr ',' iexpr ')' T_EOL                                { $$ = script.BuildCall(K_LOAD_PATCH, kLoadPatch, {$5}, {$3}); }
    | K_LOAD_NEXT_PATCH '(' iexpr ',' iexpr ')' T_EOL                           { $$ = script.BuildCall(K_LOAD_NEXT_PATCH, kLoadNextPatch, {$3, $5}, {}); }
    | K_UNLOAD_SLOT '(' iexpr ')' T_EOL                                         { $$ = script.BuildCall(K_UNLOAD_SLOT, kUnloadSlot, {$3}, {}); }
    | K_RESET_ENGINE '(' iexpr ')' T_EOL                                        { $$ = script.BuildCall(K_RESET_ENGINE, kResetEngine, {$3}, {}); }
    | K_FS_NAVIGATE '(' iexpr ',' iexpr ')' T_EOL                               { $$ = script.BuildCall(K_FS_NAVIGATE, kFsNavigate, {$3, $5}, {}); }
    | K_REMOVE_KEYRANGE '(' iexpr ')' T_EOL                                     { $$ = script.BuildCall(K_REMOVE_KEYRANGE, kRemoveKeyrange, {$3}, {}); }
    | K_SET_KEYRANGE '(' iexpr ',' iexpr ',' sexpr ')' T_EOL                    { $$ = script.BuildCall(K_SET_KEYRANGE, kSetKeyrange, {$3, $5}, {$7}); }
    | K_SET_KEY_PRESSED_SUPPORT '(' iexpr ')' T_EOL                             { $$ = script.BuildCall(K_SET_KEY_PRESSED_SUPPORT, kSetKeyPressedSupport, {$3}, {}); }
    | K_SET_TOUCHSTRIP_PAR '(' iexpr ',' iexpr ',' iexpr ')' T_EOL              { $$ = script.BuildCall(K_SET_TOUCHSTRIP_PAR, kSetTouchstripPar, {$3, $5, $7}, {}); }
    | K_ADD_MENU_ITEM '(' T_INT_VAR ',' sexpr ',' iexpr ')' T_EOL               { $$ = script.BuildNamedCall(K_ADD_MENU_ITEM, kAddMenuItem, 'c', $3, {$7}, {$5}); }
    | K_ADD_TEXT_LINE '(' T_INT_VAR ',' sexpr ')' T_EOL                         { $$ = script.BuildNamedCall(K_ADD_TEXT_LINE, kAddTextLine, 'c', $3, {}, {$5}); }
    | K_SET_TEXT '(' T_INT_VAR ',' sexpr ')' T_EOL                              { $$ = script.BuildNamedCall(K_SET_TEXT, kSetText, 'c', $3, {}, {$5}); }
    | K_SET_KNOB_LABEL '(' T_INT_VAR ',' sexpr ')' T_EOL                        { $$ = script.BuildNamedCall(K_SET_KNOB_LABEL, kSetKnobLabel, 'c', $3, {}, {$5}); }
    | K_SET_KNOB_UNIT '(' T_INT_VAR ',' iexpr ')' T_EOL                         { $$ = script.BuildNamedCall(K_SET_KNOB_UNIT, kSetKnobUnit, 'c', $3, {$5}, {}); }
    | K_SET_KEY_TYPE '(' iexpr ',' iexpr ')' T_EOL                              { $$ = script.BuildCall(K_SET_KEY_TYPE, kSetKeyType, {$3, $5}, {}); }
    | K_SET_KEY_COLOR '(' iexpr ',' iexpr ')' T_EOL                             { $$ = script.BuildCall(K_SET_KEY_COLOR, kSetKeyColor, {$3, $5}, {}); }
    | K_SET_KEY_PRESSED '(' iexpr ',' iexpr ')' T_EOL                           { $$ = script.BuildCall(K_SET_KEY_PRESSED, kSetKeyPressed, {$3, $5}, {}); }
    | K_SET_KEY_NAME '(' iexpr ',' sexpr ')' T_EOL                              { $$ = script.BuildCall(K_SET_KEY_NAME, kSetKeyName, {$3}, {$5}); }
    | K_SET_MENU_ITEM_VALUE '(' iexpr ',' iexpr ',' iexpr ')' T_EOL             { $$ = script.BuildCall(K_SET_MENU_ITEM_VALUE, kSetMenuItemValue, {$3, $5, $7}, {}); }
    | K_SET_MENU_ITEM_VISIBILITY '(' iexpr ',' iexpr ',' iexpr ')' T_EOL        { $$ = script.BuildCall(K_SET_MENU_ITEM_VISIBILITY, kSetMenuItemVisibility, {$3, $5, $7}, {}); }
    | K_SET_MENU_ITEM_STR '(' iexpr ',' iexpr ',' sexpr ')' T_EOL               { $$ = script.BuildCall(K_SET_MENU_ITEM_STR, kSetMenuItemStr, {$3, $5}, {$7}); }
    | K_SET_CONTROL_PAR '(' iexpr ',' iexpr ',' iexpr ')' T_EOL                 { $$ = script.BuildCall(K_SET_CONTROL_PAR, kSetControlPar, {$3, $5, $7}, {}); }
    | K_SET_CONTROL_PAR_STR '(' iexpr ',' iexpr ',' sexpr ')' T_EOL             { $$ = script.BuildCall(K_SET_CONTROL_PAR_STR, kSetControlParStr, {$3, $5}, {$7}); }
    | K_SET_CONTROL_PAR_STR_ARR '(' iexpr ',' iexpr ',' sexpr ',' iexpr ')' T_EOL { $$ = script.BuildCall(K_SET_CONTROL_PAR_STR_ARR, kSetControlParStr, {$3, $5, $9}, {$7}); }
    | K_SET_CONTROL_PAR_ARR '(' iexpr ',' iexpr ',' iexpr ',' iexpr ')' T_EOL   { $$ = script.BuildCall(K_SET_CONTROL_PAR_ARR, kSetControlParArr, {$3, $5, $7, $9}, {}); }
    | K_SET_NUM_USER_ZONES '(' iexpr ')'                                        { $$ = script.BuildCall(K_SET_NUM_USER_ZONES, kSetNumUserZones, {$3}); }
    | K_SET_LISTENER '(' iexpr ',' iexpr ')' T_EOL                              { $$ = script.BuildCall(K_SET_LISTENER, kSetListener, {$3, $5}, {}); }
    | K_CHANGE_LISTENER_PAR '(' iexpr ',' iexpr ')' T_EOL                       { $$ = script.BuildCall(K_CHANGE_LISTENER_PAR, kChangeListenerPar, {$3, $5}, {}); }
    | K_SET_GROUP_DYN_PAR_NAME '(' iexpr ',' sexpr ')' T_EOL                    { $$ = script.BuildCall(K_SET_GROUP_DYN_PAR_NAME, kSetGroupDynParName, {$3}, {$5}); }
    | K_HIDE_PART '(' T_INT_VAR ',' iexpr ')' T_EOL                             { $$ = script.BuildNamedCall(K_HIDE_PART, kHidePart, 'c', $3, {$5}, {}); }
    | K_HIDE_PART '(' T_INT_ARRAY ',' iexpr ')' T_EOL                           { $$ = script.BuildNamedCall(K_HIDE_PART, kHidePart, 'c', $3, {$5}, {}); }
    | K_HIDE_PART '(' T_STRING_VAR ',' iexpr ')' T_EOL                          { $$ = script.BuildNamedCall(K_HIDE_PART, kHidePart, 'c', $3, {$5}, {}); }
    | K_SET_TABLE_STEPS_SHOWN '(' T_INT_ARRAY ',' iexpr ')' T_EOL               { $$ = script.BuildNamedCall(K_SET_TABLE_STEPS_SHOWN, kSetTableStepsShown, 'c', $3, {$5}, {}); }
    | K_SET_KNOB_DEFVAL '(' T_INT_VAR ',' iexpr ')' T_EOL                       { $$ = script.BuildNamedCall(K_SET_KNOB_DEFVAL, kSetKnobDefval, 'c', $3, {$5}, {}); }
    | K_MOVE_CONTROL '(' T_INT_VAR ',' iexpr ',' iexpr ')' T_EOL                { $$ = script.BuildNamedCall(K_MOVE_CONTROL, kMoveControl, 'c', $3, {$5, $7}, {}); }
    | K_MOVE_CONTROL '(' T_INT_ARRAY ',' iexpr ',' iexpr ')' T_EOL              { $$ = script.BuildNamedCall(K_MOVE_CONTROL, kMoveControl, 'c', $3, {$5, $7}, {}); }
    | K_MOVE_CONTROL '(' T_REAL_ARRAY ',' iexpr ',' iexpr ')' T_EOL             { $$ = script.BuildNamedCall(K_MOVE_CONTROL, kMoveControl, 'c', $3, {$5, $7}, {}); }
    | K_MOVE_CONTROL '(' T_STRING_VAR ',' iexpr ',' iexpr ')' T_EOL             { $$ = script.BuildNamedCall(K_MOVE_CONTROL, kMoveControl, 'c', $3, {$5, $7}, {}); }
    | K_MOVE_CONTROL_PX '(' T_INT_VAR ',' iexpr ',' iexpr ')' T_EOL             { $$ = script.BuildNamedCall(K_MOVE_CONTROL_PX, kMoveControlPx, 'c', $3, {$5, $7}, {}); }
    | K_MOVE_CONTROL_PX '(' T_INT_ARRAY ',' iexpr ',' iexpr ')' T_EOL           { $$ = script.BuildNamedCall(K_MOVE_CONTROL_PX, kMoveControlPx, 'c', $3, {$5, $7}, {}); }
    | K_MOVE_CONTROL_PX '(' T_REAL_ARRAY ',' iexpr ',' iexpr ')' T_EOL          { $$ = script.BuildNamedCall(K_MOVE_CONTROL_PX, kMoveControlPx, 'c', $3, {$5, $7}, {}); }
    | K_MOVE_CONTROL_PX '(' T_STRING_VAR ',' iexpr ',' iexpr ')' T_EOL          { $$ = script.BuildNamedCall(K_MOVE_CONTROL_PX, kMoveControlPx, 'c', $3, {$5, $7}, {}); }
    | K_MF_GET_NEXT '(' iexpr ')'                                               { $$ = script.BuildCall(K_MF_GET_NEXT, kMfGetNext, {$3}, {}); }
    | K_MF_GET_PREV '(' iexpr ')'                                               { $$ = script.BuildCall(K_MF_GET_PREV, kMfGetPrev, {$3}, {}); }
    | K_MF_GET_NEXT_AT '(' iexpr ',' iexpr ')'                                  { $$ = script.BuildCall(K_MF_GET_NEXT_AT, kMfGetNextAt, {$3, $5}, {}); }
    | K_MF_GET_PREV_AT '(' iexpr ',' iexpr ')'                                  { $$ = script.BuildCall(K_MF_GET_PREV_AT, kMfGetPrevAt, {$3, $5}, {}); }
    | K_MF_GET_FIRST '(' iexpr ')'                                              { $$ = script.BuildCall(K_MF_GET_FIRST, kMfGetFirst, {$3}, {}); }
    | K_MF_GET_LAST '(' iexpr ')'                                               { $$ = script.BuildCall(K_MF_GET_LAST, kMfGetLast, {$3}, {}); }
    | K_SET_UI_HEIGHT '(' iexpr ')' T_EOL                                       { $$ = script.BuildCall(K_SET_UI_HEIGHT, kSetUiHeight, {$3}, {}); }
    | K_SET_UI_HEIGHT_PX '(' iexpr ')' T_EOL                                    { $$ = script.BuildCall(K_SET_UI_HEIGHT_PX, kSetUiHeightPx, {$3}, {}); }
    | K_SET_UI_WIDTH_PX '(' iexpr ')' T_EOL                                     { $$ = script.BuildCall(K_SET_UI_WIDTH_PX, kSetUiWidthPx, {$3}, {}); }
    | K_SET_UI_COLOR '(' iexpr ')' T_EOL                                        { $$ = script.BuildCall(K_SET_UI_COLOR, kSetUiColor, {$3}, {}); }
    | K_SET_CONTROL_HELP '(' T_INT_VAR ',' sexpr ')' T_EOL                      { $$ = script.BuildNamedCall(K_SET_CONTROL_HELP, kSetControlHelp, 'c', $3, {}, {$5}); }
    | K_SET_CONTROL_HELP '(' T_INT_ARRAY ',' sexpr ')' T_EOL                    { $$ = script.BuildNamedCall(K_SET_CONTROL_HELP, kSetControlHelp, 'c', $3, {}, {$5}); }
    | K_SET_CONTROL_HELP '(' T_STRING_VAR ',' sexpr ')' T_EOL                   { $$ = script.BuildNamedCall(K_SET_CONTROL_HELP, kSetControlHelp, 'c', $3, {}, {$5}); }
    | K_ATTACH_ZONE '(' T_INT_VAR ',' iexpr ',' iexpr ')' T_EOL                 { $$ = script.BuildNamedCall(K_ATTACH_ZONE, kAttachZone, 'c', $3, {$5, $7}, {}); }
    | K_SET_UI_WF_PROPERTY '(' T_INT_VAR ',' iexpr ',' iexpr ',' iexpr ')' T_EOL { $$ = script.BuildNamedCall(K_SET_UI_WF_PROPERTY, kSetUiWfProperty, 'c', $3, {$5, $7, $9}, {}); }
    | K_ATTACH_LEVEL_METER '(' iexpr ',' iexpr ',' iexpr ',' iexpr ',' iexpr ')' T_EOL { $$ = script.BuildCall(K_ATTACH_LEVEL_METER, kAttachLevelMeter, {$3, $5, $7, $9, $11}, {}); }
    | K_READ_PERSISTENT_VAR '(' T_INT_VAR ')' T_EOL                             { $$ = script.BuildReadPersistent($3); }
    | K_READ_PERSISTENT_VAR '(' T_INT_ARRAY ')' T_EOL                           { $$ = script.BuildReadPersistent($3); }
    | K_READ_PERSISTENT_VAR '(' T_REAL_VAR ')' T_EOL                            { $$ = script.BuildReadPersistent($3); }
    | K_READ_PERSISTENT_VAR '(' T_REAL_ARRAY ')' T_EOL                          { $$ = script.BuildReadPersistent($3); }
    | K_READ_PERSISTENT_VAR '(' T_STRING_ARRAY ')' T_EOL                        { $$ = script.BuildReadPersistent($3); }
    | K_READ_PERSISTENT_VAR '(' T_STRING_VAR ')' T_EOL                          { $$ = script.BuildReadPersistent($3); }
    | K_READ_PERSISTENT_VAR '(' T_IDENT ')' T_EOL                               { $$ = script.BuildReadPersistent($3); }
    | K_MAKE_PERSISTENT '(' T_INT_VAR ')' T_EOL                                 { script.MakePersistent($3, 2); $$ = nullptr; }
    | K_MAKE_PERSISTENT '(' T_INT_ARRAY ')' T_EOL                               { script.MakePersistent($3, 2); $$ = nullptr; }
    | K_MAKE_PERSISTENT '(' T_REAL_VAR ')' T_EOL                                { script.MakePersistent($3, 2); $$ = nullptr; }
    | K_MAKE_PERSISTENT '(' T_REAL_ARRAY ')' T_EOL                              { script.MakePersistent($3, 2); $$ = nullptr; }
    | K_MAKE_PERSISTENT '(' T_STRING_ARRAY ')' T_EOL                            { script.MakePersistent($3, 2); $$ = nullptr; }
    | K_MAKE_PERSISTENT '(' T_STRING_VAR ')' T_EOL                              { script.MakePersistent($3, 2); $$ = nullptr; }
    | K_MAKE_PERSISTENT '(' T_IDENT ')' T_EOL                                   { script.MakePersistent($3, 2); $$ = nullptr; }
    | K_MAKE_INSTR_PERSISTENT '(' T_INT_VAR ')' T_EOL                           { script.MakePersistent($3, 1); $$ = nullptr; }
    | K_MAKE_INSTR_PERSISTENT '(' T_INT_ARRAY ')' T_EOL                         { script.MakePersistent($3, 1); $$ = nullptr; }
    | K_MAKE_INSTR_PERSISTENT '(' T_REAL_VAR ')' T_EOL                          { script.MakePersistent($3, 1); $$ = nullptr; }
    | K_MAKE_INSTR_PERSISTENT '(' T_REAL_ARRAY ')' T_EOL                        { script.MakePersistent($3, 1); $$ = nullptr; }
    | K_MAKE_INSTR_PERSISTENT '(' T_STRING_VAR ')' T_EOL                        { script.MakePersistent($3, 1); $$ = nullptr; }
    | K_MAKE_INSTR_PERSISTENT '(' T_IDENT ')' T_EOL                             { script.MakePersistent($3, 1); $$ = nullptr; }
    | K_MAKE_PERFVIEW T_EOL                                                     { script.SetMakePerfview(); $$ = nullptr; }
    | K_SET_SNAPSHOT_TYPE '(' iexpr ')' T_EOL                                   { $$ = script.BuildCall(K_SET_SNAPSHOT_TYPE, kSetSnapshotType, {$3}, {}); }
    | K_SHOW_LIBRARY_TAB T_EOL                                                  { script.SetShowLibraryTab(); $$ = nullptr; }
    | K_WATCH_VAR '(' T_INT_VAR ')' T_EOL                                       { script.WatchVariable(K_WATCH_VAR, $3); $$ = nullptr; }
    | K_WATCH_VAR '(' T_REAL_VAR ')' T_EOL                                      { script.WatchVariable(K_WATCH_VAR, $3); $$ = nullptr; }
    | K_WATCH_VAR '(' T_STRING_VAR ')' T_EOL                                    { script.WatchVariable(K_WATCH_VAR, $3); $$ = nullptr; }
    | K_WATCH_ARRAY_IDX '(' T_INT_ARRAY ',' iexpr ')' T_EOL                     { $$ = script.BuildNamedCall(K_WATCH_ARRAY_IDX, kWatchArrayIdx, 'w', $3, {}, {}, $5); }
    | K_WATCH_ARRAY_IDX '(' T_REAL_ARRAY ',' iexpr ')' T_EOL                    { $$ = script.BuildNamedCall(K_WATCH_ARRAY_IDX, kWatchArrayIdx, 'w', $3, {}, {}, $5); }
    | K_WATCH_ARRAY_IDX '(' T_STRING_ARRAY ',' iexpr ')' T_EOL                  { $$ = script.BuildNamedCall(K_WATCH_ARRAY_IDX, kWatchArrayIdx, 'w', $3, {}, {}, $5); }
    | K_LOAD_PERFORMANCE_VIEW '(' T_TEXT ')'                                    { script.LoadPerformanceView($3); $$ = nullptr; }
    | K_HIDE_INST_ICON T_EOL                                                    { script.SetHideInstIcon(); $$ = nullptr; }
    | K_ALLOW_GROUP '(' iexpr ')' T_EOL                                         { $$ = script.BuildCall(K_ALLOW_GROUP, kAllowGroup, {$3}, {}); }
    | K_DISALLOW_GROUP '(' iexpr ')' T_EOL                                      { $$ = script.BuildCall(K_DISALLOW_GROUP, kDisallowGroup, {$3}, {}); }
    | K_IGNORE_EVENT '(' iexpr ')' T_EOL                                        { $$ = script.BuildCall(K_IGNORE_EVENT, kIgnoreEvent, {$3}, {}); }
    | K_DONT_USE_MACHINE_MODE '(' iexpr ')' T_EOL                               { $$ = script.BuildCall(K_DONT_USE_MACHINE_MODE, kDontUseMachineMode, {$3}, {}); }
    | K_IGNORE_MIDI T_EOL                                                       { $$ = script.BuildCall(K_IGNORE_MIDI, kIgnoreMidi, {}, {}); }
    | K_DELAY_EVENT_FOR_LOADING_SLOTS '(' iexpr ')' T_EOL                       { script.DiscardNode($3); $$ = nullptr; }
    | K_REDIRECT_MIDI '(' iexpr ',' iexpr ',' iexpr ')' T_EOL                   { $$ = script.BuildCall(K_REDIRECT_MIDI, kRedirectMidi, {$3, $5, $7}, {}); }
    | K_REDIRECT_OUTPUT '(' iexpr ',' iexpr ',' iexpr ')' T_EOL                 { $$ = script.BuildCall(K_REDIRECT_OUTPUT, kRedirectOutput, {$3, $5, $7}, {}); }
    | K_SET_SKIN_OFFSET '(' iexpr ')' T_EOL                                     { $$ = script.BuildCall(K_SET_SKIN_OFFSET, kSetSkinOffset, {$3}, {}); }
    | K_PGS_CREATE_KEY '(' T_IDENT ',' T_INT ')' T_EOL                          { script.CreatePgsKey($3, $5); $$ = nullptr; }
    | K_PGS_SET_KEY_VAL '(' T_IDENT ',' iexpr ',' iexpr ')' T_EOL               { $$ = !script.PgsKeyNameFits(K_PGS_SET_KEY_VAL, $3) ? nullptr : script.BuildCall(K_PGS_SET_KEY_VAL, kPgsSetKeyVal, {$5, $7}, {script.BuildString('t', $3)}); }
    | K_PGS_CREATE_STR_KEY '(' T_IDENT ')' T_EOL                                { script.CreatePgsKey($3, -1); $$ = nullptr; }
    | K_PGS_SET_STR_KEY_VAL '(' T_IDENT ',' sexpr ')' T_EOL                     { $$ = !script.PgsKeyNameFits(K_PGS_SET_STR_KEY_VAL, $3) ? nullptr : script.BuildCall(K_PGS_SET_STR_KEY_VAL, kPgsSetStrKeyVal, {}, {script.BuildString('t', $3), $5}); }
    | K_SET_MIDI '(' iexpr ',' iexpr ',' iexpr ',' iexpr ')' T_EOL              { $$ = script.BuildCall(K_SET_MIDI, kSetMidi, {$3, $5, $7, $9}, {}); }
    | K_CC_DELIVERY_REQUEST '(' iexpr ')' T_EOL                                 { $$ = script.BuildCall(K_CC_DELIVERY_REQUEST, kCcDeliveryRequest, {$3}, {}); }
    | K_IGNORE_CONTROLLER T_EOL                                                 { $$ = script.BuildCall(K_IGNORE_CONTROLLER, kIgnoreController, {}, {}); }
    | K_RESET_VZT_TIMER T_EOL                                                   { $$ = script.BuildCall(K_RESET_VZT_TIMER, kResetVztTimer, {}, {}); }
    | K_SET_CONTROLLER '(' iexpr ',' iexpr ')' T_EOL                            { $$ = script.BuildCall(K_SET_CONTROLLER, kSetController, {$3, $5}, {}); }
    | K_SET_RPN '(' iexpr ',' iexpr ')' T_EOL                                   { $$ = script.BuildCall(K_SET_RPN, kSetRpn, {$3, $5}, {}); }
    | K_SET_NRPN '(' iexpr ',' iexpr ')' T_EOL                                  { $$ = script.BuildCall(K_SET_NRPN, kSetNrpn, {$3, $5}, {}); }
    | K_RESET_RLS_TRIG_COUNTER '(' iexpr ')' T_EOL                              { $$ = script.BuildCall(K_RESET_RLS_TRIG_COUNTER, kResetRlsTrigCounter, {$3}, {}); }
    | K_WILL_NEVER_TERMINATE '(' iexpr ')' T_EOL                                { $$ = script.BuildCall(K_WILL_NEVER_TERMINATE, kWillNeverTerminate, {$3}, {}); }
    | K_EXIT T_EOL                                                              { $$ = script.BuildCall(K_EXIT, kExit, {}, {}); }
    | K_MF_SET_LENGTH '(' iexpr ',' iexpr ')'                                   { $$ = script.BuildCall(K_MF_SET_LENGTH, kMfSetLength, {$3, $5}, {}); }
    | K_MF_REMOVE_EVENT '(' iexpr ')'                                           { $$ = script.BuildCall(K_MF_REMOVE_EVENT, kMfRemoveEvent, {$3}, {}); }
    | K_MF_SET_MARK '(' iexpr ',' iexpr ',' iexpr ')'                           { $$ = script.BuildCall(K_MF_SET_MARK, kMfSetMark, {$3, $5, $7}, {}); }
    | K_MF_SET_CHANNEL '(' iexpr ')'                                            { $$ = script.BuildCall(K_MF_SET_CHANNEL, kMfSetChannel, {$3}, {}); }
    | K_MF_SET_COMMAND '(' iexpr ')'                                            { $$ = script.BuildCall(K_MF_SET_COMMAND, kMfSetCommand, {$3}, {}); }
    | K_MF_SET_BYTE_ONE '(' iexpr ')'                                           { $$ = script.BuildCall(K_MF_SET_BYTE_ONE, kMfSetByteOne, {$3}, {}); }
    | K_MF_SET_BYTE_TWO '(' iexpr ')'                                           { $$ = script.BuildCall(K_MF_SET_BYTE_TWO, kMfSetByteTwo, {$3}, {}); }
    | K_MF_SET_EVENT_PAR '(' iexpr ',' iexpr ',' iexpr ')'                      { $$ = script.BuildCall(K_MF_SET_EVENT_PAR, kMfSetEventPar, {$3, $5, $7}, {}); }
    | K_MF_SET_NOTE_LENGTH '(' iexpr ')'                                        { $$ = script.BuildCall(K_MF_SET_NOTE_LENGTH, kMfSetNoteLength, {$3}, {}); }
    | K_MF_SET_POS '(' iexpr ')'                                                { $$ = script.BuildCall(K_MF_SET_POS, kMfSetPos, {$3}, {}); }
    | K_MF_SET_NUM_EXPORT_AREAS '(' iexpr ')'                                   { $$ = script.BuildCall(K_MF_SET_NUM_EXPORT_AREAS, kMfSetNumExportAreas, {$3}, {}); }
    | K_MF_COPY_EXPORT_AREA '(' iexpr ')'                                       { $$ = script.BuildCall(K_MF_COPY_EXPORT_AREA, kMfCopyExportArea, {$3}, {}); }
    | K_GET_EVENT_MARK '(' iexpr ',' iexpr ')'                                  { $$ = script.BuildCall(K_GET_EVENT_MARK, kGetEventMark, {$3, $5}, {}); }
    | K_SET_SAMPLE '(' iexpr ',' sexpr ')'                                      { $$ = script.BuildCall(K_SET_SAMPLE, kSetSample, {$3}, {$5}); }
    | K_SET_ZONE_PAR '(' iexpr ',' iexpr ',' iexpr ')'                          { $$ = script.BuildCall(K_SET_ZONE_PAR, kSetZonePar, {$3, $5, $7}, {}); }
    | K_SET_LOOP_PAR '(' iexpr ',' iexpr ',' iexpr ',' iexpr ')'                { $$ = script.BuildCall(K_SET_LOOP_PAR, kSetLoopPar, {$3, $5, $7, $9}, {}); }
    | K_MF_INSERT_EVENT '(' iexpr ',' iexpr ',' iexpr ',' iexpr ',' iexpr ')'   { $$ = script.BuildCall(K_MF_INSERT_EVENT, kMfInsertEvent, {$3, $5, $7, $9, $11}, {}); }
    | K_MF_GET_MARK '(' iexpr ',' iexpr ')'                                     { $$ = script.BuildCall(K_MF_GET_MARK, kMfGetMark, {$3, $5}, {}); }
    | K_MF_RESET '(' ')'                                                        { $$ = script.BuildCall(K_MF_RESET, kMfReset, {}, {}); }
    | K_MF_SET_BUFFER_SIZE '(' iexpr ')'                                        { $$ = script.BuildCall(K_MF_SET_BUFFER_SIZE, kMfSetBufferSize, {$3}, {}); }
    | K_MF_GET_BUFFER_SIZE '(' ')'                                              { $$ = script.BuildCall(K_MF_GET_BUFFER_SIZE, kMfGetBufferSize, {}, {}); }
    | K_MF_SET_EXPORT_AREA '(' sexpr ',' iexpr ',' iexpr ',' iexpr ',' iexpr ')' { $$ = script.BuildCall(K_MF_SET_EXPORT_AREA, kMfSetExportArea, {$5, $7, $9, $11}, {$3}); }
    | K_SET_ENGINE_PAR '(' iexpr ',' iexpr ',' iexpr ',' iexpr ',' iexpr ')' T_EOL { $$ = script.BuildCall(K_SET_ENGINE_PAR, kSetEnginePar, {$3, $5, $7, $9, $11}); }
    | K_LOAD_IR_SAMPLE '(' sexpr ',' iexpr ',' iexpr ')' T_EOL                  { $$ = script.BuildCall(K_LOAD_IR_SAMPLE, kLoadIrSample, {$5, $7}, {$3}); }
    | K_LOAD_MIDI_FILE '(' sexpr ')' T_EOL                                      { $$ = script.BuildCall(K_LOAD_MIDI_FILE, kLoadMidiFile, {}, {$3}); }
    | K_SAVE_MIDI_FILE '(' sexpr ')' T_EOL                                      { $$ = script.BuildCall(K_SAVE_MIDI_FILE, kSaveMidiFile, {}, {$3}); }
    | K_MF_INSERT_FILE '(' sexpr ',' iexpr ',' iexpr ',' iexpr ')' T_EOL        { $$ = script.BuildCall(K_MF_INSERT_FILE, kMfInsertFile, {$5, $7, $9}, {$3}); }
    | K_SET_VOICE_LIMIT '(' iexpr ',' iexpr ')' T_EOL                           { $$ = script.BuildCall(K_SET_VOICE_LIMIT, kSetVoiceLimit, {$3, $5}, {}); }
    | K_PURGE_GROUP '(' iexpr ',' iexpr ')' T_EOL                               { $$ = script.BuildCall(K_PURGE_GROUP, kPurgeGroup, {$3, $5}, {}); }
    | K_SAVE_ARRAY '(' T_INT_ARRAY ',' iexpr ')' T_EOL                          { $$ = script.BuildNamedCall(K_SAVE_ARRAY, kSaveArray, 'a', $3, {$5}, {}); }
    | K_SAVE_ARRAY '(' T_STRING_ARRAY ',' iexpr ')' T_EOL                       { $$ = script.BuildNamedCall(K_SAVE_ARRAY, kSaveArray, 'a', $3, {$5}, {}); }
    | K_LOAD_ARRAY '(' T_INT_ARRAY ',' iexpr ')' T_EOL                          { $$ = script.BuildNamedCall(K_LOAD_ARRAY, kLoadArray, 'a', $3, {$5}, {}); }
    | K_LOAD_ARRAY '(' T_STRING_ARRAY ',' iexpr ')' T_EOL                       { $$ = script.BuildNamedCall(K_LOAD_ARRAY, kLoadArray, 'a', $3, {$5}, {}); }
    | K_SAVE_ARRAY_STR '(' T_INT_ARRAY ',' sexpr ')' T_EOL                      { $$ = script.BuildNamedCall(K_SAVE_ARRAY_STR, kSaveArrayStr, 'a', $3, {}, {$5}); }
    | K_SAVE_ARRAY_STR '(' T_STRING_ARRAY ',' sexpr ')' T_EOL                   { $$ = script.BuildNamedCall(K_SAVE_ARRAY_STR, kSaveArrayStr, 'a', $3, {}, {$5}); }
    | K_LOAD_ARRAY_STR '(' T_INT_ARRAY ',' sexpr ')' T_EOL                      { $$ = script.BuildNamedCall(K_LOAD_ARRAY_STR, kLoadArrayStr, 'a', $3, {}, {$5}); }
    | K_LOAD_ARRAY_STR '(' T_STRING_ARRAY ',' sexpr ')' T_EOL                   { $$ = script.BuildNamedCall(K_LOAD_ARRAY_STR, kLoadArrayStr, 'a', $3, {}, {$5}); }
    | K_DETECT_PITCH '(' iexpr ',' T_REAL_VAR ')' T_EOL                         { $$ = script.BuildNamedCall(K_DETECT_PITCH, kDetectPitch, 'a', $5, {$3}, {}); }
    | K_DETECT_PITCH '(' iexpr ',' T_REAL_ARRAY '[' iexpr ']' ')' T_EOL         { $$ = script.BuildNamedCall(K_DETECT_PITCH, kDetectPitch, 'a', $5, {$3}, {}, $7); }
    | K_DETECT_RMS '(' iexpr ',' T_REAL_VAR ')' T_EOL                           { $$ = script.BuildNamedCall(K_DETECT_RMS, kDetectRms, 'a', $5, {$3}, {}); }
    | K_DETECT_RMS '(' iexpr ',' T_REAL_ARRAY '[' iexpr ']' ')' T_EOL           { $$ = script.BuildNamedCall(K_DETECT_RMS, kDetectRms, 'a', $5, {$3}, {}, $7); }
    | K_DETECT_PEAK '(' iexpr ',' T_REAL_VAR ')' T_EOL                          { $$ = script.BuildNamedCall(K_DETECT_PEAK, kDetectPeak, 'a', $5, {$3}, {}); }
    | K_DETECT_PEAK '(' iexpr ',' T_REAL_ARRAY '[' iexpr ']' ')' T_EOL          { $$ = script.BuildNamedCall(K_DETECT_PEAK, kDetectPeak, 'a', $5, {$3}, {}, $7); }
    | K_DETECT_LOUDNESS '(' iexpr ',' T_REAL_VAR ')' T_EOL                      { $$ = script.BuildNamedCall(K_DETECT_LOUDNESS, kDetectLoudness, 'a', $5, {$3}, {}); }
    | K_DETECT_LOUDNESS '(' iexpr ',' T_REAL_ARRAY '[' iexpr ']' ')' T_EOL      { $$ = script.BuildNamedCall(K_DETECT_LOUDNESS, kDetectLoudness, 'a', $5, {$3}, {}, $7); }
    | K_DETECT_INSTRUMENT_TYPE '(' iexpr ',' T_INT_VAR ')' T_EOL                { $$ = script.BuildNamedCall(K_DETECT_INSTRUMENT_TYPE, kDetectInstrumentType, 'a', $5, {$3}, {}); }
    | K_DETECT_INSTRUMENT_TYPE '(' iexpr ',' T_INT_ARRAY '[' iexpr ']' ')' T_EOL { $$ = script.BuildNamedCall(K_DETECT_INSTRUMENT_TYPE, kDetectInstrumentType, 'a', $5, {$3}, {}, $7); }
    | K_DETECT_DRUM_TYPE '(' iexpr ',' T_INT_VAR ')' T_EOL                      { $$ = script.BuildNamedCall(K_DETECT_DRUM_TYPE, kDetectDrumType, 'a', $5, {$3}, {}); }
    | K_DETECT_DRUM_TYPE '(' iexpr ',' T_INT_ARRAY '[' iexpr ']' ')' T_EOL      { $$ = script.BuildNamedCall(K_DETECT_DRUM_TYPE, kDetectDrumType, 'a', $5, {$3}, {}, $7); }
    | K_DETECT_SAMPLE_TYPE '(' iexpr ',' T_INT_VAR ')' T_EOL                    { $$ = script.BuildNamedCall(K_DETECT_SAMPLE_TYPE, kDetectSampleType, 'a', $5, {$3}, {}); }
    | K_DETECT_SAMPLE_TYPE '(' iexpr ',' T_INT_ARRAY '[' iexpr ']' ')' T_EOL    { $$ = script.BuildNamedCall(K_DETECT_SAMPLE_TYPE, kDetectSampleType, 'a', $5, {$3}, {}, $7); }
    ;

call_statement
    : K_CALL T_IDENT T_EOL                                                      { $$ = script.BuildFunctionCall($2); }
    | K_CALL T_IDENT '(' ')' T_EOL                                              { $$ = script.BuildFunctionCall($2); }
    ;

assignment
    : T_INT_VAR K_ASSIGN iexpr T_EOL                                            { $$ = script.BuildAssignment('i', $1, nullptr, $3, nullptr, nullptr); }
    | T_INT_VAR K_ASSIGN iexpr error                              { SCRIPT_FAIL("newline expected"); }
    | T_INT_VAR error                                             { SCRIPT_FAIL("':=' expected"); }
    | T_INT_ARRAY '[' iexpr ']' K_ASSIGN iexpr T_EOL                            { $$ = script.BuildAssignment('i', $1, $3, $6, nullptr, nullptr); }
    | T_INT_ARRAY '[' iexpr ']' K_ASSIGN iexpr error              { SCRIPT_FAIL("newline expected"); }
    | T_INT_ARRAY '[' iexpr ']' error                             { SCRIPT_FAIL("':=' expected"); }
    | T_INT_ARRAY '[' iexpr error                                 { SCRIPT_FAIL("']' expected"); }
    | T_INT_ARRAY error                                           { SCRIPT_FAIL("'[' expected"); }
    | T_REAL_VAR K_ASSIGN rexpr T_EOL                                           { $$ = script.BuildAssignment('r', $1, nullptr, nullptr, $3, nullptr); }
    | T_REAL_VAR K_ASSIGN rexpr error                             { SCRIPT_FAIL("newline expected"); }
    | T_REAL_VAR error                                            { SCRIPT_FAIL("':=' expected"); }
    | T_REAL_ARRAY '[' iexpr ']' K_ASSIGN rexpr T_EOL                           { $$ = script.BuildAssignment('r', $1, $3, nullptr, $6, nullptr); }
    | T_REAL_ARRAY '[' iexpr ']' K_ASSIGN rexpr error             { SCRIPT_FAIL("newline expected"); }
    | T_REAL_ARRAY '[' iexpr ']' error                            { SCRIPT_FAIL("':=' expected"); }
    | T_REAL_ARRAY '[' iexpr error                                { SCRIPT_FAIL("']' expected"); }
    | T_REAL_ARRAY error                                          { SCRIPT_FAIL("'[' expected"); }
    | T_STRING_VAR K_ASSIGN sexpr T_EOL                                         { $$ = script.BuildAssignment('s', $1, nullptr, nullptr, nullptr, $3); }
    | T_STRING_VAR K_ASSIGN sexpr error                           { SCRIPT_FAIL("newline expected"); }
    | T_STRING_VAR error                                          { SCRIPT_FAIL("':=' expected"); }
    | T_STRING_ARRAY '[' iexpr ']' K_ASSIGN sexpr T_EOL                         { $$ = script.BuildAssignment('s', $1, $3, nullptr, nullptr, $6); }
    | T_STRING_ARRAY '[' iexpr ']' K_ASSIGN sexpr error           { SCRIPT_FAIL("newline expected"); }
    | T_STRING_ARRAY '[' iexpr ']' error                          { SCRIPT_FAIL("':=' expected"); }
    | T_STRING_ARRAY '[' iexpr error                              { SCRIPT_FAIL("']' expected"); }
    | T_STRING_ARRAY error                                        { SCRIPT_FAIL("'[' expected"); }
    ;

declaration
    : K_DECLARE T_INT_VAR T_EOL                                                 { script.BuildDeclaration('i', $2); $$ = nullptr; }
    | K_DECLARE T_INT_VAR K_ASSIGN iexpr T_EOL                                  { script.BuildDeclaration('i', $2, nullptr, $4); $$ = nullptr; }
    | K_DECLARE T_INT_VAR error                                   { SCRIPT_FAIL("newline expected"); }
    | K_DECLARE T_REAL_VAR T_EOL                                                { script.BuildRealDeclaration('f', $2); $$ = nullptr; }
    | K_DECLARE T_REAL_VAR K_ASSIGN rexpr T_EOL                                 { script.BuildRealDeclaration('f', $2, nullptr, $4); $$ = nullptr; }
    | K_DECLARE T_REAL_VAR error                                  { SCRIPT_FAIL("newline expected (real)"); }
    | K_DECLARE T_STRING_VAR T_EOL                                              { script.BuildDeclaration('s', $2); $$ = nullptr; }
    | K_DECLARE T_INT_ARRAY '[' iexpr ']' T_EOL                                 { script.BuildDeclaration('a', $2, $4); $$ = nullptr; }
    | K_DECLARE T_INT_ARRAY '[' iexpr ']' K_ASSIGN '(' int_list ')' T_EOL       { script.BuildDeclaration('a', $2, $4, $8); $$ = nullptr; }
    | K_DECLARE T_INT_ARRAY '[' iexpr ']' K_ASSIGN '(' int_list error { SCRIPT_FAIL("')' expected"); }
    | K_DECLARE T_INT_ARRAY '[' iexpr ']' error                   { SCRIPT_FAIL("newline expected"); }
    | K_DECLARE T_INT_ARRAY '[' iexpr error                       { SCRIPT_FAIL("']' or initializer list expected"); }
    | K_DECLARE T_INT_ARRAY error                                 { SCRIPT_FAIL("'[' expected"); }
    | K_DECLARE T_REAL_ARRAY '[' iexpr ']' T_EOL                                { script.BuildRealDeclaration('A', $2, $4); $$ = nullptr; }
    | K_DECLARE T_REAL_ARRAY '[' iexpr ']' K_ASSIGN '(' real_list ')' T_EOL     { script.BuildRealDeclaration('A', $2, $4, $8); $$ = nullptr; }
    | K_DECLARE T_REAL_ARRAY error                                { SCRIPT_FAIL("'[' expected  (real)"); }
    | K_DECLARE T_STRING_ARRAY '[' iexpr ']' T_EOL                              { script.BuildDeclaration('S', $2, $4); $$ = nullptr; }
    | K_DECLARE K_CONST T_INT_VAR K_ASSIGN iexpr T_EOL                          { script.BuildDeclaration('c', $3, nullptr, $5); $$ = nullptr; }
    | K_DECLARE K_CONST T_REAL_VAR K_ASSIGN rexpr T_EOL                         { script.BuildRealDeclaration('c', $3, nullptr, $5); $$ = nullptr; }
    | K_DECLARE K_POLYPHONIC T_INT_VAR T_EOL                                    { script.BuildDeclaration('p', $3); $$ = nullptr; }
    | K_DECLARE K_POLYPHONIC T_INT_VAR K_ASSIGN iexpr T_EOL                     { script.BuildDeclaration('p', $3, nullptr, $5); $$ = nullptr; }
    | K_DECLARE plain_control T_INT_VAR T_EOL                                   { $$ = script.DeclareUIControl($3, nullptr, char($2), nullptr, nullptr, nullptr); }
    | K_DECLARE K_UI_TEXT_EDIT T_STRING_VAR T_EOL                               { $$ = script.DeclareUIControl($3, nullptr, 'e', nullptr, nullptr, nullptr); }
    | K_DECLARE K_UI_KNOB T_INT_VAR '(' iexpr ',' iexpr ',' iexpr ')' T_EOL     { $$ = script.DeclareUIControl($3, nullptr, 'k', $5, $7, $9); }
    | K_DECLARE K_UI_VALUE_EDIT T_INT_VAR '(' iexpr ',' iexpr ',' iexpr ')' T_EOL { $$ = script.DeclareUIControl($3, nullptr, 'v', $5, $7, $9); }
    | K_DECLARE two_argument_control T_INT_VAR '(' iexpr ',' iexpr ')' T_EOL    { $$ = script.DeclareUIControl($3, nullptr, char($2), $5, $7, nullptr); }
    | K_DECLARE K_UI_TABLE T_INT_ARRAY '[' iexpr ']' '(' iexpr ',' iexpr ',' iexpr ')' T_EOL { $$ = script.DeclareUIControl($3, $5, 'T', $8, $10, $12); }
    | K_DECLARE K_UI_XY T_REAL_ARRAY '[' iexpr ']' T_EOL                        { $$ = script.DeclareUIControl($3, $5, 'x', nullptr, nullptr, nullptr); }
    | K_DECLARE error                                             { SCRIPT_FAIL("variable expected"); }
    ;

plain_control
    : K_UI_BUTTON { $$ = 'b'; } | K_UI_SWITCH { $$ = 'S'; } | K_UI_MENU { $$ = 'm'; } | K_UI_PANEL { $$ = 'p'; }
    | K_UI_WAVETABLE { $$ = 't'; } | K_UI_FILE_SELECTOR { $$ = 'f'; } | K_UI_MOUSE_AREA { $$ = 'a'; }
    | K_UI_LEVEL_METER { $$ = 'L'; }
    ;

two_argument_control
    : K_UI_SLIDER { $$ = 's'; } | K_UI_LABEL { $$ = 'l'; } | K_UI_WAVEFORM { $$ = 'w'; }
    ;

int_list
    : iexpr
    | int_list ',' iexpr                                                        { $$ = script.AppendInitializer($1, $3); }
    ;

real_list
    : rexpr
    | real_list ',' rexpr                                                       { $$ = script.AppendInitializer($1, $3); }
    ;

if_statement
    : K_IF '(' cond ')' statements K_END K_IF T_EOL                             { $$ = script.BuildIf($3, $5, nullptr); }
    | K_IF '(' cond ')' statements K_ELSE statements K_END K_IF T_EOL           { $$ = script.BuildIf($3, $5, $7); }
    | K_IF '(' cond ')' K_ELSE K_END K_IF T_EOL                                 { $$ = script.BuildIf($3, nullptr, nullptr); }
    | K_IF '(' cond ')' statements K_ELSE K_END K_IF T_EOL                      { $$ = script.BuildIf($3, $5, nullptr); }
    | K_IF '(' cond ')' K_ELSE statements K_END K_IF T_EOL                      { $$ = script.BuildIf($3, nullptr, $6); }
    | K_IF '(' cond ')' K_END K_IF T_EOL                                        { $$ = script.BuildIf($3, nullptr, nullptr); }
    | K_IF '(' cond ')' statements K_END K_IF error                        { SCRIPT_FAIL("newline expected"); }
    | K_IF '(' cond ')' statements K_ELSE statements K_END K_IF error      { SCRIPT_FAIL("newline expected"); }
    | K_IF '(' cond ')' statements K_ELSE statements K_END error           { SCRIPT_FAIL("'end if' expected"); }
    | K_IF '(' cond ')' statements K_ELSE statements error                 { SCRIPT_FAIL("'end if' expected"); }
    | K_IF '(' cond ')' statements K_ELSE error                            { SCRIPT_FAIL("statement(s) expected"); }
    | K_IF '(' cond ')' statements K_END error                             { SCRIPT_FAIL("'end if' expected"); }
    | K_IF '(' cond ')' statements error                                   { SCRIPT_FAIL("'else' or 'end if' expected"); }
    | K_IF '(' cond ')' error                                              { SCRIPT_FAIL("statement(s) expected"); }
    | K_IF '(' cond error                                                  { SCRIPT_FAIL("')' expected"); }
    | K_IF '(' error                                                       { SCRIPT_FAIL("boolean expression expected"); }
    | K_IF error                                                           { SCRIPT_FAIL("'(' expected"); }
    ;

select_statement
    : K_SELECT '(' iexpr ')' end_of_lines cases K_END K_SELECT T_EOL            { $$ = script.BuildSelect($3, $6); }
    | K_SELECT '(' iexpr ')' end_of_lines cases K_END K_SELECT error       { SCRIPT_FAIL("newline expected"); }
    | K_SELECT '(' iexpr ')' end_of_lines cases K_END error                { SCRIPT_FAIL("'end select' expected"); }
    | K_SELECT '(' iexpr ')' end_of_lines cases error                      { SCRIPT_FAIL("'end select' expected"); }
    | K_SELECT '(' iexpr ')' end_of_lines error                            { SCRIPT_FAIL("statement(s) expected"); }
    | K_SELECT '(' iexpr ')' error                                         { SCRIPT_FAIL("statement(s) expected"); }
    | K_SELECT '(' iexpr error                                             { SCRIPT_FAIL("')' expected"); }
    | K_SELECT error                                                       { SCRIPT_FAIL("'(' expected"); }
    ;

end_of_lines
    : T_EOL
    | end_of_lines T_EOL
    ;

cases
    : case_clause
    | cases case_clause                                                         { $$ = script.AppendStatement($1, $2); }
    ;

case_clause
    : K_CASE iexpr statements                                                   { $$ = script.BuildCase($2, nullptr, $3); }
    | K_CASE iexpr K_TO iexpr statements                                        { $$ = script.BuildCase($2, $4, $5); }
    | K_CASE iexpr error                                                   { SCRIPT_FAIL("statement(s) expected"); }
    ;

while_statement
    : K_WHILE '(' cond ')' statements K_END K_WHILE T_EOL                       { $$ = script.BuildWhile($3, $5); }
    | K_WHILE '(' cond ')' K_END K_WHILE T_EOL                                  { $$ = script.BuildWhile($3, nullptr); }
    | K_WHILE '(' cond ')' statements K_END K_WHILE error                  { SCRIPT_FAIL("newline expected"); }
    | K_WHILE '(' cond ')' statements K_END error                          { SCRIPT_FAIL("'end while' expected"); }
    | K_WHILE '(' cond ')' statements error                                { SCRIPT_FAIL("'end while' expected"); }
    | K_WHILE '(' cond ')' error                                           { SCRIPT_FAIL("statement(s) expected"); }
    | K_WHILE '(' cond error                                               { SCRIPT_FAIL("')' expected"); }
    | K_WHILE '(' error                                                    { SCRIPT_FAIL("boolean expression expected"); }
    | K_WHILE error                                                        { SCRIPT_FAIL("'(' expected"); }
    ;

/* Built-ins whose mistakes have messages of their own. */
checked_statement
    : change_three_arguments '(' iexpr ',' iexpr ',' iexpr ')' T_EOL            { $$ = script.BuildCall($1, ChangeKind($1), {$3, $5, $7}); }
    | change_three_arguments '(' iexpr ',' iexpr ',' iexpr ')' error     { SCRIPT_FAIL("newline expected"); }
    | change_three_arguments '(' iexpr ',' iexpr ',' iexpr error         { SCRIPT_FAIL("')' expected"); }
    | change_three_arguments '(' iexpr ',' iexpr error                   { SCRIPT_FAIL("',' expected"); }
    | change_three_arguments '(' iexpr error                             { SCRIPT_FAIL("',' expected"); }
    | volume_or_pan error                                                { SCRIPT_FAIL("'(' expected"); }
    | change_two_arguments '(' iexpr ',' iexpr ')' T_EOL                        { $$ = script.BuildCall($1, ChangeKind($1), {$3, $5}); }
    | change_two_arguments '(' iexpr ',' iexpr ')' error                 { SCRIPT_FAIL("newline expected"); }
    | change_two_arguments '(' iexpr ',' iexpr error                     { SCRIPT_FAIL("')' expected"); }
    | change_two_arguments '(' iexpr error                               { SCRIPT_FAIL("',' expected"); }
    | change_two_arguments error                                         { SCRIPT_FAIL("'(' expected"); }
    | counted_name '(' T_INT_VAR ')' T_EOL                                      { $$ = script.BuildNamedCall($1, $1 == K_INC ? kInc : kDec, 'i', $3); }
    | counted_name '(' T_INT_VAR ')' error                               { SCRIPT_FAIL("newline expected"); }
    | counted_name '(' T_INT_VAR error                                   { SCRIPT_FAIL("')' expected"); }
    | counted_name '(' T_INT_ARRAY '[' iexpr ']' ')' T_EOL                      { $$ = script.BuildNamedCall($1, $1 == K_INC ? kInc : kDec, 'i', $3, {$5}); }
    | counted_name '(' T_INT_ARRAY '[' iexpr ']' ')' error               { SCRIPT_FAIL("newline expected"); }
    | counted_name '(' T_INT_ARRAY '[' iexpr ']' error                   { SCRIPT_FAIL("')' expected"); }
    | counted_name '(' T_INT_ARRAY '[' iexpr error                       { SCRIPT_FAIL("']' expected"); }
    | counted_name '(' T_INT_ARRAY error                                 { SCRIPT_FAIL("'[' expected"); }
    | counted_name '(' error                                             { SCRIPT_FAIL("variable expected"); }
    | counted_name error                                                 { SCRIPT_FAIL("'(' expected"); }
    | K_PLAY_NOTE '(' iexpr ',' iexpr ',' iexpr ',' iexpr ')' T_EOL             { $$ = script.BuildCall(K_PLAY_NOTE, kPlayNote, {$3, $5, $7, $9}); }
    | K_PLAY_NOTE '(' iexpr ',' iexpr ',' iexpr ',' iexpr error  { SCRIPT_FAIL("')' expected - play_note() needs 4 arguments"); }
    | K_PLAY_NOTE '(' iexpr ',' iexpr ',' iexpr error            { SCRIPT_FAIL("',' expected - play_note() needs 4 arguments"); }
    | K_PLAY_NOTE '(' iexpr ',' iexpr error                      { SCRIPT_FAIL("',' expected - play_note() needs 4 arguments"); }
    | K_PLAY_NOTE '(' iexpr error                                { SCRIPT_FAIL("',' expected - play_note() needs 4 arguments"); }
    | K_PLAY_NOTE error                                          { SCRIPT_FAIL("'(' expected"); }
    | text_name '(' sexpr ')' T_EOL                                             { $$ = script.BuildCall($1, $1 == K_MESSAGE ? kMessage : kSetScriptTitle, {}, {$3}); }
    | text_name '(' sexpr ')' error                              { SCRIPT_FAIL("newline expected"); }
    | text_name '(' error                                        { SCRIPT_FAIL("string expression expected"); }
    | text_name error                                            { SCRIPT_FAIL("'(' expected"); }
    | K_DISABLE_LOGGING '(' iexpr ')' T_EOL                                     { script.DisableLogging($3); $$ = nullptr; }
    | K_DISABLE_LOGGING '(' iexpr ')' error                      { SCRIPT_FAIL("newline expected"); }
    | K_DISABLE_LOGGING '(' error                                { SCRIPT_FAIL("log type expected"); }
    | K_DISABLE_LOGGING error                                    { SCRIPT_FAIL("'(' expected"); }
    | wait_name '(' iexpr ')' T_EOL                                             { $$ = script.BuildCall($1, $1 == K_WAIT ? kWait : $1 == K_WAIT_ASYNC ? kWaitAsync : kWaitTicks, {$3}); }
    | wait_name '(' iexpr ')' error                              { SCRIPT_FAIL("newline expected"); }
    | wait_name '(' error                                        { SCRIPT_FAIL("expression expected"); }
    | wait_name error                                            { SCRIPT_FAIL("'(' expected"); }
    | K_STOP_WAIT '(' iexpr ',' iexpr ')' T_EOL                                 { $$ = script.BuildCall(K_STOP_WAIT, kStopWait, {$3, $5}); }
    | K_STOP_WAIT '(' iexpr ',' iexpr ')' error                  { SCRIPT_FAIL("newline expected"); }
    | K_STOP_WAIT '(' error                                      { SCRIPT_FAIL("expression expected"); }
    | K_STOP_WAIT error                                          { SCRIPT_FAIL("'(' expected"); }
    ;

change_three_arguments
    : K_CHANGE_TUNE                 { $$ = K_CHANGE_TUNE; }
    | volume_or_pan
    ;

volume_or_pan
    : K_CHANGE_VOL                  { $$ = K_CHANGE_VOL; }
    | K_CHANGE_PAN                  { $$ = K_CHANGE_PAN; }
    ;

change_two_arguments
    : K_CHANGE_NOTE                 { $$ = K_CHANGE_NOTE; }
    | K_CHANGE_VELO                 { $$ = K_CHANGE_VELO; }
    ;

counted_name
    : K_INC                         { $$ = K_INC; }
    | K_DEC                         { $$ = K_DEC; }
    ;

text_name
    : K_MESSAGE                     { $$ = K_MESSAGE; }
    | K_SET_SCRIPT_TITLE            { $$ = K_SET_SCRIPT_TITLE; }
    ;

wait_name
    : K_WAIT                        { $$ = K_WAIT; }
    | K_WAIT_ASYNC                  { $$ = K_WAIT_ASYNC; }
    | K_WAIT_TICKS                  { $$ = K_WAIT_TICKS; }
    ;

iexpr
    : T_INT_VAR                                                                 { $$ = script.BuildIntVariableRef($1, nullptr); }
    | T_INT_ARRAY '[' iexpr ']'                                                 { $$ = script.BuildIntVariableRef($1, $3); }
    | T_INT_ARRAY '[' iexpr error                      { SCRIPT_FAIL("']' expected"); }
    | T_INT_ARRAY error                                { SCRIPT_FAIL("'[' expected"); }
    | T_INT                                                                     { $$ = script.BuildIntConstant($1); }
    | iexpr '+' iexpr                                                           { $$ = script.BuildIntBinary($1, $3, kAdd); }
    | iexpr '-' iexpr                                                           { $$ = script.BuildIntBinary($1, $3, kSubtract); }
    | iexpr '*' iexpr                                                           { $$ = script.BuildIntBinary($1, $3, kMultiply); }
    | iexpr '/' iexpr                                                           { $$ = script.BuildIntBinary($1, $3, kDivide); }
    | iexpr K_MOD iexpr                                                         { $$ = script.BuildIntBinary($1, $3, kModulo); }
    | iexpr K_BIT_AND iexpr                                                     { $$ = script.BuildIntBinary($1, $3, kBitAnd); }
    | iexpr K_BIT_OR iexpr                                                      { $$ = script.BuildIntBinary($1, $3, kBitOr); }
    | K_BIT_NOT iexpr %prec UNARY                                               { $$ = script.BuildIntUnary($2, kBitNot); }
    | '-' iexpr %prec UNARY                                                     { $$ = script.BuildIntUnary($2, kNegate); }
    | '(' iexpr ')'                                                             { $$ = $2; }
    | '(' iexpr error                                  { SCRIPT_FAIL("')' expected"); }
    | K_NUM_ELEMENTS '(' T_INT_ARRAY ')'                                        { $$ = script.BuildArrayQuery(K_NUM_ELEMENTS, $3); }
    | K_NUM_ELEMENTS '(' T_REAL_ARRAY ')'                                       { $$ = script.BuildArrayQuery(K_NUM_ELEMENTS, $3); }
    | K_NUM_ELEMENTS '(' T_STRING_ARRAY ')'                                     { $$ = script.BuildArrayQuery(K_NUM_ELEMENTS, $3); }
    | K_ABS '(' iexpr ')'                                                       { $$ = script.BuildIntUnary($3, kAbs); }
    | K_PLAY_NOTE '(' iexpr ',' iexpr ',' iexpr ',' iexpr ')'                   { $$ = script.WrapCall(script.BuildCall(K_PLAY_NOTE, kPlayNote, {$3, $5, $7, $9})); }
    | K_RANDOM '(' iexpr ',' iexpr ')'                                          { $$ = script.BuildIntBinary($3, $5, kRandom); }
    | K_RANDOM '(' iexpr ',' iexpr error               { SCRIPT_FAIL("')' expected"); }
    | K_RANDOM '(' iexpr error                         { SCRIPT_FAIL("',' expected - random() needs 2 arguments"); }
    | K_RANDOM error                                   { SCRIPT_FAIL("'(' expected"); }
    | error                                            { SCRIPT_FAIL("expression expected"); }
    | K_GET_EVENT_MARK '(' iexpr ',' iexpr ')'                                  { $$ = script.WrapCall(script.BuildCall(K_GET_EVENT_MARK, kGetEventMark, {$3, $5}, {})); }
    | K_SET_SAMPLE '(' iexpr ',' sexpr ')'                                      { $$ = script.WrapCall(script.BuildCall(K_SET_SAMPLE, kSetSample, {$3}, {$5})); }
    | K_SET_ZONE_PAR '(' iexpr ',' iexpr ',' iexpr ')'                          { $$ = script.WrapCall(script.BuildCall(K_SET_ZONE_PAR, kSetZonePar, {$3, $5, $7}, {})); }
    | K_SET_LOOP_PAR '(' iexpr ',' iexpr ',' iexpr ',' iexpr ')'                { $$ = script.WrapCall(script.BuildCall(K_SET_LOOP_PAR, kSetLoopPar, {$3, $5, $7, $9}, {})); }
    | K_MF_INSERT_EVENT '(' iexpr ',' iexpr ',' iexpr ',' iexpr ',' iexpr ')'   { $$ = script.WrapCall(script.BuildCall(K_MF_INSERT_EVENT, kMfInsertEvent, {$3, $5, $7, $9, $11}, {})); }
    | K_MF_GET_MARK '(' iexpr ',' iexpr ')'                                     { $$ = script.WrapCall(script.BuildCall(K_MF_GET_MARK, kMfGetMark, {$3, $5}, {})); }
    | K_MF_RESET '(' ')'                                                        { $$ = script.WrapCall(script.BuildCall(K_MF_RESET, kMfReset, {}, {})); }
    | K_MF_SET_BUFFER_SIZE '(' iexpr ')'                                        { $$ = script.WrapCall(script.BuildCall(K_MF_SET_BUFFER_SIZE, kMfSetBufferSize, {$3}, {})); }
    | K_MF_GET_BUFFER_SIZE '(' ')'                                              { $$ = script.WrapCall(script.BuildCall(K_MF_GET_BUFFER_SIZE, kMfGetBufferSize, {}, {})); }
    | K_MF_SET_EXPORT_AREA '(' sexpr ',' iexpr ',' iexpr ',' iexpr ',' iexpr ')' { $$ = script.WrapCall(script.BuildCall(K_MF_SET_EXPORT_AREA, kMfSetExportArea, {$5, $7, $9, $11}, {$3})); }
    | K_SET_ENGINE_PAR '(' iexpr ',' iexpr ',' iexpr ',' iexpr ',' iexpr ')'    { $$ = script.WrapCall(script.BuildCall(K_SET_ENGINE_PAR, kSetEnginePar, {$3, $5, $7, $9, $11}, {})); }
    | K_LOAD_IR_SAMPLE '(' sexpr ',' iexpr ',' iexpr ')'                        { $$ = script.WrapCall(script.BuildCall(K_LOAD_IR_SAMPLE, kLoadIrSample, {$5, $7}, {$3})); }
    | K_LOAD_MIDI_FILE '(' sexpr ')'                                            { $$ = script.WrapCall(script.BuildCall(K_LOAD_MIDI_FILE, kLoadMidiFile, {}, {$3})); }
    | K_SAVE_MIDI_FILE '(' sexpr ')'                                            { $$ = script.WrapCall(script.BuildCall(K_SAVE_MIDI_FILE, kSaveMidiFile, {}, {$3})); }
    | K_MF_INSERT_FILE '(' sexpr ',' iexpr ',' iexpr ',' iexpr ')'              { $$ = script.WrapCall(script.BuildCall(K_MF_INSERT_FILE, kMfInsertFile, {$5, $7, $9}, {$3})); }
    | K_SET_VOICE_LIMIT '(' iexpr ',' iexpr ')'                                 { $$ = script.WrapCall(script.BuildCall(K_SET_VOICE_LIMIT, kSetVoiceLimit, {$3, $5}, {})); }
    | K_PURGE_GROUP '(' iexpr ',' iexpr ')'                                     { $$ = script.WrapCall(script.BuildCall(K_PURGE_GROUP, kPurgeGroup, {$3, $5}, {})); }
    | K_SAVE_ARRAY '(' T_INT_ARRAY ',' iexpr ')'                                { $$ = script.WrapCall(script.BuildNamedCall(K_SAVE_ARRAY, kSaveArray, 'a', $3, {$5}, {})); }
    | K_SAVE_ARRAY '(' T_STRING_ARRAY ',' iexpr ')'                             { $$ = script.WrapCall(script.BuildNamedCall(K_SAVE_ARRAY, kSaveArray, 'a', $3, {$5}, {})); }
    | K_LOAD_ARRAY '(' T_INT_ARRAY ',' iexpr ')'                                { $$ = script.WrapCall(script.BuildNamedCall(K_LOAD_ARRAY, kLoadArray, 'a', $3, {$5}, {})); }
    | K_LOAD_ARRAY '(' T_STRING_ARRAY ',' iexpr ')'                             { $$ = script.WrapCall(script.BuildNamedCall(K_LOAD_ARRAY, kLoadArray, 'a', $3, {$5}, {})); }
    | K_SAVE_ARRAY_STR '(' T_INT_ARRAY ',' sexpr ')'                            { $$ = script.WrapCall(script.BuildNamedCall(K_SAVE_ARRAY_STR, kSaveArrayStr, 'a', $3, {}, {$5})); }
    | K_SAVE_ARRAY_STR '(' T_STRING_ARRAY ',' sexpr ')'                         { $$ = script.WrapCall(script.BuildNamedCall(K_SAVE_ARRAY_STR, kSaveArrayStr, 'a', $3, {}, {$5})); }
    | K_LOAD_ARRAY_STR '(' T_INT_ARRAY ',' sexpr ')'                            { $$ = script.WrapCall(script.BuildNamedCall(K_LOAD_ARRAY_STR, kLoadArrayStr, 'a', $3, {}, {$5})); }
    | K_LOAD_ARRAY_STR '(' T_STRING_ARRAY ',' sexpr ')'                         { $$ = script.WrapCall(script.BuildNamedCall(K_LOAD_ARRAY_STR, kLoadArrayStr, 'a', $3, {}, {$5})); }
    | K_DETECT_PITCH '(' iexpr ',' T_REAL_VAR ')'                               { $$ = script.WrapCall(script.BuildNamedCall(K_DETECT_PITCH, kDetectPitch, 'a', $5, {$3}, {})); }
    | K_DETECT_PITCH '(' iexpr ',' T_REAL_ARRAY '[' iexpr ']' ')'               { $$ = script.WrapCall(script.BuildNamedCall(K_DETECT_PITCH, kDetectPitch, 'a', $5, {$3}, {}, $7)); }
    | K_DETECT_RMS '(' iexpr ',' T_REAL_VAR ')'                                 { $$ = script.WrapCall(script.BuildNamedCall(K_DETECT_RMS, kDetectRms, 'a', $5, {$3}, {})); }
    | K_DETECT_RMS '(' iexpr ',' T_REAL_ARRAY '[' iexpr ']' ')'                 { $$ = script.WrapCall(script.BuildNamedCall(K_DETECT_RMS, kDetectRms, 'a', $5, {$3}, {}, $7)); }
    | K_DETECT_PEAK '(' iexpr ',' T_REAL_VAR ')'                                { $$ = script.WrapCall(script.BuildNamedCall(K_DETECT_PEAK, kDetectPeak, 'a', $5, {$3}, {})); }
    | K_DETECT_PEAK '(' iexpr ',' T_REAL_ARRAY '[' iexpr ']' ')'                { $$ = script.WrapCall(script.BuildNamedCall(K_DETECT_PEAK, kDetectPeak, 'a', $5, {$3}, {}, $7)); }
    | K_DETECT_LOUDNESS '(' iexpr ',' T_REAL_VAR ')'                            { $$ = script.WrapCall(script.BuildNamedCall(K_DETECT_LOUDNESS, kDetectLoudness, 'a', $5, {$3}, {})); }
    | K_DETECT_LOUDNESS '(' iexpr ',' T_REAL_ARRAY '[' iexpr ']' ')'            { $$ = script.WrapCall(script.BuildNamedCall(K_DETECT_LOUDNESS, kDetectLoudness, 'a', $5, {$3}, {}, $7)); }
    | K_DETECT_INSTRUMENT_TYPE '(' iexpr ',' T_INT_VAR ')'                      { $$ = script.WrapCall(script.BuildNamedCall(K_DETECT_INSTRUMENT_TYPE, kDetectInstrumentType, 'a', $5, {$3}, {})); }
    | K_DETECT_INSTRUMENT_TYPE '(' iexpr ',' T_INT_ARRAY '[' iexpr ']' ')'      { $$ = script.WrapCall(script.BuildNamedCall(K_DETECT_INSTRUMENT_TYPE, kDetectInstrumentType, 'a', $5, {$3}, {}, $7)); }
    | K_DETECT_DRUM_TYPE '(' iexpr ',' T_INT_VAR ')'                            { $$ = script.WrapCall(script.BuildNamedCall(K_DETECT_DRUM_TYPE, kDetectDrumType, 'a', $5, {$3}, {})); }
    | K_DETECT_DRUM_TYPE '(' iexpr ',' T_INT_ARRAY '[' iexpr ']' ')'            { $$ = script.WrapCall(script.BuildNamedCall(K_DETECT_DRUM_TYPE, kDetectDrumType, 'a', $5, {$3}, {}, $7)); }
    | K_DETECT_SAMPLE_TYPE '(' iexpr ',' T_INT_VAR ')'                          { $$ = script.WrapCall(script.BuildNamedCall(K_DETECT_SAMPLE_TYPE, kDetectSampleType, 'a', $5, {$3}, {})); }
    | K_DETECT_SAMPLE_TYPE '(' iexpr ',' T_INT_ARRAY '[' iexpr ']' ')'          { $$ = script.WrapCall(script.BuildNamedCall(K_DETECT_SAMPLE_TYPE, kDetectSampleType, 'a', $5, {$3}, {}, $7)); }
    | K_GET_UI_WF_PROPERTY '(' T_INT_VAR ',' iexpr ',' iexpr ')'                { $$ = script.WrapCall(script.BuildNamedCall(K_GET_UI_WF_PROPERTY, kGetUiWfProperty, 'c', $3, {$5, $7}, {})); }
    | K_GET_FONT_ID '(' sexpr ')'                                               { $$ = script.WrapCall(script.BuildCall(K_GET_FONT_ID, kGetFontId, {}, {$3})); }
    | K_GET_ENGINE_PAR '(' iexpr ',' iexpr ',' iexpr ',' iexpr ')'              { $$ = script.WrapCall(script.BuildCall(K_GET_ENGINE_PAR, kGetEnginePar, {$3, $5, $7, $9}, {})); }
    | K_GET_EVENT_PAR '(' iexpr ',' iexpr ')'                                   { $$ = script.WrapCall(script.BuildCall(K_GET_EVENT_PAR, kGetEventPar, {$3, $5}, {})); }
    | K_GET_EVENT_PAR_ARR '(' iexpr ',' iexpr ',' iexpr ')'                     { $$ = script.WrapCall(script.BuildCall(K_GET_EVENT_PAR_ARR, kGetEventParArr, {$3, $5, $7}, {})); }
    | K_GET_CONTROL_PAR '(' iexpr ',' iexpr ')'                                 { $$ = script.WrapCall(script.BuildCall(K_GET_CONTROL_PAR, kGetControlPar, {$3, $5}, {})); }
    | K_GET_CONTROL_PAR_ARR '(' iexpr ',' iexpr ',' iexpr ')'                   { $$ = script.WrapCall(script.BuildCall(K_GET_CONTROL_PAR_ARR, kGetControlParArr, {$3, $5, $7}, {})); }
    | K_GET_ZONE_PAR '(' iexpr ',' iexpr ')'                                    { $$ = script.WrapCall(script.BuildCall(K_GET_ZONE_PAR, kGetZonePar, {$3, $5}, {})); }
    | K_GET_LOOP_PAR '(' iexpr ',' iexpr ',' iexpr ')'                          { $$ = script.WrapCall(script.BuildCall(K_GET_LOOP_PAR, kGetLoopPar, {$3, $5, $7}, {})); }
    | K_GET_KEY_TYPE '(' iexpr ')'                                              { $$ = script.WrapCall(script.BuildCall(K_GET_KEY_TYPE, kGetKeyType, {$3}, {})); }
    | K_GET_KEY_COLOR '(' iexpr ')'                                             { $$ = script.WrapCall(script.BuildCall(K_GET_KEY_COLOR, kGetKeyColor, {$3}, {})); }
    | K_GET_KEY_TRIGGERSTATE '(' iexpr ')'                                      { $$ = script.WrapCall(script.BuildCall(K_GET_KEY_TRIGGERSTATE, kGetKeyTriggerstate, {$3}, {})); }
    | K_GET_GROUP_PAR '(' iexpr ',' iexpr ')'                                   { $$ = script.WrapCall(script.BuildCall(K_GET_GROUP_PAR, kGetGroupPar, {$3, $5}, {})); }
    | K_GET_MENU_ITEM_VALUE '(' iexpr ',' iexpr ')'                             { $$ = script.WrapCall(script.BuildCall(K_GET_MENU_ITEM_VALUE, kGetMenuItemValue, {$3, $5}, {})); }
    | K_GET_MENU_ITEM_VISIBILITY '(' iexpr ',' iexpr ')'                        { $$ = script.WrapCall(script.BuildCall(K_GET_MENU_ITEM_VISIBILITY, kGetMenuItemVisibility, {$3, $5}, {})); }
    | K_FIND_ZONE '(' sexpr ')'                                                 { $$ = script.WrapCall(script.BuildCall(K_FIND_ZONE, kFindZone, {}, {$3})); }
    | K_IS_ZONE_EMPTY '(' iexpr ')'                                             { $$ = script.WrapCall(script.BuildCall(K_IS_ZONE_EMPTY, kIsZoneEmpty, {$3}, {})); }
    | K_GET_ENGINE_PAR_M '(' iexpr ',' iexpr ',' iexpr ',' iexpr ')'            { $$ = script.WrapCall(script.BuildCall(K_GET_ENGINE_PAR_M, kGetEngineParM, {$3, $5, $7, $9}, {})); }
    | K_GET_PURGE_STATE '(' iexpr ')'                                           { $$ = script.WrapCall(script.BuildCall(K_GET_PURGE_STATE, kGetPurgeState, {$3}, {})); }
    | K_MF_GET_NUM_TRACKS '(' ')'                                               { $$ = script.WrapCall(script.BuildCall(K_MF_GET_NUM_TRACKS, kMfGetNumTracks, {}, {})); }
    | K_MF_GET_CHANNEL '(' ')'                                                  { $$ = script.WrapCall(script.BuildCall(K_MF_GET_CHANNEL, kMfGetChannel, {}, {})); }
    | K_MF_GET_COMMAND '(' ')'                                                  { $$ = script.WrapCall(script.BuildCall(K_MF_GET_COMMAND, kMfGetCommand, {}, {})); }
    | K_MF_GET_BYTE_ONE '(' ')'                                                 { $$ = script.WrapCall(script.BuildCall(K_MF_GET_BYTE_ONE, kMfGetByteOne, {}, {})); }
    | K_MF_GET_BYTE_TWO '(' ')'                                                 { $$ = script.WrapCall(script.BuildCall(K_MF_GET_BYTE_TWO, kMfGetByteTwo, {}, {})); }
    | K_MF_GET_EVENT_PAR '(' iexpr ',' iexpr ')'                                { $$ = script.WrapCall(script.BuildCall(K_MF_GET_EVENT_PAR, kMfGetEventPar, {$3, $5}, {})); }
    | K_MF_GET_POS '(' ')'                                                      { $$ = script.WrapCall(script.BuildCall(K_MF_GET_POS, kMfGetPos, {}, {})); }
    | K_MF_GET_TRACK_IDX '(' ')'                                                { $$ = script.WrapCall(script.BuildCall(K_MF_GET_TRACK_IDX, kMfGetTrackIdx, {}, {})); }
    | K_MF_GET_ID '(' ')'                                                       { $$ = script.WrapCall(script.BuildCall(K_MF_GET_ID, kMfGetId, {}, {})); }
    | K_MF_GET_NOTE_LENGTH '(' ')'                                              { $$ = script.WrapCall(script.BuildCall(K_MF_GET_NOTE_LENGTH, kMfGetNoteLength, {}, {})); }
    | K_MF_GET_LENGTH '(' iexpr ')'                                             { $$ = script.WrapCall(script.BuildCall(K_MF_GET_LENGTH, kMfGetLength, {$3}, {})); }
    | K_EVENT_STATUS '(' iexpr ')'                                              { $$ = script.BuildIntUnary($3, kEventStatus); }
    | K_CHANGE_TIME_WITH_PITCH '(' iexpr ',' iexpr ')'                          { $$ = script.BuildIntBinary($3, $5, kChangeTimeWithPitch); }
    | K_SEARCH '(' T_INT_ARRAY ',' iexpr ')'                                    { $$ = script.BuildArrayQuery(K_SEARCH, $3, $5); }
    | K_BY_MARKS '(' iexpr ')'                                                  { $$ = script.BuildIntUnary($3, kByMarks); }
    | K_BY_TRACK '(' iexpr ')'                                                  { $$ = script.BuildIntUnary($3, kByTrack); }
    | K_SH_LEFT '(' iexpr ',' iexpr ')'                                         { $$ = script.BuildIntBinary($3, $5, kShiftLeft); }
    | K_SH_RIGHT '(' iexpr ',' iexpr ')'                                        { $$ = script.BuildIntBinary($3, $5, kShiftRight); }
    | K_LSB '(' iexpr ')'                                                       { $$ = script.BuildIntUnary($3, kLsb); }
    | K_MSB '(' iexpr ')'                                                       { $$ = script.BuildIntUnary($3, kMsb); }
    | K_TICKS_TO_MS '(' iexpr ')'                                               { $$ = script.BuildIntFunction(K_TICKS_TO_MS, kTicksToMs, $3); }
    | K_GET_UI_ID '(' T_INT_VAR ')'                                             { $$ = script.BuildArrayQuery(K_GET_UI_ID, $3); }
    | K_GET_UI_ID '(' T_INT_ARRAY ')'                                           { $$ = script.BuildArrayQuery(K_GET_UI_ID, $3); }
    | K_GET_UI_ID '(' T_REAL_ARRAY ')'                                          { $$ = script.BuildArrayQuery(K_GET_UI_ID, $3); }
    | K_GET_UI_ID '(' T_STRING_VAR ')'                                          { $$ = script.BuildArrayQuery(K_GET_UI_ID, $3); }
    | K_GET_ID '(' T_INT_VAR ')'                                                { $$ = script.BuildArrayQuery(K_GET_ID, $3); }
    | K_GET_ID '(' T_REAL_VAR ')'                                               { $$ = script.BuildArrayQuery(K_GET_ID, $3); }
    | K_REAL_TO_INT '(' rexpr ')'                                               { $$ = script.BuildIntFunction(K_REAL_TO_INT, kRealToInt, nullptr, nullptr, nullptr, nullptr, $3); }
    | K_MS_TO_TICKS '(' iexpr ')'                                               { $$ = script.BuildIntFunction(K_MS_TO_TICKS, kMsToTicks, $3); }
    | K_GUIIDX_TO_SLOTIDX '(' iexpr ')'                                         { $$ = script.BuildIntFunction(K_GUIIDX_TO_SLOTIDX, kGuiIdxToSlotIdx, $3); }
    | K_SLOTIDX_TO_GUIIDX '(' iexpr ')'                                         { $$ = script.BuildIntFunction(K_SLOTIDX_TO_GUIIDX, kSlotIdxToGuiIdx, $3); }
    | K_NUM_SLICES '(' iexpr ')'                                                { $$ = script.BuildIntFunction(K_NUM_SLICES, kNumSlices, $3); }
    | K_NUM_SLICES_ZONE '(' iexpr ')'                                           { $$ = script.BuildIntFunction(K_NUM_SLICES_ZONE, kNumSlicesZone, $3); }
    | K_SLICE_START '(' iexpr ',' iexpr ')'                                     { $$ = script.BuildIntFunction(K_SLICE_START, kSliceStart, $3, $5); }
    | K_SLICE_LENGTH '(' iexpr ',' iexpr ')'                                    { $$ = script.BuildIntFunction(K_SLICE_LENGTH, kSliceLength, $3, $5); }
    | K_SLICE_IDX_LOOP_START '(' iexpr ',' iexpr ')'                            { $$ = script.BuildIntFunction(K_SLICE_IDX_LOOP_START, kSliceIdxLoopStart, $3, $5); }
    | K_SLICE_IDX_LOOP_END '(' iexpr ',' iexpr ')'                              { $$ = script.BuildIntFunction(K_SLICE_IDX_LOOP_END, kSliceIdxLoopEnd, $3, $5); }
    | K_SLICE_LOOP_COUNT '(' iexpr ',' iexpr ')'                                { $$ = script.BuildIntFunction(K_SLICE_LOOP_COUNT, kSliceLoopCount, $3, $5); }
    | K_ZONE_SLICE_START '(' iexpr ',' iexpr ')'                                { $$ = script.BuildIntFunction(K_ZONE_SLICE_START, kZoneSliceStart, $3, $5); }
    | K_ZONE_SLICE_LENGTH '(' iexpr ',' iexpr ')'                               { $$ = script.BuildIntFunction(K_ZONE_SLICE_LENGTH, kZoneSliceLength, $3, $5); }
    | K_ZONE_SLICE_IDX_LOOP_START '(' iexpr ',' iexpr ')'                       { $$ = script.BuildIntFunction(K_ZONE_SLICE_IDX_LOOP_START, kZoneSliceIdxLoopStart, $3, $5); }
    | K_ZONE_SLICE_IDX_LOOP_END '(' iexpr ',' iexpr ')'                         { $$ = script.BuildIntFunction(K_ZONE_SLICE_IDX_LOOP_END, kZoneSliceIdxLoopEnd, $3, $5); }
    | K_ZONE_SLICE_LOOP_COUNT '(' iexpr ',' iexpr ')'                           { $$ = script.BuildIntFunction(K_ZONE_SLICE_LOOP_COUNT, kZoneSliceLoopCount, $3, $5); }
    | K_GET_SAMPLE_LENGTH '(' iexpr ')'                                         { $$ = script.BuildIntFunction(K_GET_SAMPLE_LENGTH, kGetSampleLength, $3); }
    | K_FIND_GROUP '(' sexpr ')'                                                { $$ = script.BuildIntFunction(K_FIND_GROUP, kFindGroup, nullptr, nullptr, nullptr, $3); }
    | K_FIND_MOD '(' iexpr ',' sexpr ')'                                        { $$ = script.BuildIntFunction(K_FIND_MOD, kFindModOrTarget, $3, nullptr, nullptr, $5); }
    | K_FIND_TARGET '(' iexpr ',' iexpr ',' sexpr ')'                           { $$ = script.BuildIntFunction(K_FIND_TARGET, kFindModOrTarget, $3, $5, nullptr, $7); }
    | K_GET_KEYRANGE_MIN_NOTE '(' iexpr ')'                                     { $$ = script.BuildIntFunction(K_GET_KEYRANGE_MIN_NOTE, kKeyRangeMinNote, $3); }
    | K_GET_KEYRANGE_MAX_NOTE '(' iexpr ')'                                     { $$ = script.BuildIntFunction(K_GET_KEYRANGE_MAX_NOTE, kKeyRangeMaxNote, $3); }
    | K_GET_VOICE_LIMIT '(' iexpr ')'                                           { $$ = script.BuildIntFunction(K_GET_VOICE_LIMIT, kGetVoiceLimit, $3); }
    | K_PGS_GET_KEY_VAL '(' T_IDENT ',' iexpr ')'                               { $$ = !script.PgsKeyNameFits(K_PGS_GET_KEY_VAL, $3) ? nullptr : script.BuildIntFunction(K_PGS_GET_KEY_VAL, kPgsGetKeyVal, $5, nullptr, nullptr, script.BuildString('t', $3)); }
    ;

rexpr
    : T_REAL_VAR                                                                { $$ = script.BuildRealVariableRef($1, nullptr); }
    | T_REAL_ARRAY '[' iexpr ']'                                                { $$ = script.BuildRealVariableRef($1, $3); }
    | T_REAL_ARRAY '[' iexpr error                     { SCRIPT_FAIL("']' expected"); }
    | T_REAL_ARRAY error                               { SCRIPT_FAIL("'[' expected"); }
    | T_REAL                                                                    { $$ = script.BuildRealConstant($1); }
    | rexpr '+' rexpr                                                           { $$ = script.BuildRealBinary($1, $3, kRealAdd); }
    | rexpr '-' rexpr                                                           { $$ = script.BuildRealBinary($1, $3, kRealSubtract); }
    | rexpr '*' rexpr                                                           { $$ = script.BuildRealBinary($1, $3, kRealMultiply); }
    | rexpr '/' rexpr                                                           { $$ = script.BuildRealBinary($1, $3, kRealDivide); }
    | '-' rexpr %prec UNARY                                                     { $$ = script.BuildRealUnary($2, kRealNegate); }
    | '(' rexpr ')'                                                             { $$ = $2; }
    | '(' rexpr error                                  { SCRIPT_FAIL("')' expected"); }
    | K_ABS '(' rexpr ')'                                                       { $$ = script.BuildRealUnary($3, kRealAbs); }
    | K_INT_TO_REAL '(' iexpr ')'                                               { $$ = script.BuildRealUnary(nullptr, kIntToReal, $3); }
    | K_ACOS '(' rexpr ')'                                                      { $$ = script.BuildRealUnary($3, kRealAcos); }
    | K_ASIN '(' rexpr ')'                                                      { $$ = script.BuildRealUnary($3, kRealAsin); }
    | K_ATAN '(' rexpr ')'                                                      { $$ = script.BuildRealUnary($3, kRealAtan); }
    | K_CEIL '(' rexpr ')'                                                      { $$ = script.BuildRealUnary($3, kRealCeil); }
    | K_FLOOR '(' rexpr ')'                                                     { $$ = script.BuildRealUnary($3, kRealFloor); }
    | K_ROUND '(' rexpr ')'                                                     { $$ = script.BuildRealUnary($3, kRealRound); }
    | K_TAN '(' rexpr ')'                                                       { $$ = script.BuildRealUnary($3, kRealTan); }
    | K_SQRT '(' rexpr ')'                                                      { $$ = script.BuildRealUnary($3, kRealSqrt); }
    | K_LOG '(' rexpr ')'                                                       { $$ = script.BuildRealUnary($3, kRealLog); }
    | K_EXP '(' rexpr ')'                                                       { $$ = script.BuildRealUnary($3, kRealExp); }
    | K_SIN '(' rexpr ')'                                                       { $$ = script.BuildRealUnary($3, kRealSin); }
    | K_COS '(' rexpr ')'                                                       { $$ = script.BuildRealUnary($3, kRealCos); }
    | K_POW '(' rexpr ',' rexpr ')'                                             { $$ = script.BuildRealBinary($3, $5, kRealPow); }
    ;

cond
    : iexpr '<' iexpr                                                           { $$ = script.BuildIntBinary($1, $3, kLess); }
    | iexpr '>' iexpr                                                           { $$ = script.BuildIntBinary($1, $3, kGreater); }
    | iexpr K_LE iexpr                                                          { $$ = script.BuildIntBinary($1, $3, kLessEqual); }
    | iexpr K_GE iexpr                                                          { $$ = script.BuildIntBinary($1, $3, kGreaterEqual); }
    | iexpr '=' iexpr                                                           { $$ = script.BuildIntBinary($1, $3, kEqual); }
    | iexpr '#' iexpr                                                           { $$ = script.BuildIntBinary($1, $3, kNotEqual); }
    | rexpr '<' rexpr                                                           { $$ = script.BuildRealCompare($1, $3, kRealLess); }
    | rexpr '>' rexpr                                                           { $$ = script.BuildRealCompare($1, $3, kRealGreater); }
    | rexpr K_LE rexpr                                                          { $$ = script.BuildRealCompare($1, $3, kRealLessEqual); }
    | rexpr K_GE rexpr                                                          { $$ = script.BuildRealCompare($1, $3, kRealGreaterEqual); }
    | rexpr '=' rexpr                                                           { $$ = script.BuildRealCompare($1, $3, kRealEqual); }
    | rexpr '#' rexpr                                                           { $$ = script.BuildRealCompare($1, $3, kRealNotEqual); }
    | K_NOT cond                                                                { $$ = script.BuildIntUnary($2, kNot); }
    | K_NOT error                                      { SCRIPT_FAIL("boolean expression expected"); }
    | '(' cond ')'                                                              { $$ = $2; }
    | '(' cond error                                   { SCRIPT_FAIL("')' expected"); }
    | cond K_AND cond                                                           { $$ = script.BuildIntBinary($1, $3, kAnd); }
    | cond K_OR cond                                                            { $$ = script.BuildIntBinary($1, $3, kOr); }
    | K_IN_RANGE '(' iexpr ',' iexpr ',' iexpr ')'                              { $$ = script.BuildRange($3, $5, $7); }
    | K_IN_RANGE '(' iexpr ',' iexpr ',' iexpr error   { SCRIPT_FAIL("')' expected"); }
    | K_IN_RANGE '(' iexpr ',' iexpr error             { SCRIPT_FAIL("',' expected - in_range() needs three arguments"); }
    | K_IN_RANGE '(' iexpr error                       { SCRIPT_FAIL("',' expected - in_range() needs three arguments"); }
    | K_IN_RANGE error                                 { SCRIPT_FAIL("'(' expected"); }
    | K_ARRAY_EQUAL '(' T_INT_ARRAY ',' T_INT_ARRAY ')'                         { $$ = script.BuildArrayQuery(K_ARRAY_EQUAL, $3, nullptr, $5); }
    | K_PGS_KEY_EXISTS '(' T_IDENT ')'                                          { $$ = !script.PgsKeyNameFits(K_PGS_KEY_EXISTS, $3) ? nullptr : script.BuildIntFunction(K_PGS_KEY_EXISTS, kPgsKeyExists, nullptr, nullptr, nullptr, script.BuildString('t', $3)); }
    | K_PGS_STR_KEY_EXISTS '(' T_IDENT ')'                                      { $$ = !script.PgsKeyNameFits(K_PGS_STR_KEY_EXISTS, $3) ? nullptr : script.BuildIntFunction(K_PGS_STR_KEY_EXISTS, kPgsStrKeyExists, nullptr, nullptr, nullptr, script.BuildString('t', $3)); }
    ;

sexpr
    : T_TEXT                                                                    { $$ = script.BuildString('t', $1); }
    | T_STRING_VAR                                                              { $$ = script.BuildStringVariableRef($1, nullptr); }
    | T_STRING_ARRAY '[' iexpr ']'                                              { $$ = script.BuildStringVariableRef($1, $3); }
    | iexpr                                                                     { $$ = script.BuildString('i', nullptr, $1); }
    | rexpr                                                                     { $$ = script.BuildString('r', nullptr, nullptr, $1); }
    | sexpr '&' sexpr                                                           { $$ = script.BuildString('&', nullptr, nullptr, nullptr, $1, $3); }
    | K_GROUP_NAME '(' iexpr ')'                                                { $$ = script.BuildStringFunction(K_GROUP_NAME, kGroupName, {$3}); }
    | K_OUTPUT_CHANNEL_NAME '(' iexpr ')'                                       { $$ = script.BuildStringFunction(K_OUTPUT_CHANNEL_NAME, kOutputChannelName, {$3}); }
    | K_GET_ENGINE_PAR_DISP '(' iexpr ',' iexpr ',' iexpr ',' iexpr ')'         { $$ = script.BuildStringFunction(K_GET_ENGINE_PAR_DISP, kGetEngineParDisp, {$3, $5, $7, $9}); }
    | K_GET_CONTROL_PAR_STR '(' iexpr ',' iexpr ')'                             { $$ = script.BuildStringFunction(K_GET_CONTROL_PAR_STR, kGetControlParStr, {$3, $5}); }
    | K_GET_CONTROL_PAR_STR_ARR '(' iexpr ',' iexpr ',' iexpr ')'               { $$ = script.BuildStringFunction(K_GET_CONTROL_PAR_STR_ARR, kGetControlParStrArr, {$3, $5, $7}); }
    | K_GET_MENU_ITEM_STR '(' iexpr ',' iexpr ')'                               { $$ = script.BuildStringFunction(K_GET_MENU_ITEM_STR, kGetMenuItemStr, {$3, $5}); }
    | K_GET_KEY_NAME '(' iexpr ')'                                              { $$ = script.BuildStringFunction(K_GET_KEY_NAME, kGetKeyName, {$3}); }
    | K_GET_KEYRANGE_NAME '(' iexpr ')'                                         { $$ = script.BuildStringFunction(K_GET_KEYRANGE_NAME, kGetKeyRangeName, {$3}); }
    | K_GET_ENGINE_PAR_DISP_M '(' iexpr ',' iexpr ',' iexpr ',' iexpr ')'       { $$ = script.BuildStringFunction(K_GET_ENGINE_PAR_DISP_M, kGetEngineParDispM, {$3, $5, $7, $9}); }
    | K_GET_FOLDER '(' iexpr ')'                                                { $$ = script.BuildStringFunction(K_GET_FOLDER, kGetFolder, {$3}); }
    | K_PGS_GET_STR_KEY_VAL '(' T_IDENT ')'                                     { $$ = !script.PgsKeyNameFits(K_PGS_GET_STR_KEY_VAL, $3) ? nullptr : script.BuildStringFunction(K_PGS_GET_STR_KEY_VAL, kPgsGetStrKeyVal, {}, script.BuildString('t', $3)); }
    | K_FS_GET_FILENAME '(' iexpr ',' iexpr ')'                                 { $$ = script.BuildStringFunction(K_FS_GET_FILENAME, kFsGetFilename, {$3, $5}); }
    | K_GET_SAMPLE '(' iexpr ')'                                                { $$ = script.BuildStringFunction(K_GET_SAMPLE, kGetSample, {$3}); }
    | K_GET_SAMPLE '(' iexpr ',' iexpr ')'                                      { $$ = script.BuildStringFunction(K_GET_SAMPLE, kGetSample, {$3, $5}); }
    ;

%%

int ParseScript(BScriptParser& script)
{
    return tsscriptparse(script);
}

void ScriptError(BScriptParser& script, const char* message)
{
    script.ReportCompileError(message);
    if (!script.IsCheckOnly())
        script.FreeCallbacks();
    script.DiscardCompileObjects();
}

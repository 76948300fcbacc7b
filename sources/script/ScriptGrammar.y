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
    : header statements K_END K_ON T_EOL { script.RegisterCallback(); }
    | header error                        { SCRIPT_FAIL("statement(s) expected"); }
    | header statements error             { SCRIPT_FAIL("'end on' expected"); }
    | header statements K_END error       { SCRIPT_FAIL("'end on' expected"); }
    | header statements K_END K_ON error  { SCRIPT_FAIL("newline expected"); }
    ;

header
    : K_ON callback_type { script.BuildCallbackHeader($2); }
    | K_ON K_UI_CONTROL '(' control_name ')' { script.BuildCallbackHeader(6); }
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
    : function_header statements K_END K_FUNCTION T_EOL { script.RegisterCallback(); }
    | function_header '(' ')' statements K_END K_FUNCTION T_EOL { script.RegisterCallback(); }
    ;

function_header
    : K_FUNCTION T_IDENT { script.BuildFunctionHeader($2); }
    ;

statements
    : statement
    | statements statement
    ;

statement
    : T_EOL
    | assignment
    | declaration
    | if_statement
    | select_statement
    | while_statement
    | call_statement
    | K_USE_CODE_IF '(' T_IDENT ')' statements K_END_USE_CODE
    | K_USE_CODE_IF_NOT '(' T_IDENT ')' statements K_END_USE_CODE
    | K_SET_CONDITION '(' T_IDENT ')'
    | K_RESET_CONDITION '(' T_IDENT ')'
    | checked_statement
    | K_SORT '(' T_INT_ARRAY ',' iexpr ')' T_EOL
    | K_SORT '(' T_REAL_ARRAY ',' iexpr ')' T_EOL
    | K_GET_EVENT_IDS '(' T_INT_ARRAY ')' T_EOL
    | K_FADE_OUT '(' iexpr ',' iexpr ',' iexpr ')' T_EOL
    | K_NOTE_OFF '(' iexpr ')' T_EOL
    | K_NOTE_OFF_NO_CB '(' iexpr ')' T_EOL
    | K_FADE_IN '(' iexpr ',' iexpr ')' T_EOL
    | K_SET_EVENT_MARK '(' iexpr ',' iexpr ')' T_EOL
    | K_DELETE_EVENT_MARK '(' iexpr ',' iexpr ')' T_EOL
    | K_SET_EVENT_PAR '(' iexpr ',' iexpr ',' iexpr ')' T_EOL
    | K_SET_EVENT_PAR_ARR '(' iexpr ',' iexpr ',' iexpr ',' iexpr ')' T_EOL
    | K_SET_KILL_PRIORITY '(' iexpr ',' iexpr ')' T_EOL
    | K_SET_ENGINE_PAR_M '(' iexpr ',' iexpr ',' iexpr ',' iexpr ',' iexpr ')' T_EOL
    | K_LOAD_IR_SAMPLE_M '(' sexpr ',' iexpr ',' iexpr ',' iexpr ')' T_EOL
    | K_LOAD_PATCH '(' sexpr ',' iexpr ')' T_EOL
    | K_LOAD_NEXT_PATCH '(' iexpr ',' iexpr ')' T_EOL
    | K_UNLOAD_SLOT '(' iexpr ')' T_EOL
    | K_RESET_ENGINE '(' iexpr ')' T_EOL
    | K_FS_NAVIGATE '(' iexpr ',' iexpr ')' T_EOL
    | K_REMOVE_KEYRANGE '(' iexpr ')' T_EOL
    | K_SET_KEYRANGE '(' iexpr ',' iexpr ',' sexpr ')' T_EOL
    | K_SET_KEY_PRESSED_SUPPORT '(' iexpr ')' T_EOL
    | K_SET_TOUCHSTRIP_PAR '(' iexpr ',' iexpr ',' iexpr ')' T_EOL
    | K_ADD_MENU_ITEM '(' T_INT_VAR ',' sexpr ',' iexpr ')' T_EOL
    | K_ADD_TEXT_LINE '(' T_INT_VAR ',' sexpr ')' T_EOL
    | K_SET_TEXT '(' T_INT_VAR ',' sexpr ')' T_EOL
    | K_SET_KNOB_LABEL '(' T_INT_VAR ',' sexpr ')' T_EOL
    | K_SET_KNOB_UNIT '(' T_INT_VAR ',' iexpr ')' T_EOL
    | K_SET_KEY_TYPE '(' iexpr ',' iexpr ')' T_EOL
    | K_SET_KEY_COLOR '(' iexpr ',' iexpr ')' T_EOL
    | K_SET_KEY_PRESSED '(' iexpr ',' iexpr ')' T_EOL
    | K_SET_KEY_NAME '(' iexpr ',' sexpr ')' T_EOL
    | K_SET_MENU_ITEM_VALUE '(' iexpr ',' iexpr ',' iexpr ')' T_EOL
    | K_SET_MENU_ITEM_VISIBILITY '(' iexpr ',' iexpr ',' iexpr ')' T_EOL
    | K_SET_MENU_ITEM_STR '(' iexpr ',' iexpr ',' sexpr ')' T_EOL
    | K_SET_CONTROL_PAR '(' iexpr ',' iexpr ',' iexpr ')' T_EOL
    | K_SET_CONTROL_PAR_STR '(' iexpr ',' iexpr ',' sexpr ')' T_EOL
    | K_SET_CONTROL_PAR_STR_ARR '(' iexpr ',' iexpr ',' sexpr ',' iexpr ')' T_EOL
    | K_SET_CONTROL_PAR_ARR '(' iexpr ',' iexpr ',' iexpr ',' iexpr ')' T_EOL
    | K_SET_NUM_USER_ZONES '(' iexpr ')'
    | K_SET_LISTENER '(' iexpr ',' iexpr ')' T_EOL
    | K_CHANGE_LISTENER_PAR '(' iexpr ',' iexpr ')' T_EOL
    | K_SET_GROUP_DYN_PAR_NAME '(' iexpr ',' sexpr ')' T_EOL
    | K_HIDE_PART '(' T_INT_VAR ',' iexpr ')' T_EOL
    | K_HIDE_PART '(' T_INT_ARRAY ',' iexpr ')' T_EOL
    | K_HIDE_PART '(' T_STRING_VAR ',' iexpr ')' T_EOL
    | K_SET_TABLE_STEPS_SHOWN '(' T_INT_ARRAY ',' iexpr ')' T_EOL
    | K_SET_KNOB_DEFVAL '(' T_INT_VAR ',' iexpr ')' T_EOL
    | K_MOVE_CONTROL '(' T_INT_VAR ',' iexpr ',' iexpr ')' T_EOL
    | K_MOVE_CONTROL '(' T_INT_ARRAY ',' iexpr ',' iexpr ')' T_EOL
    | K_MOVE_CONTROL '(' T_REAL_ARRAY ',' iexpr ',' iexpr ')' T_EOL
    | K_MOVE_CONTROL '(' T_STRING_VAR ',' iexpr ',' iexpr ')' T_EOL
    | K_MOVE_CONTROL_PX '(' T_INT_VAR ',' iexpr ',' iexpr ')' T_EOL
    | K_MOVE_CONTROL_PX '(' T_INT_ARRAY ',' iexpr ',' iexpr ')' T_EOL
    | K_MOVE_CONTROL_PX '(' T_REAL_ARRAY ',' iexpr ',' iexpr ')' T_EOL
    | K_MOVE_CONTROL_PX '(' T_STRING_VAR ',' iexpr ',' iexpr ')' T_EOL
    | K_MF_GET_NEXT '(' iexpr ')'
    | K_MF_GET_PREV '(' iexpr ')'
    | K_MF_GET_NEXT_AT '(' iexpr ',' iexpr ')'
    | K_MF_GET_PREV_AT '(' iexpr ',' iexpr ')'
    | K_MF_GET_FIRST '(' iexpr ')'
    | K_MF_GET_LAST '(' iexpr ')'
    | K_SET_UI_HEIGHT '(' iexpr ')' T_EOL
    | K_SET_UI_HEIGHT_PX '(' iexpr ')' T_EOL
    | K_SET_UI_WIDTH_PX '(' iexpr ')' T_EOL
    | K_SET_UI_COLOR '(' iexpr ')' T_EOL
    | K_SET_CONTROL_HELP '(' T_INT_VAR ',' sexpr ')' T_EOL
    | K_SET_CONTROL_HELP '(' T_INT_ARRAY ',' sexpr ')' T_EOL
    | K_SET_CONTROL_HELP '(' T_STRING_VAR ',' sexpr ')' T_EOL
    | K_ATTACH_ZONE '(' T_INT_VAR ',' iexpr ',' iexpr ')' T_EOL
    | K_SET_UI_WF_PROPERTY '(' T_INT_VAR ',' iexpr ',' iexpr ',' iexpr ')' T_EOL
    | K_ATTACH_LEVEL_METER '(' iexpr ',' iexpr ',' iexpr ',' iexpr ',' iexpr ')' T_EOL
    | K_READ_PERSISTENT_VAR '(' T_INT_VAR ')' T_EOL
    | K_READ_PERSISTENT_VAR '(' T_INT_ARRAY ')' T_EOL
    | K_READ_PERSISTENT_VAR '(' T_REAL_VAR ')' T_EOL
    | K_READ_PERSISTENT_VAR '(' T_REAL_ARRAY ')' T_EOL
    | K_READ_PERSISTENT_VAR '(' T_STRING_ARRAY ')' T_EOL
    | K_READ_PERSISTENT_VAR '(' T_STRING_VAR ')' T_EOL
    | K_READ_PERSISTENT_VAR '(' T_IDENT ')' T_EOL
    | K_MAKE_PERSISTENT '(' T_INT_VAR ')' T_EOL               { script.MakePersistent($3, 2); }
    | K_MAKE_PERSISTENT '(' T_INT_ARRAY ')' T_EOL             { script.MakePersistent($3, 2); }
    | K_MAKE_PERSISTENT '(' T_REAL_VAR ')' T_EOL              { script.MakePersistent($3, 2); }
    | K_MAKE_PERSISTENT '(' T_REAL_ARRAY ')' T_EOL            { script.MakePersistent($3, 2); }
    | K_MAKE_PERSISTENT '(' T_STRING_ARRAY ')' T_EOL          { script.MakePersistent($3, 2); }
    | K_MAKE_PERSISTENT '(' T_STRING_VAR ')' T_EOL            { script.MakePersistent($3, 2); }
    | K_MAKE_PERSISTENT '(' T_IDENT ')' T_EOL                 { script.MakePersistent($3, 2); }
    | K_MAKE_INSTR_PERSISTENT '(' T_INT_VAR ')' T_EOL         { script.MakePersistent($3, 1); }
    | K_MAKE_INSTR_PERSISTENT '(' T_INT_ARRAY ')' T_EOL       { script.MakePersistent($3, 1); }
    | K_MAKE_INSTR_PERSISTENT '(' T_REAL_VAR ')' T_EOL        { script.MakePersistent($3, 1); }
    | K_MAKE_INSTR_PERSISTENT '(' T_REAL_ARRAY ')' T_EOL      { script.MakePersistent($3, 1); }
    | K_MAKE_INSTR_PERSISTENT '(' T_STRING_VAR ')' T_EOL      { script.MakePersistent($3, 1); }
    | K_MAKE_INSTR_PERSISTENT '(' T_IDENT ')' T_EOL           { script.MakePersistent($3, 1); }
    | K_MAKE_PERFVIEW T_EOL
    | K_SET_SNAPSHOT_TYPE '(' iexpr ')' T_EOL
    | K_SHOW_LIBRARY_TAB T_EOL
    | K_WATCH_VAR '(' T_INT_VAR ')' T_EOL
    | K_WATCH_VAR '(' T_REAL_VAR ')' T_EOL
    | K_WATCH_VAR '(' T_STRING_VAR ')' T_EOL
    | K_WATCH_ARRAY_IDX '(' T_INT_ARRAY ',' iexpr ')' T_EOL
    | K_WATCH_ARRAY_IDX '(' T_REAL_ARRAY ',' iexpr ')' T_EOL
    | K_WATCH_ARRAY_IDX '(' T_STRING_ARRAY ',' iexpr ')' T_EOL
    | K_LOAD_PERFORMANCE_VIEW '(' T_TEXT ')'
    | K_HIDE_INST_ICON T_EOL
    | K_ALLOW_GROUP '(' iexpr ')' T_EOL
    | K_DISALLOW_GROUP '(' iexpr ')' T_EOL
    | K_IGNORE_EVENT '(' iexpr ')' T_EOL
    | K_DONT_USE_MACHINE_MODE '(' iexpr ')' T_EOL
    | K_IGNORE_MIDI T_EOL
    | K_DELAY_EVENT_FOR_LOADING_SLOTS '(' iexpr ')' T_EOL
    | K_REDIRECT_MIDI '(' iexpr ',' iexpr ',' iexpr ')' T_EOL
    | K_REDIRECT_OUTPUT '(' iexpr ',' iexpr ',' iexpr ')' T_EOL
    | K_SET_SKIN_OFFSET '(' iexpr ')' T_EOL
    | K_PGS_CREATE_KEY '(' T_IDENT ',' T_INT ')' T_EOL
    | K_PGS_SET_KEY_VAL '(' T_IDENT ',' iexpr ',' iexpr ')' T_EOL
    | K_PGS_CREATE_STR_KEY '(' T_IDENT ')' T_EOL
    | K_PGS_SET_STR_KEY_VAL '(' T_IDENT ',' sexpr ')' T_EOL
    | K_SET_MIDI '(' iexpr ',' iexpr ',' iexpr ',' iexpr ')' T_EOL
    | K_CC_DELIVERY_REQUEST '(' iexpr ')' T_EOL
    | K_IGNORE_CONTROLLER T_EOL
    | K_RESET_VZT_TIMER T_EOL
    | K_SET_CONTROLLER '(' iexpr ',' iexpr ')' T_EOL
    | K_SET_RPN '(' iexpr ',' iexpr ')' T_EOL
    | K_SET_NRPN '(' iexpr ',' iexpr ')' T_EOL
    | K_RESET_RLS_TRIG_COUNTER '(' iexpr ')' T_EOL
    | K_WILL_NEVER_TERMINATE '(' iexpr ')' T_EOL
    | K_EXIT T_EOL
    | K_MF_SET_LENGTH '(' iexpr ',' iexpr ')'
    | K_MF_REMOVE_EVENT '(' iexpr ')'
    | K_MF_SET_MARK '(' iexpr ',' iexpr ',' iexpr ')'
    | K_MF_SET_CHANNEL '(' iexpr ')'
    | K_MF_SET_COMMAND '(' iexpr ')'
    | K_MF_SET_BYTE_ONE '(' iexpr ')'
    | K_MF_SET_BYTE_TWO '(' iexpr ')'
    | K_MF_SET_EVENT_PAR '(' iexpr ',' iexpr ',' iexpr ')'
    | K_MF_SET_NOTE_LENGTH '(' iexpr ')'
    | K_MF_SET_POS '(' iexpr ')'
    | K_MF_SET_NUM_EXPORT_AREAS '(' iexpr ')'
    | K_MF_COPY_EXPORT_AREA '(' iexpr ')'
    | K_GET_EVENT_MARK '(' iexpr ',' iexpr ')'
    | K_SET_SAMPLE '(' iexpr ',' sexpr ')'
    | K_SET_ZONE_PAR '(' iexpr ',' iexpr ',' iexpr ')'
    | K_SET_LOOP_PAR '(' iexpr ',' iexpr ',' iexpr ',' iexpr ')'
    | K_MF_INSERT_EVENT '(' iexpr ',' iexpr ',' iexpr ',' iexpr ',' iexpr ')'
    | K_MF_GET_MARK '(' iexpr ',' iexpr ')'
    | K_MF_RESET '(' ')'
    | K_MF_SET_BUFFER_SIZE '(' iexpr ')'
    | K_MF_GET_BUFFER_SIZE '(' ')'
    | K_MF_SET_EXPORT_AREA '(' sexpr ',' iexpr ',' iexpr ',' iexpr ',' iexpr ')'
    | K_SET_ENGINE_PAR '(' iexpr ',' iexpr ',' iexpr ',' iexpr ',' iexpr ')' T_EOL
    | K_LOAD_IR_SAMPLE '(' sexpr ',' iexpr ',' iexpr ')' T_EOL
    | K_LOAD_MIDI_FILE '(' sexpr ')' T_EOL
    | K_SAVE_MIDI_FILE '(' sexpr ')' T_EOL
    | K_MF_INSERT_FILE '(' sexpr ',' iexpr ',' iexpr ',' iexpr ')' T_EOL
    | K_SET_VOICE_LIMIT '(' iexpr ',' iexpr ')' T_EOL
    | K_PURGE_GROUP '(' iexpr ',' iexpr ')' T_EOL
    | K_SAVE_ARRAY '(' T_INT_ARRAY ',' iexpr ')' T_EOL
    | K_SAVE_ARRAY '(' T_STRING_ARRAY ',' iexpr ')' T_EOL
    | K_LOAD_ARRAY '(' T_INT_ARRAY ',' iexpr ')' T_EOL
    | K_LOAD_ARRAY '(' T_STRING_ARRAY ',' iexpr ')' T_EOL
    | K_SAVE_ARRAY_STR '(' T_INT_ARRAY ',' sexpr ')' T_EOL
    | K_SAVE_ARRAY_STR '(' T_STRING_ARRAY ',' sexpr ')' T_EOL
    | K_LOAD_ARRAY_STR '(' T_INT_ARRAY ',' sexpr ')' T_EOL
    | K_LOAD_ARRAY_STR '(' T_STRING_ARRAY ',' sexpr ')' T_EOL
    | K_DETECT_PITCH '(' iexpr ',' T_REAL_VAR ')' T_EOL
    | K_DETECT_PITCH '(' iexpr ',' T_REAL_ARRAY '[' iexpr ']' ')' T_EOL
    | K_DETECT_RMS '(' iexpr ',' T_REAL_VAR ')' T_EOL
    | K_DETECT_RMS '(' iexpr ',' T_REAL_ARRAY '[' iexpr ']' ')' T_EOL
    | K_DETECT_PEAK '(' iexpr ',' T_REAL_VAR ')' T_EOL
    | K_DETECT_PEAK '(' iexpr ',' T_REAL_ARRAY '[' iexpr ']' ')' T_EOL
    | K_DETECT_LOUDNESS '(' iexpr ',' T_REAL_VAR ')' T_EOL
    | K_DETECT_LOUDNESS '(' iexpr ',' T_REAL_ARRAY '[' iexpr ']' ')' T_EOL
    | K_DETECT_INSTRUMENT_TYPE '(' iexpr ',' T_INT_VAR ')' T_EOL
    | K_DETECT_INSTRUMENT_TYPE '(' iexpr ',' T_INT_ARRAY '[' iexpr ']' ')' T_EOL
    | K_DETECT_DRUM_TYPE '(' iexpr ',' T_INT_VAR ')' T_EOL
    | K_DETECT_DRUM_TYPE '(' iexpr ',' T_INT_ARRAY '[' iexpr ']' ')' T_EOL
    | K_DETECT_SAMPLE_TYPE '(' iexpr ',' T_INT_VAR ')' T_EOL
    | K_DETECT_SAMPLE_TYPE '(' iexpr ',' T_INT_ARRAY '[' iexpr ']' ')' T_EOL
    ;

call_statement
    : K_CALL T_IDENT T_EOL
    | K_CALL T_IDENT '(' ')' T_EOL
    ;

assignment
    : T_INT_VAR K_ASSIGN iexpr T_EOL
    | T_INT_VAR K_ASSIGN iexpr error                              { SCRIPT_FAIL("newline expected"); }
    | T_INT_VAR error                                             { SCRIPT_FAIL("':=' expected"); }
    | T_INT_ARRAY '[' iexpr ']' K_ASSIGN iexpr T_EOL
    | T_INT_ARRAY '[' iexpr ']' K_ASSIGN iexpr error              { SCRIPT_FAIL("newline expected"); }
    | T_INT_ARRAY '[' iexpr ']' error                             { SCRIPT_FAIL("':=' expected"); }
    | T_INT_ARRAY '[' iexpr error                                 { SCRIPT_FAIL("']' expected"); }
    | T_INT_ARRAY error                                           { SCRIPT_FAIL("'[' expected"); }
    | T_REAL_VAR K_ASSIGN rexpr T_EOL
    | T_REAL_VAR K_ASSIGN rexpr error                             { SCRIPT_FAIL("newline expected"); }
    | T_REAL_VAR error                                            { SCRIPT_FAIL("':=' expected"); }
    | T_REAL_ARRAY '[' iexpr ']' K_ASSIGN rexpr T_EOL
    | T_REAL_ARRAY '[' iexpr ']' K_ASSIGN rexpr error             { SCRIPT_FAIL("newline expected"); }
    | T_REAL_ARRAY '[' iexpr ']' error                            { SCRIPT_FAIL("':=' expected"); }
    | T_REAL_ARRAY '[' iexpr error                                { SCRIPT_FAIL("']' expected"); }
    | T_REAL_ARRAY error                                          { SCRIPT_FAIL("'[' expected"); }
    | T_STRING_VAR K_ASSIGN sexpr T_EOL
    | T_STRING_VAR K_ASSIGN sexpr error                           { SCRIPT_FAIL("newline expected"); }
    | T_STRING_VAR error                                          { SCRIPT_FAIL("':=' expected"); }
    | T_STRING_ARRAY '[' iexpr ']' K_ASSIGN sexpr T_EOL
    | T_STRING_ARRAY '[' iexpr ']' K_ASSIGN sexpr error           { SCRIPT_FAIL("newline expected"); }
    | T_STRING_ARRAY '[' iexpr ']' error                          { SCRIPT_FAIL("':=' expected"); }
    | T_STRING_ARRAY '[' iexpr error                              { SCRIPT_FAIL("']' expected"); }
    | T_STRING_ARRAY error                                        { SCRIPT_FAIL("'[' expected"); }
    ;

declaration
    : K_DECLARE T_INT_VAR T_EOL                                   { script.BuildDeclaration('i', $2); }
    | K_DECLARE T_INT_VAR K_ASSIGN iexpr T_EOL
    | K_DECLARE T_INT_VAR error                                   { SCRIPT_FAIL("newline expected"); }
    | K_DECLARE T_REAL_VAR T_EOL                                  { script.BuildRealDeclaration('f', $2); }
    | K_DECLARE T_REAL_VAR K_ASSIGN rexpr T_EOL
    | K_DECLARE T_REAL_VAR error                                  { SCRIPT_FAIL("newline expected (real)"); }
    | K_DECLARE T_STRING_VAR T_EOL                                { script.BuildDeclaration('s', $2); }
    | K_DECLARE T_INT_ARRAY '[' iexpr ']' T_EOL
    | K_DECLARE T_INT_ARRAY '[' iexpr ']' K_ASSIGN '(' int_list ')' T_EOL
    | K_DECLARE T_INT_ARRAY '[' iexpr ']' K_ASSIGN '(' int_list error { SCRIPT_FAIL("')' expected"); }
    | K_DECLARE T_INT_ARRAY '[' iexpr ']' error                   { SCRIPT_FAIL("newline expected"); }
    | K_DECLARE T_INT_ARRAY '[' iexpr error                       { SCRIPT_FAIL("']' or initializer list expected"); }
    | K_DECLARE T_INT_ARRAY error                                 { SCRIPT_FAIL("'[' expected"); }
    | K_DECLARE T_REAL_ARRAY '[' iexpr ']' T_EOL
    | K_DECLARE T_REAL_ARRAY '[' iexpr ']' K_ASSIGN '(' real_list ')' T_EOL
    | K_DECLARE T_REAL_ARRAY error                                { SCRIPT_FAIL("'[' expected  (real)"); }
    | K_DECLARE T_STRING_ARRAY '[' iexpr ']' T_EOL
    | K_DECLARE K_CONST T_INT_VAR K_ASSIGN iexpr T_EOL
    | K_DECLARE K_CONST T_REAL_VAR K_ASSIGN rexpr T_EOL
    | K_DECLARE K_POLYPHONIC T_INT_VAR T_EOL                      { script.BuildDeclaration('p', $3); }
    | K_DECLARE K_POLYPHONIC T_INT_VAR K_ASSIGN iexpr T_EOL
    | K_DECLARE plain_control T_INT_VAR T_EOL
    | K_DECLARE K_UI_TEXT_EDIT T_STRING_VAR T_EOL
    | K_DECLARE K_UI_KNOB T_INT_VAR '(' iexpr ',' iexpr ',' iexpr ')' T_EOL
    | K_DECLARE K_UI_VALUE_EDIT T_INT_VAR '(' iexpr ',' iexpr ',' iexpr ')' T_EOL
    | K_DECLARE two_argument_control T_INT_VAR '(' iexpr ',' iexpr ')' T_EOL
    | K_DECLARE K_UI_TABLE T_INT_ARRAY '[' iexpr ']' '(' iexpr ',' iexpr ',' iexpr ')' T_EOL
    | K_DECLARE K_UI_XY T_REAL_ARRAY '[' iexpr ']' T_EOL
    | K_DECLARE error                                             { SCRIPT_FAIL("variable expected"); }
    ;

plain_control
    : K_UI_BUTTON | K_UI_SWITCH | K_UI_MENU | K_UI_PANEL | K_UI_WAVETABLE
    | K_UI_FILE_SELECTOR | K_UI_MOUSE_AREA | K_UI_LEVEL_METER
    ;

two_argument_control
    : K_UI_SLIDER | K_UI_LABEL | K_UI_WAVEFORM
    ;

int_list
    : iexpr
    | int_list ',' iexpr
    ;

real_list
    : rexpr
    | real_list ',' rexpr
    ;

if_statement
    : K_IF '(' cond ')' statements K_END K_IF T_EOL
    | K_IF '(' cond ')' statements K_ELSE statements K_END K_IF T_EOL
    | K_IF '(' cond ')' K_ELSE K_END K_IF T_EOL
    | K_IF '(' cond ')' statements K_ELSE K_END K_IF T_EOL
    | K_IF '(' cond ')' K_ELSE statements K_END K_IF T_EOL
    | K_IF '(' cond ')' K_END K_IF T_EOL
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
    : K_SELECT '(' iexpr ')' end_of_lines cases K_END K_SELECT T_EOL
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
    | cases case_clause
    ;

case_clause
    : K_CASE iexpr statements
    | K_CASE iexpr K_TO iexpr statements
    | K_CASE iexpr error                                                   { SCRIPT_FAIL("statement(s) expected"); }
    ;

while_statement
    : K_WHILE '(' cond ')' statements K_END K_WHILE T_EOL
    | K_WHILE '(' cond ')' K_END K_WHILE T_EOL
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
    : change_three_arguments '(' iexpr ',' iexpr ',' iexpr ')' T_EOL
    | change_three_arguments '(' iexpr ',' iexpr ',' iexpr ')' error     { SCRIPT_FAIL("newline expected"); }
    | change_three_arguments '(' iexpr ',' iexpr ',' iexpr error         { SCRIPT_FAIL("')' expected"); }
    | change_three_arguments '(' iexpr ',' iexpr error                   { SCRIPT_FAIL("',' expected"); }
    | change_three_arguments '(' iexpr error                             { SCRIPT_FAIL("',' expected"); }
    | volume_or_pan error                                                { SCRIPT_FAIL("'(' expected"); }
    | change_two_arguments '(' iexpr ',' iexpr ')' T_EOL
    | change_two_arguments '(' iexpr ',' iexpr ')' error                 { SCRIPT_FAIL("newline expected"); }
    | change_two_arguments '(' iexpr ',' iexpr error                     { SCRIPT_FAIL("')' expected"); }
    | change_two_arguments '(' iexpr error                               { SCRIPT_FAIL("',' expected"); }
    | change_two_arguments error                                         { SCRIPT_FAIL("'(' expected"); }
    | counted_name '(' T_INT_VAR ')' T_EOL
    | counted_name '(' T_INT_VAR ')' error                               { SCRIPT_FAIL("newline expected"); }
    | counted_name '(' T_INT_VAR error                                   { SCRIPT_FAIL("')' expected"); }
    | counted_name '(' T_INT_ARRAY '[' iexpr ']' ')' T_EOL
    | counted_name '(' T_INT_ARRAY '[' iexpr ']' ')' error               { SCRIPT_FAIL("newline expected"); }
    | counted_name '(' T_INT_ARRAY '[' iexpr ']' error                   { SCRIPT_FAIL("')' expected"); }
    | counted_name '(' T_INT_ARRAY '[' iexpr error                       { SCRIPT_FAIL("']' expected"); }
    | counted_name '(' T_INT_ARRAY error                                 { SCRIPT_FAIL("'[' expected"); }
    | counted_name '(' error                                             { SCRIPT_FAIL("variable expected"); }
    | counted_name error                                                 { SCRIPT_FAIL("'(' expected"); }
    | K_PLAY_NOTE '(' iexpr ',' iexpr ',' iexpr ',' iexpr ')' T_EOL
    | K_PLAY_NOTE '(' iexpr ',' iexpr ',' iexpr ',' iexpr error  { SCRIPT_FAIL("')' expected - play_note() needs 4 arguments"); }
    | K_PLAY_NOTE '(' iexpr ',' iexpr ',' iexpr error            { SCRIPT_FAIL("',' expected - play_note() needs 4 arguments"); }
    | K_PLAY_NOTE '(' iexpr ',' iexpr error                      { SCRIPT_FAIL("',' expected - play_note() needs 4 arguments"); }
    | K_PLAY_NOTE '(' iexpr error                                { SCRIPT_FAIL("',' expected - play_note() needs 4 arguments"); }
    | K_PLAY_NOTE error                                          { SCRIPT_FAIL("'(' expected"); }
    | text_name '(' sexpr ')' T_EOL
    | text_name '(' sexpr ')' error                              { SCRIPT_FAIL("newline expected"); }
    | text_name '(' error                                        { SCRIPT_FAIL("string expression expected"); }
    | text_name error                                            { SCRIPT_FAIL("'(' expected"); }
    | K_DISABLE_LOGGING '(' iexpr ')' T_EOL
    | K_DISABLE_LOGGING '(' iexpr ')' error                      { SCRIPT_FAIL("newline expected"); }
    | K_DISABLE_LOGGING '(' error                                { SCRIPT_FAIL("log type expected"); }
    | K_DISABLE_LOGGING error                                    { SCRIPT_FAIL("'(' expected"); }
    | wait_name '(' iexpr ')' T_EOL
    | wait_name '(' iexpr ')' error                              { SCRIPT_FAIL("newline expected"); }
    | wait_name '(' error                                        { SCRIPT_FAIL("expression expected"); }
    | wait_name error                                            { SCRIPT_FAIL("'(' expected"); }
    | K_STOP_WAIT '(' iexpr ',' iexpr ')' T_EOL
    | K_STOP_WAIT '(' iexpr ',' iexpr ')' error                  { SCRIPT_FAIL("newline expected"); }
    | K_STOP_WAIT '(' error                                      { SCRIPT_FAIL("expression expected"); }
    | K_STOP_WAIT error                                          { SCRIPT_FAIL("'(' expected"); }
    ;

change_three_arguments
    : K_CHANGE_TUNE | volume_or_pan
    ;

volume_or_pan
    : K_CHANGE_VOL | K_CHANGE_PAN
    ;

change_two_arguments
    : K_CHANGE_NOTE | K_CHANGE_VELO
    ;

counted_name
    : K_INC | K_DEC
    ;

text_name
    : K_MESSAGE | K_SET_SCRIPT_TITLE
    ;

wait_name
    : K_WAIT | K_WAIT_ASYNC | K_WAIT_TICKS
    ;

iexpr
    : T_INT_VAR
    | T_INT_ARRAY '[' iexpr ']'
    | T_INT_ARRAY '[' iexpr error                      { SCRIPT_FAIL("']' expected"); }
    | T_INT_ARRAY error                                { SCRIPT_FAIL("'[' expected"); }
    | T_INT
    | iexpr '+' iexpr
    | iexpr '-' iexpr
    | iexpr '*' iexpr
    | iexpr '/' iexpr
    | iexpr K_MOD iexpr
    | iexpr K_BIT_AND iexpr
    | iexpr K_BIT_OR iexpr
    | K_BIT_NOT iexpr %prec UNARY
    | '-' iexpr %prec UNARY
    | '(' iexpr ')'
    | '(' iexpr error                                  { SCRIPT_FAIL("')' expected"); }
    | K_NUM_ELEMENTS '(' T_INT_ARRAY ')'
    | K_NUM_ELEMENTS '(' T_REAL_ARRAY ')'
    | K_NUM_ELEMENTS '(' T_STRING_ARRAY ')'
    | K_ABS '(' iexpr ')'
    | K_PLAY_NOTE '(' iexpr ',' iexpr ',' iexpr ',' iexpr ')'
    | K_RANDOM '(' iexpr ',' iexpr ')'
    | K_RANDOM '(' iexpr ',' iexpr error               { SCRIPT_FAIL("')' expected"); }
    | K_RANDOM '(' iexpr error                         { SCRIPT_FAIL("',' expected - random() needs 2 arguments"); }
    | K_RANDOM error                                   { SCRIPT_FAIL("'(' expected"); }
    | error                                            { SCRIPT_FAIL("expression expected"); }
    | K_GET_EVENT_MARK '(' iexpr ',' iexpr ')'
    | K_SET_SAMPLE '(' iexpr ',' sexpr ')'
    | K_SET_ZONE_PAR '(' iexpr ',' iexpr ',' iexpr ')'
    | K_SET_LOOP_PAR '(' iexpr ',' iexpr ',' iexpr ',' iexpr ')'
    | K_MF_INSERT_EVENT '(' iexpr ',' iexpr ',' iexpr ',' iexpr ',' iexpr ')'
    | K_MF_GET_MARK '(' iexpr ',' iexpr ')'
    | K_MF_RESET '(' ')'
    | K_MF_SET_BUFFER_SIZE '(' iexpr ')'
    | K_MF_GET_BUFFER_SIZE '(' ')'
    | K_MF_SET_EXPORT_AREA '(' sexpr ',' iexpr ',' iexpr ',' iexpr ',' iexpr ')'
    | K_SET_ENGINE_PAR '(' iexpr ',' iexpr ',' iexpr ',' iexpr ',' iexpr ')'
    | K_LOAD_IR_SAMPLE '(' sexpr ',' iexpr ',' iexpr ')'
    | K_LOAD_MIDI_FILE '(' sexpr ')'
    | K_SAVE_MIDI_FILE '(' sexpr ')'
    | K_MF_INSERT_FILE '(' sexpr ',' iexpr ',' iexpr ',' iexpr ')'
    | K_SET_VOICE_LIMIT '(' iexpr ',' iexpr ')'
    | K_PURGE_GROUP '(' iexpr ',' iexpr ')'
    | K_SAVE_ARRAY '(' T_INT_ARRAY ',' iexpr ')'
    | K_SAVE_ARRAY '(' T_STRING_ARRAY ',' iexpr ')'
    | K_LOAD_ARRAY '(' T_INT_ARRAY ',' iexpr ')'
    | K_LOAD_ARRAY '(' T_STRING_ARRAY ',' iexpr ')'
    | K_SAVE_ARRAY_STR '(' T_INT_ARRAY ',' sexpr ')'
    | K_SAVE_ARRAY_STR '(' T_STRING_ARRAY ',' sexpr ')'
    | K_LOAD_ARRAY_STR '(' T_INT_ARRAY ',' sexpr ')'
    | K_LOAD_ARRAY_STR '(' T_STRING_ARRAY ',' sexpr ')'
    | K_DETECT_PITCH '(' iexpr ',' T_REAL_VAR ')'
    | K_DETECT_PITCH '(' iexpr ',' T_REAL_ARRAY '[' iexpr ']' ')'
    | K_DETECT_RMS '(' iexpr ',' T_REAL_VAR ')'
    | K_DETECT_RMS '(' iexpr ',' T_REAL_ARRAY '[' iexpr ']' ')'
    | K_DETECT_PEAK '(' iexpr ',' T_REAL_VAR ')'
    | K_DETECT_PEAK '(' iexpr ',' T_REAL_ARRAY '[' iexpr ']' ')'
    | K_DETECT_LOUDNESS '(' iexpr ',' T_REAL_VAR ')'
    | K_DETECT_LOUDNESS '(' iexpr ',' T_REAL_ARRAY '[' iexpr ']' ')'
    | K_DETECT_INSTRUMENT_TYPE '(' iexpr ',' T_INT_VAR ')'
    | K_DETECT_INSTRUMENT_TYPE '(' iexpr ',' T_INT_ARRAY '[' iexpr ']' ')'
    | K_DETECT_DRUM_TYPE '(' iexpr ',' T_INT_VAR ')'
    | K_DETECT_DRUM_TYPE '(' iexpr ',' T_INT_ARRAY '[' iexpr ']' ')'
    | K_DETECT_SAMPLE_TYPE '(' iexpr ',' T_INT_VAR ')'
    | K_DETECT_SAMPLE_TYPE '(' iexpr ',' T_INT_ARRAY '[' iexpr ']' ')'
    | K_GET_UI_WF_PROPERTY '(' T_INT_VAR ',' iexpr ',' iexpr ')'
    | K_GET_FONT_ID '(' sexpr ')'
    | K_GET_ENGINE_PAR '(' iexpr ',' iexpr ',' iexpr ',' iexpr ')'
    | K_GET_EVENT_PAR '(' iexpr ',' iexpr ')'
    | K_GET_EVENT_PAR_ARR '(' iexpr ',' iexpr ',' iexpr ')'
    | K_GET_CONTROL_PAR '(' iexpr ',' iexpr ')'
    | K_GET_CONTROL_PAR_ARR '(' iexpr ',' iexpr ',' iexpr ')'
    | K_GET_ZONE_PAR '(' iexpr ',' iexpr ')'
    | K_GET_LOOP_PAR '(' iexpr ',' iexpr ',' iexpr ')'
    | K_GET_KEY_TYPE '(' iexpr ')'
    | K_GET_KEY_COLOR '(' iexpr ')'
    | K_GET_KEY_TRIGGERSTATE '(' iexpr ')'
    | K_GET_GROUP_PAR '(' iexpr ',' iexpr ')'
    | K_GET_MENU_ITEM_VALUE '(' iexpr ',' iexpr ')'
    | K_GET_MENU_ITEM_VISIBILITY '(' iexpr ',' iexpr ')'
    | K_FIND_ZONE '(' sexpr ')'
    | K_IS_ZONE_EMPTY '(' iexpr ')'
    | K_GET_ENGINE_PAR_M '(' iexpr ',' iexpr ',' iexpr ',' iexpr ')'
    | K_GET_PURGE_STATE '(' iexpr ')'
    | K_MF_GET_NUM_TRACKS '(' ')'
    | K_MF_GET_CHANNEL '(' ')'
    | K_MF_GET_COMMAND '(' ')'
    | K_MF_GET_BYTE_ONE '(' ')'
    | K_MF_GET_BYTE_TWO '(' ')'
    | K_MF_GET_EVENT_PAR '(' iexpr ',' iexpr ')'
    | K_MF_GET_POS '(' ')'
    | K_MF_GET_TRACK_IDX '(' ')'
    | K_MF_GET_ID '(' ')'
    | K_MF_GET_NOTE_LENGTH '(' ')'
    | K_MF_GET_LENGTH '(' iexpr ')'
    | K_EVENT_STATUS '(' iexpr ')'
    | K_CHANGE_TIME_WITH_PITCH '(' iexpr ',' iexpr ')'
    | K_SEARCH '(' T_INT_ARRAY ',' iexpr ')'
    | K_BY_MARKS '(' iexpr ')'
    | K_BY_TRACK '(' iexpr ')'
    | K_SH_LEFT '(' iexpr ',' iexpr ')'
    | K_SH_RIGHT '(' iexpr ',' iexpr ')'
    | K_LSB '(' iexpr ')'
    | K_MSB '(' iexpr ')'
    | K_TICKS_TO_MS '(' iexpr ')'
    | K_GET_UI_ID '(' T_INT_VAR ')'
    | K_GET_UI_ID '(' T_INT_ARRAY ')'
    | K_GET_UI_ID '(' T_REAL_ARRAY ')'
    | K_GET_UI_ID '(' T_STRING_VAR ')'
    | K_GET_ID '(' T_INT_VAR ')'
    | K_GET_ID '(' T_REAL_VAR ')'
    | K_REAL_TO_INT '(' rexpr ')'
    | K_MS_TO_TICKS '(' iexpr ')'
    | K_GUIIDX_TO_SLOTIDX '(' iexpr ')'
    | K_SLOTIDX_TO_GUIIDX '(' iexpr ')'
    | K_NUM_SLICES '(' iexpr ')'
    | K_NUM_SLICES_ZONE '(' iexpr ')'
    | K_SLICE_START '(' iexpr ',' iexpr ')'
    | K_SLICE_LENGTH '(' iexpr ',' iexpr ')'
    | K_SLICE_IDX_LOOP_START '(' iexpr ',' iexpr ')'
    | K_SLICE_IDX_LOOP_END '(' iexpr ',' iexpr ')'
    | K_SLICE_LOOP_COUNT '(' iexpr ',' iexpr ')'
    | K_ZONE_SLICE_START '(' iexpr ',' iexpr ')'
    | K_ZONE_SLICE_LENGTH '(' iexpr ',' iexpr ')'
    | K_ZONE_SLICE_IDX_LOOP_START '(' iexpr ',' iexpr ')'
    | K_ZONE_SLICE_IDX_LOOP_END '(' iexpr ',' iexpr ')'
    | K_ZONE_SLICE_LOOP_COUNT '(' iexpr ',' iexpr ')'
    | K_GET_SAMPLE_LENGTH '(' iexpr ')'
    | K_FIND_GROUP '(' sexpr ')'
    | K_FIND_MOD '(' iexpr ',' sexpr ')'
    | K_FIND_TARGET '(' iexpr ',' iexpr ',' sexpr ')'
    | K_GET_KEYRANGE_MIN_NOTE '(' iexpr ')'
    | K_GET_KEYRANGE_MAX_NOTE '(' iexpr ')'
    | K_GET_VOICE_LIMIT '(' iexpr ')'
    | K_PGS_GET_KEY_VAL '(' T_IDENT ',' iexpr ')'
    ;

rexpr
    : T_REAL_VAR
    | T_REAL_ARRAY '[' iexpr ']'
    | T_REAL_ARRAY '[' iexpr error                     { SCRIPT_FAIL("']' expected"); }
    | T_REAL_ARRAY error                               { SCRIPT_FAIL("'[' expected"); }
    | T_REAL
    | rexpr '+' rexpr
    | rexpr '-' rexpr
    | rexpr '*' rexpr
    | rexpr '/' rexpr
    | '-' rexpr %prec UNARY
    | '(' rexpr ')'
    | '(' rexpr error                                  { SCRIPT_FAIL("')' expected"); }
    | K_ABS '(' rexpr ')'
    | K_INT_TO_REAL '(' iexpr ')'
    | K_ACOS '(' rexpr ')'
    | K_ASIN '(' rexpr ')'
    | K_ATAN '(' rexpr ')'
    | K_CEIL '(' rexpr ')'
    | K_FLOOR '(' rexpr ')'
    | K_ROUND '(' rexpr ')'
    | K_TAN '(' rexpr ')'
    | K_SQRT '(' rexpr ')'
    | K_LOG '(' rexpr ')'
    | K_EXP '(' rexpr ')'
    | K_SIN '(' rexpr ')'
    | K_COS '(' rexpr ')'
    | K_POW '(' rexpr ',' rexpr ')'
    ;

cond
    : iexpr '<' iexpr
    | iexpr '>' iexpr
    | iexpr K_LE iexpr
    | iexpr K_GE iexpr
    | iexpr '=' iexpr
    | iexpr '#' iexpr
    | rexpr '<' rexpr
    | rexpr '>' rexpr
    | rexpr K_LE rexpr
    | rexpr K_GE rexpr
    | rexpr '=' rexpr
    | rexpr '#' rexpr
    | K_NOT cond
    | K_NOT error                                      { SCRIPT_FAIL("boolean expression expected"); }
    | '(' cond ')'
    | '(' cond error                                   { SCRIPT_FAIL("')' expected"); }
    | cond K_AND cond
    | cond K_OR cond
    | K_IN_RANGE '(' iexpr ',' iexpr ',' iexpr ')'
    | K_IN_RANGE '(' iexpr ',' iexpr ',' iexpr error   { SCRIPT_FAIL("')' expected"); }
    | K_IN_RANGE '(' iexpr ',' iexpr error             { SCRIPT_FAIL("',' expected - in_range() needs three arguments"); }
    | K_IN_RANGE '(' iexpr error                       { SCRIPT_FAIL("',' expected - in_range() needs three arguments"); }
    | K_IN_RANGE error                                 { SCRIPT_FAIL("'(' expected"); }
    | K_ARRAY_EQUAL '(' T_INT_ARRAY ',' T_INT_ARRAY ')'
    | K_PGS_KEY_EXISTS '(' T_IDENT ')'
    | K_PGS_STR_KEY_EXISTS '(' T_IDENT ')'
    ;

sexpr
    : T_TEXT
    | T_STRING_VAR
    | T_STRING_ARRAY '[' iexpr ']'
    | iexpr
    | rexpr
    | sexpr '&' sexpr
    | K_GROUP_NAME '(' iexpr ')'
    | K_OUTPUT_CHANNEL_NAME '(' iexpr ')'
    | K_GET_ENGINE_PAR_DISP '(' iexpr ',' iexpr ',' iexpr ',' iexpr ')'
    | K_GET_CONTROL_PAR_STR '(' iexpr ',' iexpr ')'
    | K_GET_CONTROL_PAR_STR_ARR '(' iexpr ',' iexpr ',' iexpr ')'
    | K_GET_MENU_ITEM_STR '(' iexpr ',' iexpr ')'
    | K_GET_KEY_NAME '(' iexpr ')'
    | K_GET_KEYRANGE_NAME '(' iexpr ')'
    | K_GET_ENGINE_PAR_DISP_M '(' iexpr ',' iexpr ',' iexpr ',' iexpr ')'
    | K_GET_FOLDER '(' iexpr ')'
    | K_PGS_GET_STR_KEY_VAL '(' T_IDENT ')'
    | K_FS_GET_FILENAME '(' iexpr ',' iexpr ')'
    | K_GET_SAMPLE '(' iexpr ')'
    | K_GET_SAMPLE '(' iexpr ',' iexpr ')'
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

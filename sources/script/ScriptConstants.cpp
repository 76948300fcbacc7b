/*
 * Builds, at compile time, the values of the script's integer constants and the table that leads
 * from an engine parameter constant to the engine's own id. Two row tables feed three builders:
 * one resolves the values, one numbers the names, and both walk the rows in the same order, so
 * that a name's number is the index of its value. The third places each engine id at the index
 * given by its constant's value. At run time nothing changes any more: the functions at the end
 * hand out the name tables, look up an id, or test an id against lists of ranges.
 */
#include "script/ScriptConstants.h"

#include <algorithm>
#include <climits>

namespace {

// In a run of values (and of engine parameter ids) a row without its own
// number takes the previous row's number plus one.
constexpr int32_t kNext = INT32_MIN;

// The value can be kNext, so a row read by itself does not always tell its number. It has to be
// resolved with Continue, from the first row on and in order.
struct ConstantRow {
    std::string_view name;
    int32_t value;
};

// The two number columns continue independently of each other. A row can give its own value and
// continue the id, as $ENGINE_PAR_TORQGT_COMPRESS does with 600 and kNext, or continue the value
// and give its own id, as $ENGINE_PAR_SPEED does with kNext and 9.
struct EngineParameterRow {
    std::string_view name;
    int32_t value;
    int32_t engineParameterId;
};

// A row's place decides its number in the name table and, where it says kNext, its value as well.
// $CONTROL_PAR_NONE is 0, which makes $CONTROL_PAR_POS_X 1 and $CONTROL_PAR_POS_Y 2; the run
// reaches 53 at $CONTROL_PAR_ACTIVE_INDEX, and $CONTROL_PAR_FILEPATH sets 55, leaving 54 out. A
// row put into such a run shifts the kNext rows after it up to the next explicit number. Values
// may repeat, and some rows agree with code elsewhere: $VCC_PITCH_BEND and $VCC_MONO_AT are the
// 128 and 129 that ReadBuiltinVariable gives for kCCNum.
constexpr ConstantRow kConstantRows[] = {
    // Source modes
    {"$SAMPLER_MODE", 0}, {"$TONE_MACHINE_MODE", 1}, {"$TIME_MACHINE_MODE", 3}, {"$DFD_MODE", 4},
    {"$BEAT_MACHINE_MODE", 5}, {"$TIME_MACHINE2_MODE", 6},
    // Event marks
    {"$MARK_1", 2}, {"$MARK_2", 4}, {"$MARK_3", 8}, {"$MARK_4", 16}, {"$MARK_5", 32},
    {"$MARK_6", 64}, {"$MARK_7", 128}, {"$MARK_8", 256}, {"$MARK_9", 512}, {"$MARK_10", 1024},
    {"$MARK_11", 2048}, {"$MARK_12", 4096}, {"$MARK_13", 8192}, {"$MARK_14", 16384},
    {"$MARK_15", 32768}, {"$MARK_16", 65536}, {"$MARK_17", 131072}, {"$MARK_18", 262144},
    {"$MARK_19", 524288}, {"$MARK_20", 1048576}, {"$MARK_21", 2097152}, {"$MARK_22", 4194304},
    {"$MARK_23", 8388608}, {"$MARK_24", 16777216}, {"$MARK_25", 33554432}, {"$MARK_26", 67108864},
    {"$MARK_27", 134217728}, {"$MARK_28", 268435456},
    // Event and group selectors
    {"$ALL_EVENTS", -1}, {"$ALL_GROUPS", -1}, {"$CURRENT_EVENT", 0},
    // Group start criteria
    {"$START_CRITERIA_NONE", 0}, {"$START_CRITERIA_ON_KEY", 1},
    {"$START_CRITERIA_ON_CONTROLLER", 2}, {"$START_CRITERIA_CYCLE_ROUND_ROBIN", 3},
    {"$START_CRITERIA_CYCLE_RANDOM", 4}, {"$START_CRITERIA_SLICE_TRIGGER", 5},
    {"$START_CRITERIA_AND_NEXT", 0}, {"$START_CRITERIA_AND_NOT_NEXT", 1},
    {"$START_CRITERIA_OR_NEXT", 2},
    // Internal modulator kinds
    {"$INTMOD_TYPE_NONE", 0}, {"$INTMOD_TYPE_LFO", 1}, {"$INTMOD_TYPE_ENVELOPE", 2},
    {"$INTMOD_TYPE_STEPMOD", 3}, {"$INTMOD_TYPE_ENV_FOLLOW", 4}, {"$INTMOD_TYPE_GLIDE", 5},
    // LFO waveforms
    {"$LFO_TYPE_SINE", 0}, {"$LFO_TYPE_RECTANGLE", 1}, {"$LFO_TYPE_TRIANGLE", 2},
    {"$LFO_TYPE_SAWTOOTH", 3}, {"$LFO_TYPE_RANDOM", 4}, {"$LFO_TYPE_MULTI", 5},
    {"$LFO_TYPE_MULTI_DIGITAL", 6},
    // Envelope kinds
    {"$ENV_TYPE_AHDSR", 0}, {"$ENV_TYPE_FLEX", 1}, {"$ENV_TYPE_DBD", 2},
    // Shaper and distortion kinds
    {"$OV_SHAPE_TYPE_CLASSIC", 0}, {"$OV_SHAPE_TYPE_DRUMS", 1}, {"$OV_SHAPE_TYPE_ENHANCED", 2},
    {"$OV_DISTORTION_TYPE_TUBE", 0}, {"$OV_DISTORTION_TYPE_TRANS", 1},
    // Folders
    {"$GET_FOLDER_INSTALL_DIR", 0}, {"$GET_FOLDER_LIBRARY_DIR", 1}, {"$GET_FOLDER_PATCH_DIR", 2},
    {"$GET_FOLDER_FACTORY_DIR", 3},
    // MIDI commands
    {"$MIDI_COMMAND_NOTE_OFF", 128}, {"$MIDI_COMMAND_NOTE_ON", 144}, {"$MIDI_COMMAND_POLY_AT", 160},
    {"$MIDI_COMMAND_CC", 176}, {"$MIDI_COMMAND_PROGRAM_CHANGE", 192},
    {"$MIDI_COMMAND_MONO_AT", 208}, {"$MIDI_COMMAND_PITCH_BEND", 224}, {"$MIDI_COMMAND_RPN", 256},
    {"$MIDI_COMMAND_NRPN", 257},
    // Event status
    {"$EVENT_STATUS_INACTIVE", 0}, {"$EVENT_STATUS_NOTE_QUEUE", 1},
    {"$EVENT_STATUS_CONTROLLER_QUEUE", 2}, {"$EVENT_STATUS_UI_QUEUE", 3},
    {"$EVENT_STATUS_MIDI_QUEUE", 4},
    // Virtual controller numbers
    {"$VCC_PITCH_BEND", 128}, {"$VCC_MONO_AT", 129},
    // Buses and level meters
    {"$OV_SEND_BUS", 0}, {"$OV_INSERT_BUS", 1}, {"$OV_MAIN_BUS", 2}, {"$OV_BUS_OFFSET", 1024},
    {"$OV_LEVEL_METER_MAIN", -2}, {"$OV_LEVEL_METER_GROUP", -1}, {"$OV_LEVEL_METER_INSERT", -1},
    // Slots, outputs and modulation
    {"$SLOT_TYPE_EMPTY", 0}, {"$SLOT_TYPE_INSTRUMENT", 1}, {"$SLOT_TYPE_BANK", 2},
    {"$OUTPUT_TYPE_DEFAULT", 0}, {"$OUTPUT_TYPE_MASTER_OUT", 1}, {"$OUTPUT_TYPE_AUX_OUT", 2},
    {"$OUTPUT_TYPE_BUS_OUT", 3}, {"$IDX_OFFSET_EXT_MOD", 16}, {"$MOD_TARGET_INVERT_SOURCE", 315},
    // Instrument resource ids
    {"$INST_ICON_ID", 16385}, {"$INST_WALLPAPER_ID", 16386}, {"$INST_LIB_COPYRIGHT_ID", 16387},
    {"$INST_LIB_DESCRIPTION_ID", 16388}, {"$INST_LIB_PIC_ONE_ID", 16389},
    {"$INST_LIB_PIC_TWO_ID", 16390}, {"$INST_PERFVIEW_ID", 16391},
    // Knob units, value edit mode and hide flags
    {"$KNOB_UNIT_NONE", 0}, {"$KNOB_UNIT_DB", 1}, {"$KNOB_UNIT_HZ", 2}, {"$KNOB_UNIT_PERCENT", 3},
    {"$KNOB_UNIT_MS", 4}, {"$KNOB_UNIT_OCT", 5}, {"$KNOB_UNIT_ST", 6},
    {"$VALUE_EDIT_MODE_NOTE_NAMES", 0}, {"$HIDE_PART_NOTHING", 0}, {"$HIDE_PART_BG", 1},
    {"$HIDE_PART_TITLE", 2}, {"$HIDE_PART_VALUE", 4}, {"$HIDE_PART_MOD_LIGHT", 8},
    {"$HIDE_WHOLE_CONTROL", 16}, {"$HIDE_PART_CURSOR", 32},
    // Waveform and wavetable display
    {"$UI_WAVEFORM_USE_SLICES", 1}, {"$UI_WAVEFORM_USE_TABLE", 2},
    {"$UI_WAVEFORM_TABLE_IS_BIPOLAR", 4}, {"$UI_WAVEFORM_USE_MIDI_DRAG", 8},
    {"$OV_WF_VIS_MODE_1", 0}, {"$OV_WF_VIS_MODE_2", 1}, {"$OV_WF_VIS_MODE_3", 2},
    {"$UI_WF_PROP_PLAY_CURSOR", 1}, {"$UI_WF_PROP_FLAGS", 2}, {"$UI_WF_PROP_TABLE_VAL", 3},
    {"$UI_WF_PROP_TABLE_IDX_HIGHLIGHT", 4}, {"$UI_WF_PROP_MIDI_DRAG_START_NOTE", 5},
    {"$OV_WT_VIS_2D", 1}, {"$OV_WT_VIS_3D", 2},
    // Event parameters
    {"$EVENT_PAR_0", 0}, {"$EVENT_PAR_1", 1}, {"$EVENT_PAR_2", 2}, {"$EVENT_PAR_3", 3},
    {"$EVENT_PAR_VOLUME", 4}, {"$EVENT_PAR_PAN", 5}, {"$EVENT_PAR_TUNE", 6}, {"$EVENT_PAR_NOTE", 7},
    {"$EVENT_PAR_SOURCE", 8}, {"$EVENT_PAR_VELOCITY", 9}, {"$EVENT_PAR_ALLOW_GROUP", 10},
    {"$EVENT_PAR_MIDI_CHANNEL", 11}, {"$EVENT_PAR_MIDI_COMMAND", 12},
    {"$EVENT_PAR_MIDI_BYTE_1", 13}, {"$EVENT_PAR_MIDI_BYTE_2", 14}, {"$EVENT_PAR_POS", 21},
    {"$EVENT_PAR_TRACK_NR", 22}, {"$EVENT_PAR_NOTE_LENGTH", 24}, {"$EVENT_PAR_ID", 25},
    {"$EVENT_PAR_REL_VELOCITY", 27}, {"$EVENT_PAR_CUSTOM", 28}, {"$EVENT_PAR_MOD_VALUE_IDX", 29},
    {"$EVENT_PAR_MOD_VALUE_ID", 30}, {"$EVENT_PAR_PLAY_POS", 1026}, {"$EVENT_PAR_ZONE_ID", 1027},
    {"$OV_SYS_EVENT_PAR_1", 18}, {"$OV_SYS_EVENT_PAR_2", 19}, {"$OV_SYS_EVENT_PAR_3", 20},
    // Key colours and key types
    {"$KEY_COLOR_NONE", 0}, {"$KEY_COLOR_WHITE", 1}, {"$KEY_COLOR_WARM_YELLOW", 2},
    {"$KEY_COLOR_LIME", 3}, {"$KEY_COLOR_RED", 4}, {"$KEY_COLOR_BLUE", 5}, {"$KEY_COLOR_CYAN", 6},
    {"$KEY_COLOR_BLACK", 7}, {"$KEY_COLOR_ORANGE", 8}, {"$KEY_COLOR_LIGHT_ORANGE", 9},
    {"$KEY_COLOR_YELLOW", 10}, {"$KEY_COLOR_GREEN", 11}, {"$KEY_COLOR_MINT", 12},
    {"$KEY_COLOR_TURQUOISE", 13}, {"$KEY_COLOR_PLUM", 14}, {"$KEY_COLOR_VIOLET", 15},
    {"$KEY_COLOR_PURPLE", 16}, {"$KEY_COLOR_MAGENTA", 17}, {"$KEY_COLOR_FUCHSIA", 18},
    {"$KEY_COLOR_DEFAULT", 19}, {"$KEY_COLOR_INACTIVE", 20}, {"$OV_KEY_TYPE_NONE", 0},
    {"$OV_KEY_TYPE_DEFAULT", 1}, {"$OV_KEY_TYPE_CONTROL", 2},
    // Mouse events and drag and drop
    {"$OV_MOUSE_EVENT_TYPE_LEFT_BUTTON_DOWN", 1}, {"$OV_MOUSE_EVENT_TYPE_LEFT_BUTTON_UP", 2},
    {"$OV_MOUSE_EVENT_TYPE_DRAG", 3}, {"$OV_MOUSE_EVENT_TYPE_DROP", 4}, {"$OV_DND_ACCEPT_NONE", 0},
    {"$OV_DND_ACCEPT_ONE", 1}, {"$OV_DND_ACCEPT_MULTIPLE", 512},
    // Touch strips
    {"$TOUCHSTRIP_A", 0}, {"$TOUCHSTRIP_B", 1}, {"$OV_TS_BEHAVIOR_MODE", 0},
    {"$OV_TS_CURRENT_VALUE", 1}, {"$OV_TS_DEFAULT_VALUE", 2}, {"$OV_TS_SPRING_STRENGTH", 3},
    {"$OV_TS_FRICTION", 4}, {"$OV_TS_GRAVITY", 5}, {"$OV_TS_WALLS", 6}, {"$TS_BEHAVIOR_OFF", 0},
    {"$TS_BEHAVIOR_DEFAULT", 1}, {"$TS_BEHAVIOR_STANDARD", 2}, {"$TS_BEHAVIOR_SPRING", 3},
    {"$TS_BEHAVIOR_BALL", 4},
    // Callback kinds
    {"$OV_CB_TYPE_NOTE", 1}, {"$OV_CB_TYPE_RELEASE", 2}, {"$OV_CB_TYPE_CONTROLLER", 3},
    {"$OV_CB_TYPE_POLY_AT", 4}, {"$OV_CB_TYPE_INIT", 5}, {"$OV_CB_TYPE_UI_CONTROL", 6},
    {"$OV_CB_TYPE_UI_UPDATE", 7}, {"$OV_CB_TYPE_PGS", 8}, {"$OV_CB_TYPE_MIDI_IN", 9},
    {"$OV_CB_TYPE_RPN", 10}, {"$OV_CB_TYPE_NRPN", 11}, {"$OV_CB_TYPE_LISTENER", 12},
    {"$OV_CB_TYPE_ASYNC_COMPLETE", 13}, {"$OV_CB_TYPE_PERSISTENCE_CHANGED", 14},
    // Tempo-sync units
    {"$OV_SYNC_UNIT_ABS", 0}, {"$OV_SYNC_UNIT_WHOLE", 5}, {"$OV_SYNC_UNIT_WHOLE_TRIPLET", 6},
    {"$OV_SYNC_UNIT_HALF", 7}, {"$OV_SYNC_UNIT_HALF_TRIPLET", 8}, {"$OV_SYNC_UNIT_QUARTER", 9},
    {"$OV_SYNC_UNIT_QUARTER_TRIPLET", 10}, {"$OV_SYNC_UNIT_8TH", 12},
    {"$OV_SYNC_UNIT_8TH_TRIPLET", 13}, {"$OV_SYNC_UNIT_16TH", 15},
    {"$OV_SYNC_UNIT_16TH_TRIPLET", 16}, {"$OV_SYNC_UNIT_32ND", 17},
    {"$OV_SYNC_UNIT_32ND_TRIPLET", 18}, {"$OV_SYNC_UNIT_64TH", 19},
    {"$OV_SYNC_UNIT_64TH_TRIPLET", 20}, {"$OV_SYNC_UNIT_256TH", 21}, {"$OV_SYNC_UNIT_ZONE", 22},
    // Wavetable quality and forms
    {"$OV_WT_QUALITY_LOFI", 0}, {"$OV_WT_QUALITY_MEDIUM", 1}, {"$OV_WT_QUALITY_HIGH", 2},
    {"$OV_WT_QUALITY_BEST", 3}, {"$OV_WT_FORM_LINEAR", 0}, {"$OV_WT_FORM_SYNC1", 1},
    {"$OV_WT_FORM_SYNC2", 2}, {"$OV_WT_FORM_SYNC3", 3}, {"$OV_WT_FORM_BENDP", 4},
    {"$OV_WT_FORM_BENDM", 5}, {"$OV_WT_FORM_BENDMP", 6}, {"$OV_WT_FORM_PWM", 7},
    {"$OV_WT_FORM_ASYMP", 8}, {"$OV_WT_FORM_ASYMM", 9}, {"$OV_WT_FORM_ASYMMP", 10},
    {"$OV_WT_FORM_FLIP", 11}, {"$OV_WT_FORM_MIRROR", 12}, {"$OV_WT_FORM_QUANTIZE", 13},
    // Listener signals
    {"$OV_SIGNAL_TRANSP_START", 1}, {"$OV_SIGNAL_TRANSP_STOP", 2}, {"$OV_SIGNAL_TIMER_MS", 3},
    {"$OV_SIGNAL_TIMER_BEAT", 4},
    // Files
    {"$OV_FILE_TYPE_MIDI", 2}, {"$OV_FILE_TYPE_ARRAY", 3}, {"$OV_FILE_TYPE_AUDIO", 4},
    {"$OV_FILE_NAME", 0}, {"$OV_FILE_FULL_PATH", 1}, {"$OV_FILE_FULL_PATH_OS", 2},
    {"$OV_FILE_EXTENSION", 3},
    // Group and zone parameters
    {"$OV_GROUP_PAR_COLOR", 0}, {"$OV_GROUP_PAR_LOW_KEY", 1}, {"$OV_GROUP_PAR_HIGH_KEY", 2},
    {"$OV_GROUP_PAR_NUM_ZONES", 3}, {"$ZONE_PAR_HIGH_KEY", 1}, {"$ZONE_PAR_LOW_KEY", 2},
    {"$ZONE_PAR_HIGH_VELO", 3}, {"$ZONE_PAR_LOW_VELO", 4}, {"$ZONE_PAR_ROOT_KEY", 5},
    {"$ZONE_PAR_FADE_LOW_KEY", 6}, {"$ZONE_PAR_FADE_HIGH_KEY", 7}, {"$ZONE_PAR_FADE_LOW_VELO", 8},
    {"$ZONE_PAR_FADE_HIGH_VELO", 9}, {"$ZONE_PAR_VOLUME", 10}, {"$ZONE_PAR_PAN", 11},
    {"$ZONE_PAR_TUNE", 12}, {"$ZONE_PAR_GROUP", 13}, {"$ZONE_PAR_SAMPLE_START", 14},
    {"$ZONE_PAR_SAMPLE_END", 15}, {"$ZONE_PAR_SAMPLE_MOD_RANGE", 16},
    // Loop parameters
    {"$LOOP_PAR_MODE", 520}, {"$LOOP_PAR_START", 521}, {"$LOOP_PAR_LENGTH", 522},
    {"$LOOP_PAR_XFADE", 523}, {"$LOOP_PAR_COUNT", 524}, {"$LOOP_PAR_TUNING", 525},
    // Sample detection
    {"$OV_DETECT_SAMPLE_TYPE_INVALID", -1}, {"$OV_DETECT_SAMPLE_TYPE_INSTRUMENT", 0},
    {"$OV_DETECT_SAMPLE_TYPE_DRUM", 1}, {"$OV_DETECT_DRUM_TYPE_INVALID", -1},
    {"$OV_DETECT_DRUM_TYPE_KICK", 0}, {"$OV_DETECT_DRUM_TYPE_SNARE", 1},
    {"$OV_DETECT_DRUM_TYPE_CLOSED_HH", 2}, {"$OV_DETECT_DRUM_TYPE_OPEN_HH", 3},
    {"$OV_DETECT_DRUM_TYPE_TOM", 4}, {"$OV_DETECT_DRUM_TYPE_CYMBAL", 5},
    {"$OV_DETECT_DRUM_TYPE_CLAP", 6}, {"$OV_DETECT_DRUM_TYPE_SHAKER", 7},
    {"$OV_DETECT_DRUM_TYPE_PERC_DRUM", 8}, {"$OV_DETECT_DRUM_TYPE_PERC_OTHER", 9},
    {"$OV_DETECT_INSTRUMENT_TYPE_INVALID", -1}, {"$OV_DETECT_INSTRUMENT_TYPE_BASS", 0},
    {"$OV_DETECT_INSTRUMENT_TYPE_BOWED_STRING", 1}, {"$OV_DETECT_INSTRUMENT_TYPE_BRASS", 2},
    {"$OV_DETECT_INSTRUMENT_TYPE_FLUTE", 3}, {"$OV_DETECT_INSTRUMENT_TYPE_GUITAR", 4},
    {"$OV_DETECT_INSTRUMENT_TYPE_KEYBOARD", 5}, {"$OV_DETECT_INSTRUMENT_TYPE_MALLET", 6},
    {"$OV_DETECT_INSTRUMENT_TYPE_ORGAN", 7}, {"$OV_DETECT_INSTRUMENT_TYPE_PLUCKED_STRING", 8},
    {"$OV_DETECT_INSTRUMENT_TYPE_REED", 9}, {"$OV_DETECT_INSTRUMENT_TYPE_SYNTH", 10},
    {"$OV_DETECT_INSTRUMENT_TYPE_VOCAL", 11},
    // Effect modes
    {"$OV_VL_TMPRO_STANDARD", 0}, {"$OV_VL_TMPRO_HQ", 1}, {"$OV_REVERB2_TYPE_ROOM", 0},
    {"$OV_REVERB2_TYPE_HALL", 1}, {"$OV_ECHORA_TYPE_MODERN", 0}, {"$OV_ECHORA_TYPE_ANALOGUE", 1},
    {"$OV_ECHORA_TYPE_TAPE", 2}, {"$OV_ECHORA_TYPE_VINTAGE", 3}, {"$OV_ECHORA_TYPE_DIFFUSION", 4},
    {"$OV_ZEPHLAN_MODE_STANDARD", 0}, {"$OV_ZEPHLAN_MODE_THRU_ZERO", 1},
    {"$OV_ZEPHLAN_MODE_SCAN", 2}, {"$OV_ZEPHLAN_SCANMODE_TRIANGLE", 0},
    {"$OV_ZEPHLAN_SCANMODE_SAW_UP", 1}, {"$OV_ZEPHLAN_SCANMODE_SAW_DOWN", 2},
    {"$OV_CANTILO_MODE_SYNTH", 0}, {"$OV_CANTILO_MODE_ENSEMBLE", 1},
    {"$OV_CANTILO_MODE_DIMENSION", 2}, {"$OV_CANTILO_MODE_UNIVERSAL", 3},
    {"$OV_TORQGT_HPF_MODE_OFF", 0}, {"$OV_TORQGT_HPF_MODE_100", 1}, {"$OV_TORQGT_HPF_MODE_300", 2},
    {"$OV_TORQGT_SAT_MODE_MILD", 0}, {"$OV_TORQGT_SAT_MODE_MODERATE", 1},
    {"$OV_TORQGT_SAT_MODE_HOT", 2}, {"$OV_TORQGT_CHAR_MODE_FAT", 0},
    {"$OV_TORQGT_CHAR_MODE_WARM", 1}, {"$OV_TORQGT_CHAR_MODE_BRIGHT", 2},
    {"$OV_TORQGT_CHANNEL_LINK_MODE_STEREO", 0}, {"$OV_TORQGT_CHANNEL_LINK_MODE_DUAL_MONO", 1},
    {"$OV_TORQGT_CHANNEL_LINK_MODE_MS", 2}, {"$OV_COMP_TYPE_CLASSIC", 0},
    {"$OV_COMP_TYPE_ENHANCED", 1}, {"$OV_COMP_TYPE_PRO", 2},
    // Log kinds and host
    {"$OV_LOG_WATCHING", 0}, {"$OV_LOG_MESSAGE", 1}, {"$OV_LOG_WARNING", 2},
    {"$OV_TESSARO_IS_HEADLESS", 0},
    // Control parameters
    {"$CONTROL_PAR_NONE", 0}, {"$CONTROL_PAR_POS_X", kNext}, {"$CONTROL_PAR_POS_Y", kNext},
    {"$CONTROL_PAR_WIDTH", kNext}, {"$CONTROL_PAR_HEIGHT", kNext}, {"$CONTROL_PAR_GRID_X", kNext},
    {"$CONTROL_PAR_GRID_Y", kNext}, {"$CONTROL_PAR_GRID_HEIGHT", kNext},
    {"$CONTROL_PAR_GRID_WIDTH", kNext}, {"$CONTROL_PAR_HIDE", kNext},
    {"$CONTROL_PAR_MIN_VALUE", kNext}, {"$CONTROL_PAR_MAX_VALUE", kNext},
    {"$CONTROL_PAR_VALUE", kNext}, {"$CONTROL_PAR_DEFAULT_VALUE", kNext},
    {"$CONTROL_PAR_PICTURE", kNext}, {"$CONTROL_PAR_TEXT", kNext}, {"$CONTROL_PAR_TEXTLINE", kNext},
    {"$CONTROL_PAR_LABEL", kNext}, {"$CONTROL_PAR_UNIT", kNext},
    {"$CONTROL_PAR_MOUSE_BEHAVIOUR", kNext}, {"$CONTROL_PAR_PICTURE_STATE", kNext},
    {"$CONTROL_PAR_FONT_TYPE", kNext}, {"$CONTROL_PAR_TEXTPOS_Y", kNext},
    {"$CONTROL_PAR_TEXT_ALIGNMENT", kNext}, {"$CONTROL_PAR_SHOW_ARROWS", kNext},
    {"$CONTROL_PAR_BG_COLOR", kNext}, {"$CONTROL_PAR_BAR_COLOR", kNext},
    {"$CONTROL_PAR_ZERO_LINE_COLOR", kNext}, {"$CONTROL_PAR_HELP", kNext},
    {"$CONTROL_PAR_AUTOMATION_ID", kNext}, {"$CONTROL_PAR_AUTOMATION_NAME", kNext},
    {"$CONTROL_PAR_KEY_SHIFT", kNext}, {"$CONTROL_PAR_KEY_ALT", kNext},
    {"$CONTROL_PAR_KEY_CONTROL", kNext}, {"$CONTROL_PAR_ALLOW_AUTOMATION", kNext},
    {"$CONTROL_PAR_VALUEPOS_Y", kNext}, {"$CONTROL_PAR_BASEPATH", kNext},
    {"$CONTROL_PAR_FILE_TYPE", kNext}, {"$CONTROL_PAR_SELECTED_ITEM_IDX", kNext},
    {"$CONTROL_PAR_NUM_ITEMS", kNext}, {"$CONTROL_PAR_DND_BEHAVIOUR", kNext},
    {"$CONTROL_PAR_VERTICAL", kNext}, {"$CONTROL_PAR_RANGE_MIN", kNext},
    {"$CONTROL_PAR_RANGE_MAX", kNext}, {"$CONTROL_PAR_OFF_COLOR", kNext},
    {"$CONTROL_PAR_ON_COLOR", kNext}, {"$CONTROL_PAR_PEAK_COLOR", kNext},
    {"$CONTROL_PAR_OVERLOAD_COLOR", kNext}, {"$CONTROL_PAR_COLUMN_WIDTH", kNext},
    {"$CONTROL_PAR_MOUSE_BEHAVIOUR_X", kNext}, {"$CONTROL_PAR_MOUSE_BEHAVIOUR_Y", kNext},
    {"$CONTROL_PAR_MOUSE_MODE", kNext}, {"$CONTROL_PAR_CURSOR_PICTURE", kNext},
    {"$CONTROL_PAR_ACTIVE_INDEX", kNext}, {"$CONTROL_PAR_FILEPATH", 55},
    {"$CONTROL_PAR_Z_LAYER", kNext}, {"$CONTROL_PAR_WAVE_COLOR", kNext},
    {"$CONTROL_PAR_BG_ALPHA", kNext}, {"$CONTROL_PAR_WAVE_CURSOR_COLOR", kNext},
    {"$CONTROL_PAR_SLICEMARKERS_COLOR", kNext}, {"$CONTROL_PAR_PARALLAX_X", kNext},
    {"$CONTROL_PAR_PARALLAX_Y", kNext}, {"$CONTROL_PAR_WT_ZONE", kNext},
    {"$CONTROL_PAR_WT_VIS_MODE", kNext}, {"$CONTROL_PAR_WF_VIS_MODE", kNext},
    {"$CONTROL_PAR_WAVE_ALPHA", kNext}, {"$CONTROL_PAR_WAVE_END_COLOR", kNext},
    {"$CONTROL_PAR_WAVE_END_ALPHA", kNext}, {"$CONTROL_PAR_WAVETABLE_COLOR", kNext},
    {"$CONTROL_PAR_WAVETABLE_ALPHA", kNext}, {"$CONTROL_PAR_WAVETABLE_END_COLOR", kNext},
    {"$CONTROL_PAR_WAVETABLE_END_ALPHA", kNext}, {"$CONTROL_PAR_DISABLE_TEXT_SHIFTING", kNext},
    {"$CONTROL_PAR_DND_ACCEPT_AUDIO", kNext}, {"$CONTROL_PAR_DND_ACCEPT_MIDI", kNext},
    {"$CONTROL_PAR_DND_ACCEPT_ARRAY", kNext}, {"$CONTROL_PAR_RECEIVE_DRAG_EVENTS", kNext},
    {"$CONTROL_PAR_FONT_TYPE_ON", kNext}, {"$CONTROL_PAR_FONT_TYPE_OFF_HOVER", kNext},
    {"$CONTROL_PAR_FONT_TYPE_ON_HOVER", kNext}, {"$CONTROL_PAR_FONT_TYPE_OFF_PRESSED", kNext},
    {"$CONTROL_PAR_FONT_TYPE_ON_PRESSED", kNext}, {"$CONTROL_PAR_PARENT_PANEL", kNext},
    {"$CONTROL_PAR_MIDI_EXPORT_AREA_IDX", 104},
    // Effect types
    {"$EFFECT_TYPE_NONE", 0}, {"$EFFECT_TYPE_COMPRESSOR", 2}, {"$EFFECT_TYPE_LIMITER", kNext},
    {"$EFFECT_TYPE_INVERTER", kNext}, {"$EFFECT_TYPE_SURROUND_PANNER", kNext},
    {"$EFFECT_TYPE_SHAPER", kNext}, {"$EFFECT_TYPE_FILTER", kNext}, {"$EFFECT_TYPE_LOFI", kNext},
    {"$EFFECT_TYPE_STEREO", kNext}, {"$EFFECT_TYPE_DISTORTION", kNext},
    {"$EFFECT_TYPE_SEND_LEVELS", kNext}, {"$EFFECT_TYPE_PHASER", 14},
    {"$EFFECT_TYPE_FLANGER", kNext}, {"$EFFECT_TYPE_CHORUS", kNext}, {"$EFFECT_TYPE_REVERB", kNext},
    {"$EFFECT_TYPE_DELAY", kNext}, {"$EFFECT_TYPE_IRC", kNext}, {"$EFFECT_TYPE_GAINER", kNext},
    {"$EFFECT_TYPE_GRINDLE", kNext}, {"$EFFECT_TYPE_ROTATOR", kNext},
    {"$EFFECT_TYPE_CHIMER", kNext}, {"$EFFECT_TYPE_CABINET", kNext},
    {"$EFFECT_TYPE_OMT_FILTER", kNext}, {"$EFFECT_TYPE_TAPE_SAT", kNext},
    {"$EFFECT_TYPE_PUNCHWRIGHT", kNext}, {"$EFFECT_TYPE_FERRUM_GEQ", kNext},
    {"$EFFECT_TYPE_BUS_COMP", kNext}, {"$EFFECT_TYPE_FB_COMP", kNext},
    {"$EFFECT_TYPE_BOUNDER", kNext}, {"$EFFECT_TYPE_MAKO62", kNext},
    {"$EFFECT_TYPE_CRATEON", kNext}, {"$EFFECT_TYPE_EMBERLINE", kNext},
    {"$EFFECT_TYPE_LYNXA", kNext}, {"$EFFECT_TYPE_GNARLIX", kNext}, {"$EFFECT_TYPE_HOWLO", kNext},
    {"$EFFECT_TYPE_PLATEREVERB", kNext}, {"$EFFECT_TYPE_REVERB2", kNext},
    {"$EFFECT_TYPE_ECHORA", kNext}, {"$EFFECT_TYPE_SPIRALE", kNext},
    {"$EFFECT_TYPE_ZEPHLAN", kNext}, {"$EFFECT_TYPE_CANTILO", kNext}, {"$EFFECT_TYPE_TRANSLIM", 45},
    {"$EFFECT_TYPE_TORQGT", kNext},
    // Filter types
    {"$FILTER_TYPE_LP1POLE", 2}, {"$FILTER_TYPE_HP1POLE", kNext}, {"$FILTER_TYPE_BP2POLE", kNext},
    {"$FILTER_TYPE_LP2POLE", 6}, {"$FILTER_TYPE_HP2POLE", kNext}, {"$FILTER_TYPE_LP4POLE", kNext},
    {"$FILTER_TYPE_HP4POLE", kNext}, {"$FILTER_TYPE_BP4POLE", kNext},
    {"$FILTER_TYPE_BR4POLE", kNext}, {"$FILTER_TYPE_LP6POLE", kNext},
    {"$FILTER_TYPE_PHASER", kNext}, {"$FILTER_TYPE_VOWELA", kNext}, {"$FILTER_TYPE_VOWELB", kNext},
    {"$FILTER_TYPE_DUVANE4", kNext}, {"$FILTER_TYPE_LADDER", kNext}, {"$FILTER_TYPE_VERSATILE", 19},
    {"$FILTER_TYPE_EQ1BAND", 22}, {"$FILTER_TYPE_EQ2BAND", kNext}, {"$FILTER_TYPE_EQ3BAND", kNext},
    {"$FILTER_TYPE_LDR_LP1", 30}, {"$FILTER_TYPE_LDR_LP2", kNext}, {"$FILTER_TYPE_LDR_LP3", kNext},
    {"$FILTER_TYPE_LDR_LP4", kNext}, {"$FILTER_TYPE_LDR_HP1", kNext},
    {"$FILTER_TYPE_LDR_HP2", kNext}, {"$FILTER_TYPE_LDR_HP3", kNext},
    {"$FILTER_TYPE_LDR_HP4", kNext}, {"$FILTER_TYPE_LDR_BP2", kNext},
    {"$FILTER_TYPE_LDR_BP4", kNext}, {"$FILTER_TYPE_LDR_PEAK", kNext},
    {"$FILTER_TYPE_LDR_NOTCH", kNext}, {"$FILTER_TYPE_SV_LP1", 50}, {"$FILTER_TYPE_SV_HP1", kNext},
    {"$FILTER_TYPE_SV_LP2", kNext}, {"$FILTER_TYPE_SV_BP2", kNext}, {"$FILTER_TYPE_SV_HP2", kNext},
    {"$FILTER_TYPE_SV_LP4", kNext}, {"$FILTER_TYPE_SV_BP4", kNext}, {"$FILTER_TYPE_SV_HP4", kNext},
    {"$FILTER_TYPE_SV_NOTCH4", kNext}, {"$FILTER_TYPE_SV_PAR_LPHP", 63},
    {"$FILTER_TYPE_SV_PAR_BPBP", kNext}, {"$FILTER_TYPE_SV_SER_LPHP", kNext},
    {"$FILTER_TYPE_DAFT_LP", 70}, {"$FILTER_TYPE_DAFT_HP", kNext}, {"$FILTER_TYPE_FORMANT_1", 90},
    {"$FILTER_TYPE_FORMANT_2", kNext}, {"$FILTER_TYPE_AR_LP2", 100}, {"$FILTER_TYPE_AR_BP2", kNext},
    {"$FILTER_TYPE_AR_HP2", kNext}, {"$FILTER_TYPE_AR_LP4", kNext}, {"$FILTER_TYPE_AR_BP4", kNext},
    {"$FILTER_TYPE_AR_HP4", kNext}, {"$FILTER_TYPE_AR_LP24", kNext},
    {"$FILTER_TYPE_AR_BP24", kNext}, {"$FILTER_TYPE_AR_HP24", kNext},
    {"$FILTER_TYPE_SIMPLE_LPHP", 120},
};

// The first number is what a script passes, the second is the engine's id for it. From the top,
// $ENGINE_PAR_SMOOTH is 2 with id 2, $ENGINE_PAR_FORMANT continues to 3 with id 3,
// $ENGINE_PAR_SPEED continues to 4 but jumps to id 9, and $ENGINE_PAR_GRAIN_LENGTH is 5 with id
// 10. The first row must give both numbers itself: BuildIntegerConstants arrives here with the
// last plain constant as the previous value, while the other walks start from 0, so a kNext there
// would resolve differently in each.
constexpr EngineParameterRow kEngineParameterRows[] = {
    {"$ENGINE_PAR_SMOOTH", 2, 2}, {"$ENGINE_PAR_FORMANT", kNext, kNext},
    {"$ENGINE_PAR_SPEED", kNext, 9}, {"$ENGINE_PAR_GRAIN_LENGTH", kNext, kNext},
    {"$ENGINE_PAR_SLICE_ATTACK", kNext, kNext}, {"$ENGINE_PAR_SLICE_RELEASE", kNext, kNext},
    {"$ENGINE_PAR_TRANSIENT_SIZE", kNext, kNext}, {"$ENGINE_PAR_INSERT_EFFECT_OUTPUT_GAIN", 12, 21},
    {"$ENGINE_PAR_CUTOFF", 15, 25}, {"$ENGINE_PAR_RESONANCE", kNext, kNext},
    {"$ENGINE_PAR_FILTER_SHIFTB", 18, 29}, {"$ENGINE_PAR_FILTER_SHIFTC", kNext, kNext},
    {"$ENGINE_PAR_FILTER_RESB", kNext, kNext}, {"$ENGINE_PAR_FILTER_RESC", kNext, kNext},
    {"$ENGINE_PAR_FILTER_TYPEA", kNext, kNext}, {"$ENGINE_PAR_FILTER_TYPEB", kNext, kNext},
    {"$ENGINE_PAR_FILTER_TYPEC", kNext, kNext}, {"$ENGINE_PAR_FILTER_BYPA", kNext, kNext},
    {"$ENGINE_PAR_FILTER_BYPB", kNext, kNext}, {"$ENGINE_PAR_FILTER_BYPC", kNext, kNext},
    {"$ENGINE_PAR_FILTER_GAIN", kNext, kNext}, {"$ENGINE_PAR_FREQ1", 31, 50},
    {"$ENGINE_PAR_BW1", kNext, kNext}, {"$ENGINE_PAR_GAIN1", kNext, kNext},
    {"$ENGINE_PAR_FREQ2", kNext, kNext}, {"$ENGINE_PAR_BW2", kNext, kNext},
    {"$ENGINE_PAR_GAIN2", kNext, kNext}, {"$ENGINE_PAR_FREQ3", kNext, kNext},
    {"$ENGINE_PAR_BW3", kNext, kNext}, {"$ENGINE_PAR_GAIN3", kNext, kNext},
    {"$ENGINE_PAR_DRIVE", 43, 70}, {"$ENGINE_PAR_DAMPING", kNext, kNext},
    {"$ENGINE_PAR_BITS", 47, 158}, {"$ENGINE_PAR_FREQUENCY", kNext, kNext},
    {"$ENGINE_PAR_NOISELEVEL", kNext, kNext}, {"$ENGINE_PAR_NOISECOLOR", kNext, kNext},
    {"$ENGINE_PAR_STEREO", 53, 164}, {"$ENGINE_PAR_STEREO_PAN", kNext, kNext},
    {"$ENGINE_PAR_SHAPE", 57, 168}, {"$ENGINE_PAR_COMP_ATTACK", 60, 171},
    {"$ENGINE_PAR_COMP_DECAY", kNext, kNext}, {"$ENGINE_PAR_THRESHOLD", kNext, kNext},
    {"$ENGINE_PAR_RATIO", kNext, kNext}, {"$ENGINE_PAR_LIM_IN_GAIN", 66, 216},
    {"$ENGINE_PAR_LIM_RELEASE", kNext, kNext}, {"$ENGINE_PAR_SP_OFFSET_DISTANCE", 70, 220},
    {"$ENGINE_PAR_SP_OFFSET_AZIMUTH", kNext, kNext}, {"$ENGINE_PAR_SP_OFFSET_X", kNext, kNext},
    {"$ENGINE_PAR_SP_OFFSET_Y", kNext, kNext}, {"$ENGINE_PAR_SP_LFE_VOLUME", kNext, kNext},
    {"$ENGINE_PAR_SP_SIZE", kNext, kNext}, {"$ENGINE_PAR_SP_DIVERGENCE", kNext, kNext},
    {"$ENGINE_PAR_SENDLEVEL_0", 79, 296}, {"$ENGINE_PAR_SENDLEVEL_1", kNext, kNext},
    {"$ENGINE_PAR_SENDLEVEL_2", kNext, kNext}, {"$ENGINE_PAR_SENDLEVEL_3", kNext, kNext},
    {"$ENGINE_PAR_SENDLEVEL_4", kNext, kNext}, {"$ENGINE_PAR_SENDLEVEL_5", kNext, kNext},
    {"$ENGINE_PAR_SENDLEVEL_6", kNext, kNext}, {"$ENGINE_PAR_SENDLEVEL_7", kNext, kNext},
    {"$ENGINE_PAR_SEND_EFFECT_OUTPUT_GAIN", 91, 327},
    {"$ENGINE_PAR_SEND_EFFECT_DRY_LEVEL", kNext, 329}, {"$ENGINE_PAR_CH_DEPTH", 95, 333},
    {"$ENGINE_PAR_CH_SPEED", kNext, kNext}, {"$ENGINE_PAR_CH_PHASE", kNext, kNext},
    {"$ENGINE_PAR_FL_DEPTH", 100, 338}, {"$ENGINE_PAR_FL_SPEED", kNext, kNext},
    {"$ENGINE_PAR_FL_PHASE", kNext, kNext}, {"$ENGINE_PAR_FL_FEEDBACK", kNext, kNext},
    {"$ENGINE_PAR_FL_COLOR", kNext, kNext}, {"$ENGINE_PAR_PH_DEPTH", 107, 345},
    {"$ENGINE_PAR_PH_SPEED", kNext, kNext}, {"$ENGINE_PAR_PH_PHASE", kNext, kNext},
    {"$ENGINE_PAR_PH_FEEDBACK", kNext, kNext}, {"$ENGINE_PAR_GN_GAIN", 113, 351},
    {"$ENGINE_PAR_RV_PREDELAY", 116, 355}, {"$ENGINE_PAR_RV_SIZE", kNext, kNext},
    {"$ENGINE_PAR_RV_COLOUR", kNext, kNext}, {"$ENGINE_PAR_RV_STEREO", kNext, kNext},
    {"$ENGINE_PAR_RV_DAMPING", kNext, kNext}, {"$ENGINE_PAR_DL_TIME", 123, 396},
    {"$ENGINE_PAR_DL_DAMPING", kNext, kNext}, {"$ENGINE_PAR_DL_PAN", kNext, kNext},
    {"$ENGINE_PAR_DL_FEEDBACK", kNext, kNext}, {"$ENGINE_PAR_IRC_PREDELAY", 129, 402},
    {"$ENGINE_PAR_IRC_LENGTH_RATIO_ER", kNext, kNext},
    {"$ENGINE_PAR_IRC_FREQ_LOWPASS_ER", kNext, kNext},
    {"$ENGINE_PAR_IRC_FREQ_HIGHPASS_ER", kNext, kNext},
    {"$ENGINE_PAR_IRC_LENGTH_RATIO_LR", kNext, kNext},
    {"$ENGINE_PAR_IRC_FREQ_LOWPASS_LR", kNext, kNext},
    {"$ENGINE_PAR_IRC_FREQ_HIGHPASS_LR", kNext, kNext}, {"$ENGINE_PAR_VOLUME", 138, 411},
    {"$ENGINE_PAR_PAN", kNext, kNext}, {"$ENGINE_PAR_TUNE", kNext, kNext},
    {"$ENGINE_PAR_AUX_LEVEL_0", 144, 425}, {"$ENGINE_PAR_AUX_LEVEL_1", kNext, kNext},
    {"$ENGINE_PAR_AUX_LEVEL_2", kNext, kNext}, {"$ENGINE_PAR_AUX_LEVEL_3", kNext, kNext},
    {"$ENGINE_PAR_ATK_CURVE", 151, 433}, {"$ENGINE_PAR_ATTACK", kNext, kNext},
    {"$ENGINE_PAR_HOLD", kNext, kNext}, {"$ENGINE_PAR_DECAY", kNext, kNext},
    {"$ENGINE_PAR_SUSTAIN", kNext, kNext}, {"$ENGINE_PAR_RELEASE", kNext, kNext},
    {"$ENGINE_PAR_DECAY1", 159, 441}, {"$ENGINE_PAR_BREAK", kNext, kNext},
    {"$ENGINE_PAR_DECAY2", kNext, kNext}, {"$ENGINE_PAR_GLIDE_COEF", 164, 446},
    {"$ENGINE_PAR_LFO_DELAY", 167, 449}, {"$ENGINE_PAR_LFO_SINE", kNext, 451},
    {"$ENGINE_PAR_LFO_RECT", kNext, kNext}, {"$ENGINE_PAR_LFO_TRI", kNext, kNext},
    {"$ENGINE_PAR_LFO_SAW", kNext, kNext}, {"$ENGINE_PAR_LFO_RAND", kNext, kNext},
    {"$ENGINE_PAR_ENVF_ATTACK", 175, 458}, {"$ENGINE_PAR_ENVF_RELEASE", kNext, kNext},
    {"$ENGINE_PAR_ENVF_GAIN_BOOST", kNext, kNext}, {"$ENGINE_PAR_ENVF_ADAPTION", kNext, kNext},
    {"$ENGINE_PAR_INTMOD_INTENSITY", 181, 472}, {"$ENGINE_PAR_INTMOD_FREQUENCY", kNext, 464},
    {"$ENGINE_PAR_INTMOD_PULSEWIDTH", kNext, kNext}, {"$ENGINE_PAR_INTMOD_RETRIGGER", kNext, 670},
    {"$ENGINE_PAR_EXTMOD_INTENSITY", 187, 473}, {"$ENGINE_PAR_MIDI_CHANNEL", 197, 485},
    {"$ENGINE_PAR_RELEASE_TRIGGER", 204, 492}, {"$ENGINE_PAR_START_CRITERIA_MODE", 233, 544},
    {"$ENGINE_PAR_START_CRITERIA_KEY_MIN", kNext, kNext},
    {"$ENGINE_PAR_START_CRITERIA_KEY_MAX", kNext, kNext},
    {"$ENGINE_PAR_START_CRITERIA_CONTROLLER", kNext, kNext},
    {"$ENGINE_PAR_START_CRITERIA_CC_MIN", kNext, kNext},
    {"$ENGINE_PAR_START_CRITERIA_CC_MAX", kNext, kNext},
    {"$ENGINE_PAR_START_CRITERIA_CYCLE_CLASS", kNext, kNext},
    {"$ENGINE_PAR_START_CRITERIA_ZONE_IDX", kNext, kNext},
    {"$ENGINE_PAR_START_CRITERIA_SLICE_IDX", kNext, kNext},
    {"$ENGINE_PAR_START_CRITERIA_SEQ_ONLY", kNext, kNext},
    {"$ENGINE_PAR_START_CRITERIA_NEXT_CRIT", kNext, kNext}, {"$ENGINE_PAR_EFFECT_TYPE", 246, 557},
    {"$ENGINE_PAR_EFFECT_SUBTYPE", kNext, kNext}, {"$ENGINE_PAR_EFFECT_BYPASS", kNext, kNext},
    {"$ENGINE_PAR_SEND_EFFECT_TYPE", 275, 635}, {"$ENGINE_PAR_SEND_EFFECT_BYPASS", kNext, kNext},
    {"$ENGINE_PAR_INTMOD_BYPASS", kNext, 668}, {"$ENGINE_PAR_INTMOD_TYPE", 293, 666},
    {"$ENGINE_PAR_INTMOD_SUBTYPE", kNext, kNext}, {"$ENGINE_PAR_GD_TONE", kNext, 74},
    {"$ENGINE_PAR_GD_DRIVE", kNext, kNext}, {"$ENGINE_PAR_GD_BASS", kNext, kNext},
    {"$ENGINE_PAR_GD_BRIGHT", kNext, kNext}, {"$ENGINE_PAR_GD_MIX", kNext, kNext},
    {"$ENGINE_PAR_RT_SPEED", kNext, 81}, {"$ENGINE_PAR_RT_BALANCE", kNext, kNext},
    {"$ENGINE_PAR_RT_ACCEL_HI", kNext, kNext}, {"$ENGINE_PAR_RT_ACCEL_LO", kNext, kNext},
    {"$ENGINE_PAR_RT_DISTANCE", kNext, kNext}, {"$ENGINE_PAR_RT_MIX", kNext, kNext},
    {"$ENGINE_PAR_CM_VOLUME", kNext, 89}, {"$ENGINE_PAR_CM_TREBLE", kNext, kNext},
    {"$ENGINE_PAR_CM_MID", kNext, kNext}, {"$ENGINE_PAR_CM_BASS", kNext, kNext},
    {"$ENGINE_PAR_CB_SIZE", kNext, 152}, {"$ENGINE_PAR_CB_AIR", kNext, kNext},
    {"$ENGINE_PAR_CB_TREBLE", kNext, kNext}, {"$ENGINE_PAR_CB_BASS", kNext, kNext},
    {"$ENGINE_PAR_CABINET_TYPE", kNext, 593}, {"$ENGINE_PAR_MOD_TARGET_INTENSITY", 316, 469},
    {"$ENGINE_PAR_SENDLEVEL_SMOOTHED_0", kNext, 287},
    {"$ENGINE_PAR_SENDLEVEL_SMOOTHED_1", kNext, kNext},
    {"$ENGINE_PAR_SENDLEVEL_SMOOTHED_2", kNext, kNext},
    {"$ENGINE_PAR_SENDLEVEL_SMOOTHED_3", kNext, kNext},
    {"$ENGINE_PAR_SENDLEVEL_SMOOTHED_4", kNext, kNext},
    {"$ENGINE_PAR_SENDLEVEL_SMOOTHED_5", kNext, kNext},
    {"$ENGINE_PAR_SENDLEVEL_SMOOTHED_6", kNext, kNext},
    {"$ENGINE_PAR_SENDLEVEL_SMOOTHED_7", kNext, kNext}, {"$ENGINE_PAR_EXP_FILTER_MORPH", kNext, 66},
    {"$ENGINE_PAR_EXP_FILTER_AMOUNT", kNext, kNext}, {"$ENGINE_PAR_OUTPUT_CHANNEL", kNext, 484},
    {"$ENGINE_PAR_TP_GAIN", kNext, 177}, {"$ENGINE_PAR_TP_WARMTH", kNext, kNext},
    {"$ENGINE_PAR_TP_HF_ROLLOFF", kNext, kNext}, {"$ENGINE_PAR_PW_INPUT", kNext, 184},
    {"$ENGINE_PAR_PW_ATTACK", kNext, 182}, {"$ENGINE_PAR_PW_SUSTAIN", kNext, kNext},
    {"$ENGINE_PAR_FEQ_LF_GAIN", 335, 196}, {"$ENGINE_PAR_FEQ_LF_FREQ", kNext, kNext},
    {"$ENGINE_PAR_FEQ_LF_BELL", kNext, 569}, {"$ENGINE_PAR_FEQ_LMF_GAIN", kNext, 198},
    {"$ENGINE_PAR_FEQ_LMF_FREQ", kNext, kNext}, {"$ENGINE_PAR_FEQ_LMF_Q", kNext, kNext},
    {"$ENGINE_PAR_FEQ_HMF_GAIN", kNext, kNext}, {"$ENGINE_PAR_FEQ_HMF_FREQ", kNext, kNext},
    {"$ENGINE_PAR_FEQ_HMF_Q", kNext, kNext}, {"$ENGINE_PAR_FEQ_HF_GAIN", kNext, kNext},
    {"$ENGINE_PAR_FEQ_HF_FREQ", kNext, kNext}, {"$ENGINE_PAR_FEQ_HF_BELL", kNext, 570},
    {"$ENGINE_PAR_FRCOMP_THRESHOLD", kNext, 208}, {"$ENGINE_PAR_FRCOMP_MAKEUP", kNext, kNext},
    {"$ENGINE_PAR_FRCOMP_ATTACK", kNext, kNext}, {"$ENGINE_PAR_FRCOMP_RELEASE", kNext, kNext},
    {"$ENGINE_PAR_FRCOMP_RATIO", kNext, kNext}, {"$ENGINE_PAR_FRCOMP_MIX", kNext, kNext},
    {"$ENGINE_PAR_FRCOMP_LINK", kNext, 571}, {"$ENGINE_PAR_GAIN", kNext, 27},
    {"$ENGINE_PAR_BANDWIDTH", kNext, 42}, {"$ENGINE_PAR_FORMANT_TALK", kNext, 45},
    {"$ENGINE_PAR_FORMANT_SHARP", kNext, kNext}, {"$ENGINE_PAR_FORMANT_SIZE", kNext, kNext},
    {"$ENGINE_PAR_ENVELOPE_ORDER", kNext, 14}, {"$ENGINE_PAR_FORMANT_SHIFT", kNext, kNext},
    {"$ENGINE_PAR_GROUP_DYNAMICS", kNext, 415}, {"$ENGINE_PAR_FCOMP_INPUT", kNext, 187},
    {"$ENGINE_PAR_FCOMP_MAKEUP", kNext, kNext}, {"$ENGINE_PAR_FCOMP_ATTACK", kNext, kNext},
    {"$ENGINE_PAR_FCOMP_RELEASE", kNext, kNext}, {"$ENGINE_PAR_FCOMP_RATIO", kNext, kNext},
    {"$ENGINE_PAR_FCOMP_MIX", kNext, kNext}, {"$ENGINE_PAR_BND_PREAMP", kNext, 95},
    {"$ENGINE_PAR_BND_MASTER", kNext, kNext}, {"$ENGINE_PAR_BND_PRESENCE", kNext, kNext},
    {"$ENGINE_PAR_BND_BASS", kNext, 100}, {"$ENGINE_PAR_BND_MID", kNext, 99},
    {"$ENGINE_PAR_BND_TREBLE", kNext, 98}, {"$ENGINE_PAR_BND_MONO", kNext, 580},
    {"$ENGINE_PAR_BND_HIGAIN", kNext, 579}, {"$ENGINE_PAR_LP_CUTOFF", kNext, 61},
    {"$ENGINE_PAR_HP_CUTOFF", kNext, kNext}, {"$ENGINE_PAR_SPEED_UNIT", kNext, 532},
    {"$ENGINE_PAR_DL_TIME_UNIT", kNext, 641}, {"$ENGINE_PAR_PH_SPEED_UNIT", kNext, 640},
    {"$ENGINE_PAR_FL_SPEED_UNIT", kNext, 639}, {"$ENGINE_PAR_CH_SPEED_UNIT", kNext, 638},
    {"$ENGINE_PAR_ATTACK_UNIT", kNext, 674}, {"$ENGINE_PAR_HOLD_UNIT", kNext, 676},
    {"$ENGINE_PAR_DECAY_UNIT", kNext, 675}, {"$ENGINE_PAR_RELEASE_UNIT", kNext, 677},
    {"$ENGINE_PAR_DECAY1_UNIT", kNext, kNext}, {"$ENGINE_PAR_DECAY2_UNIT", kNext, kNext},
    {"$ENGINE_PAR_INTMOD_FREQUENCY_UNIT", kNext, 669}, {"$ENGINE_PAR_LFO_DELAY_UNIT", kNext, 672},
    {"$ENGINE_PAR_GLIDE_COEF_UNIT", kNext, 688}, {"$ENGINE_PAR_M6_PREGAINRHYTHM", kNext, 103},
    {"$ENGINE_PAR_M6_PREGAINLEAD", kNext, kNext}, {"$ENGINE_PAR_M6_BASS", kNext, kNext},
    {"$ENGINE_PAR_M6_MID", kNext, kNext}, {"$ENGINE_PAR_M6_TREBLE", kNext, kNext},
    {"$ENGINE_PAR_M6_POSTGAIN", kNext, kNext}, {"$ENGINE_PAR_M6_RESONANCE", kNext, kNext},
    {"$ENGINE_PAR_M6_PRESENCE", kNext, kNext}, {"$ENGINE_PAR_M6_LEADCHANNEL", kNext, 581},
    {"$ENGINE_PAR_M6_HIGAIN", kNext, kNext}, {"$ENGINE_PAR_M6_BRIGHT", kNext, kNext},
    {"$ENGINE_PAR_M6_CRUNCH", kNext, kNext}, {"$ENGINE_PAR_M6_MONO", kNext, kNext},
    {"$ENGINE_PAR_CN_NORMALVOLUME", kNext, 113}, {"$ENGINE_PAR_CN_BRILLIANTVOLUME", kNext, kNext},
    {"$ENGINE_PAR_CN_BASS", kNext, kNext}, {"$ENGINE_PAR_CN_TREBLE", kNext, kNext},
    {"$ENGINE_PAR_CN_TONECUT", kNext, kNext}, {"$ENGINE_PAR_CN_TREMOLOSPEED", kNext, kNext},
    {"$ENGINE_PAR_CN_TREMOLODEPTH", kNext, kNext}, {"$ENGINE_PAR_CN_MONO", kNext, 587},
    {"$ENGINE_PAR_EL_PRENORMAL", kNext, 122}, {"$ENGINE_PAR_EL_PREOVERDRIVE", kNext, kNext},
    {"$ENGINE_PAR_EL_MASTER", kNext, kNext}, {"$ENGINE_PAR_EL_PRESENCE", kNext, kNext},
    {"$ENGINE_PAR_EL_DEPTH", kNext, kNext}, {"$ENGINE_PAR_EL_BASS", kNext, 129},
    {"$ENGINE_PAR_EL_MID", kNext, 128}, {"$ENGINE_PAR_EL_TREBLE", kNext, 127},
    {"$ENGINE_PAR_EL_MONO", kNext, 589}, {"$ENGINE_PAR_EL_OVERDRIVE", kNext, 588},
    {"$ENGINE_PAR_CM_BRIGHT", kNext, 577}, {"$ENGINE_PAR_CM_MONO", kNext, kNext},
    {"$ENGINE_PAR_TP_QUALITY", kNext, 564}, {"$ENGINE_PAR_SHAPE_TYPE", kNext, 576},
    {"$ENGINE_PAR_FCOMP_HQ_MODE", kNext, 566}, {"$ENGINE_PAR_FCOMP_LINK", kNext, kNext},
    {"$ENGINE_PAR_DISTORTION_TYPE", kNext, 561}, {"$ENGINE_PAR_FILTER_LADDER_HQ", kNext, 560},
    {"$ENGINE_PAR_PW_SMOOTH", kNext, 565}, {"$ENGINE_PAR_LX_VOLUME", kNext, 132},
    {"$ENGINE_PAR_LX_DISTORTION", kNext, kNext}, {"$ENGINE_PAR_LX_FILTER", kNext, kNext},
    {"$ENGINE_PAR_LX_BASS", kNext, kNext}, {"$ENGINE_PAR_LX_BALLS", kNext, kNext},
    {"$ENGINE_PAR_LX_TREBLE", kNext, kNext}, {"$ENGINE_PAR_LX_TONE", kNext, kNext},
    {"$ENGINE_PAR_LX_MONO", kNext, 590}, {"$ENGINE_PAR_GX_VOLUME", kNext, 141},
    {"$ENGINE_PAR_GX_TONE", kNext, kNext}, {"$ENGINE_PAR_GX_DRIVE", kNext, kNext},
    {"$ENGINE_PAR_GX_BASS", kNext, kNext}, {"$ENGINE_PAR_GX_MID", kNext, kNext},
    {"$ENGINE_PAR_GX_TREBLE", kNext, kNext}, {"$ENGINE_PAR_GX_MONO", kNext, 591},
    {"$ENGINE_PAR_PR_DECAY", kNext, 389}, {"$ENGINE_PAR_PR_LOWSHELF", kNext, kNext},
    {"$ENGINE_PAR_PR_HIDAMP", kNext, kNext}, {"$ENGINE_PAR_PR_PREDELAY", kNext, kNext},
    {"$ENGINE_PAR_PR_STEREO", kNext, kNext}, {"$ENGINE_PAR_WT_POSITION", kNext, 5},
    {"$ENGINE_PAR_WT_FORM", kNext, 4}, {"$ENGINE_PAR_WT_PHASE", kNext, 7},
    {"$ENGINE_PAR_WT_PHASE_RAND", kNext, kNext}, {"$ENGINE_PAR_WT_QUALITY", kNext, 540},
    {"$ENGINE_PAR_WT_FORM_MODE", kNext, 539}, {"$ENGINE_PAR_HW_PEDAL", kNext, 149},
    {"$ENGINE_PAR_HW_MONO", kNext, 592}, {"$ENGINE_PAR_RV2_TIME", kNext, 362},
    {"$ENGINE_PAR_RV2_SIZE", kNext, kNext}, {"$ENGINE_PAR_RV2_DAMPING", kNext, kNext},
    {"$ENGINE_PAR_RV2_MOD", kNext, kNext}, {"$ENGINE_PAR_RV2_DIFF", kNext, kNext},
    {"$ENGINE_PAR_RV2_PREDELAY", kNext, kNext}, {"$ENGINE_PAR_RV2_HIGHCUT", kNext, kNext},
    {"$ENGINE_PAR_RV2_LOWSHELF", kNext, kNext}, {"$ENGINE_PAR_RV2_STEREO", kNext, kNext},
    {"$ENGINE_PAR_RV2_TYPE", kNext, 642}, {"$ENGINE_PAR_EDL_TIME", kNext, 373},
    {"$ENGINE_PAR_EDL_TIME_UNIT", kNext, 648}, {"$ENGINE_PAR_EDL_FEEDBACK", kNext, 374},
    {"$ENGINE_PAR_EDL_LOWCUT", kNext, kNext}, {"$ENGINE_PAR_EDL_HIGHCUT", kNext, kNext},
    {"$ENGINE_PAR_EDL_SATURATION", kNext, kNext}, {"$ENGINE_PAR_EDL_TAPEAGE", kNext, kNext},
    {"$ENGINE_PAR_EDL_FLUTTER", kNext, kNext}, {"$ENGINE_PAR_EDL_QUALITY", kNext, kNext},
    {"$ENGINE_PAR_EDL_DEPTH", kNext, kNext}, {"$ENGINE_PAR_EDL_RATE", kNext, kNext},
    {"$ENGINE_PAR_EDL_TYPE", kNext, 643}, {"$ENGINE_PAR_EDL_STEREO", kNext, kNext},
    {"$ENGINE_PAR_EDL_NOISE", kNext, kNext}, {"$ENGINE_PAR_EDL_PINGPONG", kNext, kNext},
    {"$ENGINE_PAR_EDL_BBDTYPE", kNext, 383}, {"$ENGINE_PAR_EDL_AMOUNT", kNext, kNext},
    {"$ENGINE_PAR_EDL_SIZE", kNext, kNext}, {"$ENGINE_PAR_EDL_MODULATION", kNext, kNext},
    {"$ENGINE_PAR_EDL_DENSE", kNext, 647}, {"$ENGINE_PAR_WT_INHARMONIC_MODE", kNext, 541},
    {"$ENGINE_PAR_WT_INHARMONIC", kNext, 6}, {"$ENGINE_PAR_SPIRALE_RATE", kNext, 234},
    {"$ENGINE_PAR_SPIRALE_CENTER", kNext, kNext}, {"$ENGINE_PAR_SPIRALE_SPREAD", kNext, kNext},
    {"$ENGINE_PAR_SPIRALE_FEEDBACK", kNext, kNext}, {"$ENGINE_PAR_SPIRALE_MIX", kNext, kNext},
    {"$ENGINE_PAR_SPIRALE_NOTCHES", kNext, kNext}, {"$ENGINE_PAR_SPIRALE_AMOUNT", kNext, kNext},
    {"$ENGINE_PAR_SPIRALE_STEREO", kNext, kNext}, {"$ENGINE_PAR_SPIRALE_MOD_MIX", kNext, kNext},
    {"$ENGINE_PAR_SPIRALE_ULTRA", kNext, 616}, {"$ENGINE_PAR_SPIRALE_INVERT_PHASE", kNext, kNext},
    {"$ENGINE_PAR_SPIRALE_INVERT_MOD_MIX", kNext, kNext},
    {"$ENGINE_PAR_SPIRALE_RATE_UNIT", kNext, 615}, {"$ENGINE_PAR_ZEPHLAN_AMOUNT", 530, 245},
    {"$ENGINE_PAR_ZEPHLAN_PITCH", kNext, kNext}, {"$ENGINE_PAR_ZEPHLAN_RATE", kNext, kNext},
    {"$ENGINE_PAR_ZEPHLAN_WIDTH", kNext, kNext}, {"$ENGINE_PAR_ZEPHLAN_MIX", kNext, kNext},
    {"$ENGINE_PAR_ZEPHLAN_VOICES", kNext, kNext}, {"$ENGINE_PAR_ZEPHLAN_FEEDBACK", kNext, kNext},
    {"$ENGINE_PAR_ZEPHLAN_DAMPING", kNext, kNext}, {"$ENGINE_PAR_ZEPHLAN_DETUNE", kNext, kNext},
    {"$ENGINE_PAR_ZEPHLAN_OFFSET", kNext, kNext}, {"$ENGINE_PAR_ZEPHLAN_INVERT_PHASE", kNext, 620},
    {"$ENGINE_PAR_ZEPHLAN_MODE", kNext, kNext}, {"$ENGINE_PAR_ZEPHLAN_SCANMODE", kNext, kNext},
    {"$ENGINE_PAR_ZEPHLAN_CHORD", kNext, kNext}, {"$ENGINE_PAR_ZEPHLAN_RATE_UNIT", kNext, 619},
    {"$ENGINE_PAR_CANTILO_AMOUNT", kNext, 257}, {"$ENGINE_PAR_CANTILO_RATE", kNext, kNext},
    {"$ENGINE_PAR_CANTILO_DELAY", kNext, kNext}, {"$ENGINE_PAR_CANTILO_VOICES", kNext, kNext},
    {"$ENGINE_PAR_CANTILO_WIDTH", kNext, kNext}, {"$ENGINE_PAR_CANTILO_FEEDBACK", kNext, kNext},
    {"$ENGINE_PAR_CANTILO_MIX", kNext, kNext}, {"$ENGINE_PAR_CANTILO_INVERT_PHASE", kNext, 624},
    {"$ENGINE_PAR_CANTILO_SCATTER", kNext, kNext}, {"$ENGINE_PAR_CANTILO_MODE", kNext, kNext},
    {"$ENGINE_PAR_TRANSLIM_THRESHOLD", kNext, 229}, {"$ENGINE_PAR_TRANSLIM_RELEASE", kNext, kNext},
    {"$ENGINE_PAR_TRANSLIM_CEILING", kNext, kNext}, {"$ENGINE_PAR_TORQGT_TRIM", kNext, 266},
    {"$ENGINE_PAR_TORQGT_SATURATION", kNext, kNext}, {"$ENGINE_PAR_TORQGT_COMPRESS", 600, kNext},
    {"$ENGINE_PAR_TORQGT_CHARACTER", kNext, kNext}, {"$ENGINE_PAR_TORQGT_MIX", kNext, kNext},
    {"$ENGINE_PAR_TORQGT_ATTACK", kNext, kNext}, {"$ENGINE_PAR_TORQGT_RELEASE", kNext, kNext},
    {"$ENGINE_PAR_TORQGT_HPF_MODE", kNext, 628}, {"$ENGINE_PAR_TORQGT_SAT_MODE", kNext, kNext},
    {"$ENGINE_PAR_TORQGT_CHAR_MODE", kNext, kNext},
    {"$ENGINE_PAR_TORQGT_CHANNEL_LINK_MODE", kNext, kNext}, {"$ENGINE_PAR_LR_SWAP", kNext, 502},
    {"$ENGINE_PAR_PHASE_INVERT", kNext, 501}, {"$ENGINE_PAR_COMP_LINK", kNext, 562},
    {"$ENGINE_PAR_COMP_TYPE", kNext, kNext}, {"$ENGINE_PAR_STEREO_PSEUDO", kNext, 575},
    {"$ENGINE_PAR_IRC_REVERSE", kNext, 649}, {"$ENGINE_PAR_IRC_ER_LR_BOUNDARY", kNext, kNext},
    {"$ENGINE_PAR_POST_FX_SLOT", kNext, 499}, {"$ENGINE_PAR_ENV_AHD", kNext, 681},
    {"$ENGINE_PAR_ENV_DBD_EASY", kNext, 680}, {"$ENGINE_PAR_LFO_NORMALIZE", kNext, 673},
};

// This counts names, not distinct values: constants that share a value, such as $ALL_EVENTS and
// $ALL_GROUPS, count once each.
constexpr size_t kIntegerNameCount = std::size(kConstantRows) + std::size(kEngineParameterRows);
// The value array has the size the header gives, the name array the size of the rows. If the rows
// outgrow the header's count, the build stops here with a clear place to look, since
// BuildIntegerConstants would write past its end. Fewer rows are allowed; the spare values at the
// end stay 0 and no name refers to them.
static_assert(kIntegerNameCount <= size_t(kScriptIntegerConstantCount));

// This is the one rule for resolving a row, shared by the value array, the id table and the range
// check, so that they agree on each number.
constexpr int32_t Continue(int32_t own, int32_t previous)
{
    // Only kNext itself means "continue". Other negative numbers are ordinary values, which -1 for
    // $ALL_EVENTS and -2 for $OV_LEVEL_METER_MAIN need. With a previous value of 14, kNext gives
    // 15, and an own number of 45 stays 45 whatever came before.
    return own == kNext ? previous + 1 : own;
}

// Guards the write in BuildEngineParIdTable, which uses each resolved value as an index. It must
// therefore resolve the values exactly as that builder does, with the same start and the same
// order. Only the range is checked: two rows with the same value would pass, and the id of the
// later one would stay in the table.
constexpr bool EngineParameterValuesFitTheTable()
{
    // The start value is not used as long as the first row gives its own number. It matches the
    // start in BuildEngineParIdTable, so that both walks see the same values.
    int32_t value = 0;
    for (const EngineParameterRow& row : kEngineParameterRows) {
        // The running value must be updated for explicit rows too, because the next kNext row
        // counts on from it.
        value = Continue(row.value, value);
        // A negative value would turn into a huge index once cast to size_t, so the lower bound
        // matters as much as the upper one. The last run goes from 600 for
        // $ENGINE_PAR_TORQGT_COMPRESS to 619 for $ENGINE_PAR_LFO_NORMALIZE, so the table needs at
        // least 620 entries.
        if (value < 0 || value >= kEngineParIdTableSize)
            return false;
    }
    return true;
}
// A row that is out of range stops the build here. Passing also shows that the table is longer
// than 600 entries, which covers the fixed indices 315 and 334 that BuildEngineParIdTable writes
// after its loop.
static_assert(EngineParameterValuesFitTheTable());

// Names are numbered in row order: the plain constants, then the engine parameters.
constexpr std::array<int32_t, kScriptIntegerConstantCount> BuildIntegerConstants()
{
    // The braces set each entry to 0, which is what the entries beyond the last row keep. A
    // constexpr function needs this in older standards as well, and the result must not hold
    // indeterminate values.
    std::array<int32_t, kScriptIntegerConstantCount> values{};
    // One running value serves both loops. It is 120, from $FILTER_TYPE_SIMPLE_LPHP, when the
    // second loop starts, and it is dropped at once because $ENGINE_PAR_SMOOTH gives its own 2.
    int32_t previous = 0;
    size_t index = 0;
    // The resolved number goes into previous and into the array in one step, so the next row can
    // count on from it. For $EFFECT_TYPE_COMPRESSOR, 2 is stored and kept, $EFFECT_TYPE_LIMITER
    // becomes 3, and $EFFECT_TYPE_PHASER later sets the run to 14.
    for (const ConstantRow& row : kConstantRows)
        values[index++] = previous = Continue(row.value, previous);
    // The index is not reset, so the engine parameters follow directly after the plain constants.
    // The engine ids play no part here; a script sees the value column alone.
    for (const EngineParameterRow& row : kEngineParameterRows)
        values[index++] = previous = Continue(row.value, previous);
    return values;
}

// Numbers the names for use as indices into ScriptIntegerConstants. The two loops must visit the
// tables in the same order as BuildIntegerConstants, or a name would lead to another constant's
// value. The names stay in row order and are not sorted, so a search by name cannot rely on
// alphabetical order.
constexpr std::array<ScriptConstantName, kIntegerNameCount> BuildIntegerNames()
{
    // The array has exactly one entry for each row, unlike the value array, so a caller that walks
    // the names meets no empty ones at the end.
    std::array<ScriptConstantName, kIntegerNameCount> names{};
    size_t index = 0;
    for (const ConstantRow& row : kConstantRows) {
        // The stored number is the position, not the constant's value: $TIME_MACHINE_MODE is the
        // third row and gets number 2, and entry 2 of ScriptIntegerConstants holds its value, 3.
        // The name is a view of a string literal, which lives as long as the program.
        names[index] = {row.name, int32_t(index)};
        ++index;
    }
    for (const EngineParameterRow& row : kEngineParameterRows) {
        // Numbering goes on from the first loop, so $ENGINE_PAR_SMOOTH gets the number of plain
        // constants as its own.
        names[index] = {row.name, int32_t(index)};
        ++index;
    }
    return names;
}

// Turns the rows into an array indexed by the constant's value, so that LookupEngineParId needs no
// search. The table has gaps wherever the values jump: $ENGINE_PAR_TRANSIENT_SIZE is 8 and the
// next row is 12, so 9, 10 and 11 belong to no parameter.
constexpr std::array<int32_t, kEngineParIdTableSize> BuildEngineParIdTable()
{
    std::array<int32_t, kEngineParIdTableSize> table{};
    // -1 marks a value without a parameter, and LookupEngineParId turns it into an empty result.
    // The zeros from the initialisation would not do, because they would read as id 0. The fill
    // has to come before the loop and the two single entries, which it would otherwise wipe out.
    table.fill(-1);
    int32_t value = 0;
    // The id has a running number of its own, since the two columns jump at different rows.
    int32_t id = 0;
    for (const EngineParameterRow& row : kEngineParameterRows) {
        // Both numbers are resolved before the write, and on every row, even where one of them is
        // explicit. $ENGINE_PAR_CUTOFF sets 15 and 25, so $ENGINE_PAR_RESONANCE becomes 16 with id
        // 26.
        value = Continue(row.value, value);
        id = Continue(row.engineParameterId, id);
        // The index needs no test here, because EngineParameterValuesFitTheTable has already
        // checked each value at compile time. Different values may hold the same id, so the table
        // cannot be read backwards as a one to one mapping.
        table[size_t(value)] = id;
    }
    // The constant stands among the plain rows, which carry no engine id, so the loop cannot
    // supply this entry. The value is free among the engine parameters: $ENGINE_PAR_CABINET_TYPE
    // ends its run at 314 and $ENGINE_PAR_MOD_TARGET_INTENSITY sets 316. Id 698 also stands in
    // both range lists below, so it counts as supported and as on/off.
    table[315] = 698; // the value of $MOD_TARGET_INVERT_SOURCE
    // Value 334 falls between $ENGINE_PAR_PW_SUSTAIN at 333 and $ENGINE_PAR_FEQ_LF_GAIN at 335, so
    // no row is overwritten. Id 184 is also the id of $ENGINE_PAR_PW_INPUT, whose value is 331,
    // and the two values therefore lead to the same parameter.
    table[334] = 184; // no constant has this value; it reaches the pulse-width input too
    return table;
}

// The numbers are indices into ScriptRealConstants and are written by hand, so they must follow
// that array's order. Unlike the integers, several names can share an entry: the last three all
// read entry 3. A change to that entry changes all three constants, and a constant that needs a
// value of its own needs a new entry at the end of the array.
constexpr ScriptConstantName kRealNames[] = {
    {"~OV_MATH_PI", 0},
    {"~OV_MATH_E", 1},
    {"~OV_DETECT_PITCH_INVALID", 2},
    {"~OV_DETECT_LOUDNESS_INVALID", 3},
    {"~OV_DETECT_PEAK_INVALID", 3},
    {"~OV_DETECT_RMS_INVALID", 3},
};

// The names are kept in a constant with static storage, so ScriptIntegerConstantNames can return a
// view of them without building or copying anything.
constexpr std::array<ScriptConstantName, kIntegerNameCount> kIntegerNames = BuildIntegerNames();

// Both ends belong to the range, and a single id is written with first equal to last, as in {541,
// 541}.
struct IdRange {
    int32_t first;
    int32_t last;
};

// Takes a span so that lists of different lengths share one test. It looks at the ranges one after
// another and stops at the first hit, so their order does not affect the result, and an empty list
// contains no id.
constexpr bool InRanges(std::span<const IdRange> ranges, int32_t id)
{
    return std::any_of(ranges.begin(), ranges.end(),
                       [id](const IdRange& range) { return id >= range.first && id <= range.last; });
}

// These are engine ids, not the values a script passes. Id 562 of $ENGINE_PAR_COMP_LINK is listed,
// while 563 of $ENGINE_PAR_COMP_TYPE, which chooses among several types, is not. Each range here
// also lies within kSupportedHighEngineParameters, and a new on/off id above 477 has to be entered
// in both lists to count as supported too.
constexpr IdRange kOnOffEngineParameters[] = {
    {501, 502}, {541, 541}, {559, 560}, {562, 562}, {564, 564}, {566, 567}, {569, 571},
    {575, 575}, {577, 585}, {587, 592}, {616, 618}, {620, 620}, {624, 625}, {636, 636},
    {644, 647}, {649, 649}, {668, 668}, {670, 670}, {673, 673}, {680, 681}, {698, 698},
};

// Every id up to 477 is served; above it only these.
constexpr int32_t kLastPlainEngineParameter = 477;
// An id above 477 that is missing here counts as unsupported even if a row names it:
// $ENGINE_PAR_MIDI_CHANNEL has id 485 and $ENGINE_PAR_INTMOD_TYPE has id 666, and neither is in a
// range. A new parameter with a high id therefore needs an entry here as well as its row.
constexpr IdRange kSupportedHighEngineParameters[] = {
    {484, 484}, {499, 499}, {501, 502}, {532, 532}, {539, 541}, {544, 554}, {557, 567},
    {569, 571}, {575, 585}, {587, 593}, {615, 626}, {628, 631}, {635, 636}, {638, 650},
    {667, 670}, {672, 681}, {688, 688}, {698, 698},
};

} // namespace

// constinit makes the compiler refuse any initialiser that would have to run at program start.
// Static objects in other source files can therefore read the array while they are being
// constructed, whatever the order. Entries are found through the numbers in the name table, not
// through the constants' values.
constinit const std::array<int32_t, kScriptIntegerConstantCount> ScriptIntegerConstants =
    BuildIntegerConstants();

// pi and e as the doubles nearest to them; the two "invalid" results of the detectors.
constinit const std::array<double, kScriptRealConstantCount> ScriptRealConstants = {
    3.141592653589793, 2.718281828459045, 1000000.0, 1000000.0};

// The index is the value of an engine parameter constant, not its number in the name table. -1
// stands for no parameter, so code that reads the table directly has to test for it;
// LookupEngineParId does this and checks the range as well.
constinit const std::array<int32_t, kEngineParIdTableSize> EngineParIdTable = BuildEngineParIdTable();

// The view covers the rows that exist, which can be fewer than kScriptIntegerConstantCount. Each
// entry's number is valid as an index into ScriptIntegerConstants, because the static_assert above
// keeps the rows within that size. The caller owns nothing, and the view stays valid for the whole
// run of the program.
std::span<const ScriptConstantName> ScriptIntegerConstantNames()
{
    return kIntegerNames;
}

// There are more names than values here, six against the four written into ScriptRealConstants, so
// the position of a name must not be taken for its index. The number stored in the entry has to be
// used.
std::span<const ScriptConstantName> ScriptRealConstantNames()
{
    return kRealNames;
}

// Goes from the value a script passes to the engine's id: 4 gives 9, 12 gives 21 and 315 gives
// 698. An empty result means that the value names no engine parameter, as with 0 or 9. A result
// says nothing about support, which IsUnsupportedEngineParameter decides from the id.
std::optional<int32_t> LookupEngineParId(int32_t constantValue)
{
    // The value comes in as a signed number, so both ends are tested before the cast to size_t; a
    // negative one would otherwise become a huge index.
    if (constantValue < 0 || constantValue >= kEngineParIdTableSize)
        return std::nullopt;
    const int32_t id = EngineParIdTable[size_t(constantValue)];
    // The marker -1 is turned into an empty result here, so that callers do not take it for an id.
    if (id < 0)
        return std::nullopt;
    return id;
}

// Expects an engine id as returned by LookupEngineParId, not the constant's value. The two are
// easy to confuse: $ENGINE_PAR_LFO_NORMALIZE has the value 619 and the id 673, and of these the id
// is in the list while the value is not.
bool IsOnOffEngineParameter(int32_t engineParameterId)
{
    return InRanges(kOnOffEngineParameters, engineParameterId);
}

// Ids up to 477 pass without a look at the list. That includes negative numbers, so false does not
// prove that a parameter exists; a value without an id has to be sorted out with LookupEngineParId
// first.
bool IsUnsupportedEngineParameter(int32_t engineParameterId)
{
    // The limit is tested first, so the list is searched for high ids only. Id 477 gives false
    // from the first test alone, 478 is above the limit and in no range and gives true, and 484 is
    // in a range and gives false.
    return engineParameterId > kLastPlainEngineParameter
           && !InRanges(kSupportedHighEngineParameters, engineParameterId);
}

// Script user-interface controls: declarations compiled from text create
// their records with the declared defaults, the control-parameter built-ins
// and assignments change them as the script sees them, the front end's writes
// reach the ui_control callbacks, and the translations the engine's accessors
// use between the front end's numbers and the controls'.

#include "ScriptTextFixture.h"

#include "script/ScriptControlCodes.h"
#include "script/ScriptUIControls.h"

#include <gtest/gtest.h>

#include <string>

namespace script_ui_control_test {

using Parser = BScriptParser;

// Front-end kinds.
constexpr int32_t kButton = 1, kKnob = 2, kMenu = 3, kValueEdit = 4, kLabel = 5, kTable = 6, kWaveForm = 7,
                  kWaveTable = 8, kSlider = 9, kTextEdit = 10, kFileSelector = 11, kSwitch = 12, kXY = 13,
                  kLevelMeter = 14, kMouseArea = 15, kPanel = 16;

struct Controls : scripttest::TextScript {
    // The init text (without on init / end on) compiled and run.
    void LoadInit(const std::string& body) { Load("on init\n" + body + "end on\n"); }
    const Parser::UIControl& At(int32_t kind, int32_t index = 0)
    {
        const Parser::UIControl* control = script.GetControl(kind, index);
        EXPECT_NE(control, nullptr) << kind << " " << index;
        static const Parser::UIPanelControl none;
        return control != nullptr ? *control : none;
    }
    int32_t Par(const char* name, int32_t parameter, int32_t index = -1)
    {
        return script.GetControlParInt(script.FindVariable(name), parameter, index);
    }
    std::string ParText(const char* name, int32_t parameter, int32_t index = -1)
    {
        char text[321];
        script.GetControlParStr(script.FindVariable(name), parameter, index, text, sizeof(text));
        return text;
    }
    bool Warned(const std::string& part) const
    {
        for (const std::string& shown : host.texts)
            if (shown.find(part) != std::string::npos)
                return true;
        return false;
    }
    // What the front end does when the user moves a control: write it, then
    // run its callback.
    void MoveFromUI(int32_t kind, int32_t index, int32_t value)
    {
        script.SetControlValueFromUI(kind, index, value);
        BEngineEvent event;
        event.kind = BEngineEvent::kNoteOn;
        event.data1 = At(kind, index).uiId;
        script.RunCallback(Parser::kUIControlCallback, &event);
    }
};

// Each kind declared with its keyword lands in its own list with its defaults.
TEST(ScriptUIControls, EveryKindIsDeclaredWithItsDefaults)
{
    Controls s;
    s.LoadInit("declare ui_button $b\ndeclare ui_waveform $w (3, 20)\ndeclare ui_wavetable $wt\n"
               "declare ui_menu $m\ndeclare ui_knob $k (-10, 10, 2)\ndeclare ui_value_edit $v (200, 100, 0)\n"
               "declare ui_table %t[8] (9, 1, 50)\ndeclare ui_slider $s (5, 50)\ndeclare ui_switch $sw\n"
               "declare ui_text_edit @te\ndeclare ui_file_selector $fs\ndeclare ui_xy ?xy[4]\n"
               "declare ui_mouse_area $ma\ndeclare ui_panel $p\ndeclare ui_label $l (0, 0)\n"
               "declare ui_level_meter $lm\n");
    struct Case {
        const char* name;
        int32_t kind;
        int32_t parameter;
        int32_t expected;
    };
    const Case cases[] = {
        {"$b", kButton, 3, 87},         {"$b", kButton, 4, 18},        {"$b", kButton, 1, -1},
        {"$b", kButton, 5, -1},         {"$b", kButton, 56, 2147483647}, {"$b", kButton, 84, 0},
        {"$w", kWaveForm, 8, 3},        {"$w", kWaveForm, 7, 16},      {"$w", kWaveForm, 99, 60},
        {"$wt", kWaveTable, 64, 1},     {"$wt", kWaveTable, 63, -1},   {"$m", kMenu, 39, 1},
        {"$k", kKnob, 10, -10},         {"$k", kKnob, 11, 10},         {"$k", kKnob, 91, 2},
        {"$k", kKnob, 13, -10},         {"$k", kKnob, 12, -10},        {"$k", kKnob, 34, 1},
        {"$v", kValueEdit, 10, 0},      {"$v", kValueEdit, 11, 127},   {"$v", kValueEdit, 91, 0},
        {"$v", kValueEdit, 24, 1},      {"%t", kTable, 39, 8},         {"%t", kTable, 92, 50},
        {"%t", kTable, 8, 6},           {"%t", kTable, 7, 1},          {"$s", kSlider, 10, 5},
        {"$s", kSlider, 12, 5},         {"$s", kSlider, 19, 1500},     {"$sw", kSwitch, 11, 1},
        {"$sw", kSwitch, 10, 0},        {"@te", kTextEdit, 12, 0},     {"$fs", kFileSelector, 37, 0},
        {"?xy", kXY, 39, 4},            {"?xy", kXY, 7, 2},            {"?xy", kXY, 49, 1000},
        {"$ma", kMouseArea, 74, 0},     {"$p", kPanel, 84, 1},         {"$p", kPanel, 1, 0},
        {"$l", kLabel, 8, 1},           {"$l", kLabel, 7, 1},          {"$lm", kLevelMeter, 43, 1000000},
        {"$lm", kLevelMeter, 25, static_cast<int32_t>(0xFF5E5E5E)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " parameter " + std::to_string(c.parameter));
        const int32_t id = s.script.FindVariable(c.name);
        ASSERT_GE(id, Parser::kFirstUserVariableId);
        int32_t kind = 0;
        ASSERT_NE(s.script.FindControl(id, &kind), nullptr);
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(s.Par(c.name, c.parameter), c.expected);
    }
    // Names lose their prefix; the root panel comes first among the panels.
    EXPECT_EQ(s.ParText("$k", 86), "k");
    EXPECT_EQ(s.ParText("@te", 15), "@te");
    EXPECT_EQ(s.ParText("$m", 87, 0), "<empty>");
    EXPECT_EQ(s.script.GetControlCount(kPanel), 2);
    EXPECT_EQ(s.At(kPanel, 1).uiId, s.script.FindVariable("$p"));
    EXPECT_EQ(s.script.GetControlCount(kKnob), 1);
}

// Declared sizes and ranges held within what each kind can show: grid sizes
// clamped per kind, a note-name value edit within 0..127, a negative ratio 1.
TEST(ScriptUIControls, DeclaredSizesAndRangesAreKeptWithinTheirKinds)
{
    Controls s;
    s.LoadInit("declare ui_label $l (0, 40)\ndeclare ui_table %wide[8] (7, 1, 10)\ndeclare ui_table %narrow[8] (1, 3, 10)\n"
               "declare ui_value_edit $low (-5, 200, 0)\ndeclare ui_value_edit $inverted (10, 5, 0)\n"
               "declare ui_value_edit $ratio (10, 5, -1)\ndeclare ui_value_edit $tenths (-5, 200, 10)\n");
    const struct {
        const char* name;
        int32_t parameter;
        int32_t expected;
    } cases[] = {
        {"$l", 8, 1},         {"$l", 7, 16},         {"%wide", 8, 6},        {"%wide", 7, 1},
        {"%narrow", 8, 2},    {"%narrow", 7, 3},     {"$low", 10, 0},        {"$low", 11, 127},
        {"$low", 91, 0},      {"$inverted", 10, 0},  {"$inverted", 11, 127}, {"$ratio", 10, 10},
        {"$ratio", 11, 5},    {"$ratio", 91, 1},     {"$tenths", 10, -5},    {"$tenths", 11, 200},
        {"$tenths", 91, 10},
    };
    for (const auto& c : cases)
        EXPECT_EQ(s.Par(c.name, c.parameter), c.expected) << c.name << " parameter " << c.parameter;
    // The value starts at the kept minimum.
    EXPECT_EQ(s.At(kValueEdit, 0).value, 0);
    EXPECT_EQ(s.At(kValueEdit, 2).value, 10);
}

// A waveform's looks set by the script, and the slice values and edited
// slice the panel writes, read back as the panel and the script see them.
TEST(ScriptUIControls, AWaveformTakesItsColoursAndThePanelsSliceValues)
{
    Controls s;
    s.LoadInit("declare ui_waveform $w (6, 3)\n"
               "set_control_par(get_ui_id($w), $CONTROL_PAR_WAVE_COLOR, -16776961)\n"
               "set_control_par(get_ui_id($w), $CONTROL_PAR_WAVE_CURSOR_COLOR, 16711680)\n"
               "set_control_par(get_ui_id($w), $CONTROL_PAR_SLICEMARKERS_COLOR, 65280)\n"
               "set_control_par(get_ui_id($w), $CONTROL_PAR_BG_COLOR, 1193046)\n"
               "set_control_par(get_ui_id($w), $CONTROL_PAR_BG_ALPHA, 128)\n"
               "set_control_par(get_ui_id($w), $CONTROL_PAR_BAR_COLOR, -5)\n"
               "set_control_par(get_ui_id($w), $CONTROL_PAR_WF_VIS_MODE, $OV_WF_VIS_MODE_3)\n");
    const struct {
        int32_t parameter;
        uint32_t expected;
    } cases[] = {
        {57, 0x0000FFu},          // the low 24 bits only
        {59, 0xFF0000u},          {60, 0x00FF00u},
        {25, 0xFF123456u},        // read with its alpha forced
        {58, 128u},               {26, 0xFFFFFFFFu}, // negative as white
        {65, 2u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(static_cast<uint32_t>(s.Par("$w", c.parameter)), c.expected) << c.parameter;

    s.script.SetControlValueFromUI(kWaveForm, 0, 750000, 3);
    s.script.SetControlValueFromUI(kWaveForm, 0, 3, 256);
    s.script.SetControlValueFromUI(kWaveForm, 0, 99, 257);
    s.script.SetControlValueFromUI(kWaveForm, 0, 99, -1);
    const auto& wave = static_cast<const Parser::UIWaveFormControl&>(s.At(kWaveForm));
    EXPECT_EQ(wave.tableValues[3], 750000);
    EXPECT_EQ(wave.value, 3) << "the edited slice";
    EXPECT_EQ(wave.GetControlParAt(88, 3).integer, 750000);
    EXPECT_EQ(wave.GetControlParAt(88, 256).kind, ControlParValue::kNone);
    EXPECT_EQ(s.script.GetWaveformProperty(3, s.script.FindVariable("$w"), 3), 750000);
}

// A wavetable's two gradients: a start colour or alpha carries the whole
// start to its end, an end setting changes the end alone; read back by the
// ids the panel asks for, each colour opaque beside its alpha.
TEST(ScriptUIControls, AWavetableTakesItsGradientsProjectionAndZone)
{
    Controls s;
    s.LoadInit("declare ui_wavetable $t\ndeclare ui_waveform $w (6, 3)\n"
               "set_control_par(get_ui_id($t), $CONTROL_PAR_WAVETABLE_COLOR, 65280)\n"
               "set_control_par(get_ui_id($t), $CONTROL_PAR_WAVETABLE_END_ALPHA, 200)\n"
               "set_control_par(get_ui_id($t), $CONTROL_PAR_WAVE_ALPHA, 128)\n"
               "set_control_par(get_ui_id($t), $CONTROL_PAR_WAVE_END_COLOR, 16711680)\n"
               "set_control_par(get_ui_id($t), $CONTROL_PAR_BG_COLOR, 1193046)\n"
               "set_control_par(get_ui_id($t), $CONTROL_PAR_BG_ALPHA, 64)\n"
               "set_control_par(get_ui_id($t), $CONTROL_PAR_PARALLAX_X, 250000)\n"
               "set_control_par(get_ui_id($t), $CONTROL_PAR_PARALLAX_Y, -500000)\n"
               "set_control_par(get_ui_id($t), $CONTROL_PAR_WT_ZONE, 7)\n"
               "set_control_par(get_ui_id($t), $CONTROL_PAR_WT_VIS_MODE, $OV_WT_VIS_3D)\n"
               // The waveform's own colours leave a wavetable as it was, and
               // the wavetable's leave a waveform.
               "set_control_par(get_ui_id($t), $CONTROL_PAR_WAVE_CURSOR_COLOR, 255)\n"
               "set_control_par(get_ui_id($t), $CONTROL_PAR_WF_VIS_MODE, 2)\n"
               "set_control_par(get_ui_id($w), $CONTROL_PAR_WAVETABLE_COLOR, 255)\n"
               "set_control_par(get_ui_id($w), $CONTROL_PAR_WT_ZONE, 3)\n");
    const struct {
        int32_t parameter;
        uint32_t expected;
    } cases[] = {
        {69, 0xFF00FF00u}, {70, 0x50u},   // the wavetable colour, its alpha kept
        {67, 0xFF00FF00u}, {68, 200u},    // its end: the copied colour, its own alpha
        {59, 0xFFFFFFFFu}, {101, 128u},   // the wave colour keeps its colour
        {102, 0xFFFF0000u}, {103, 128u},  // its end: the copied alpha, its own colour
        {25, 0xFF123456u}, {58, 64u},
        {61, 250000u},     {62, uint32_t(-500000)},
        {63, 7u},          {64, 2u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(static_cast<uint32_t>(s.Par("$t", c.parameter)), c.expected) << c.parameter;
    const auto& table = static_cast<const Parser::UIWaveTableControl&>(s.At(kWaveTable));
    EXPECT_EQ(table.wavetableEndColour, 0xC800FF00u);
    EXPECT_EQ(table.waveEndColour, 0x80FF0000u);
    EXPECT_EQ(s.Par("$w", 63), -1);
    EXPECT_EQ(static_cast<uint32_t>(s.Par("$w", 57)), 0xFFFFFFu);

    // Its value reads 0 or 1, as the script sets it.
    s.LoadInit("declare ui_wavetable $t\nset_control_par(get_ui_id($t), $CONTROL_PAR_VALUE, 5)\n");
    EXPECT_EQ(s.Par("$t", 12), 1);
}

// fs_navigate counts moves the panel takes once; a picked file's three
// texts come back through fs_get_filename by mode.
TEST(ScriptUIControls, AFileSelectorCountsItsMovesAndKeepsThePickedFile)
{
    Controls s;
    s.Load("on init\ndeclare ui_button $b\ndeclare ui_file_selector $fs\ndeclare @shown\nend on\n"
           "on ui_control ($b)\n"
           "fs_navigate(get_ui_id($fs), 1)\nfs_navigate(get_ui_id($fs), 5)\nfs_navigate(get_ui_id($fs), 0)\n"
           "fs_navigate(get_ui_id($b), 1)\n"
           "end on\n"
           "on ui_control ($fs)\n"
           "@shown := fs_get_filename(get_ui_id($fs), 0) & \"|\" & fs_get_filename(get_ui_id($fs), 1) & \"|\" & "
           "fs_get_filename(get_ui_id($fs), 2)\n"
           "@shown := @shown & fs_get_filename(get_ui_id($fs), 3)\n"
           "end on\n");
    s.MoveFromUI(kButton, 0, 1);
    EXPECT_TRUE(s.Warned("file selector ID was not declared!"));
    EXPECT_EQ(s.script.TakeFileSelectorMoves(0), 1) << "two on, one back";
    EXPECT_EQ(s.script.TakeFileSelectorMoves(0), 0) << "taken once";
    EXPECT_EQ(s.script.TakeFileSelectorMoves(1), 0) << "no such selector";
    EXPECT_TRUE(s.script.TakeFileSelectorChanged(0)) << "a new declaration";
    EXPECT_FALSE(s.script.TakeFileSelectorChanged(0)) << "taken once";
    EXPECT_FALSE(s.script.TakeFileSelectorChanged(1));

    for (const auto& [field, text] : {std::pair{0, "/lib/Presets/soft pad.qza"}, {1, "soft pad.qza"},
                                      {2, "soft pad"}, {3, "ignored"}})
        s.script.SetControlTextFromUI(kFileSelector, 0, text, field);
    BEngineEvent event;
    event.kind = BEngineEvent::kNoteOn;
    event.data1 = s.At(kFileSelector).uiId;
    s.script.RunCallback(Parser::kUIControlCallback, &event);
    char shown[200] = {};
    s.script.ReadStringVariable(s.script.FindVariable("@shown"), false, 0, shown, sizeof shown);
    EXPECT_STREQ(shown, "soft pad|soft pad.qza|/lib/Presets/soft pad.qza");
    EXPECT_TRUE(s.Warned("fs_get_filename() has no valid mode!"));
}

TEST(ScriptUIControls, DeclarationLimitsAndTheirMessages)
{
    Controls table;
    ASSERT_EQ(table.Compile("on init\ndeclare ui_table %a[1] (2, 2, 10)\ndeclare ui_table %b[200] (2, 2, 10)\n"
                            "declare ui_xy ?c[40]\nend on\n"),
              0)
        << table.script.GetErrorText();
    EXPECT_EQ(table.script.GetFirstWarningText(), "WARNING (line 3): UI table size must be >= 2 !!");
    EXPECT_EQ(static_cast<const Parser::UITableControl&>(table.At(kTable, 0)).size, 2);
    EXPECT_EQ(static_cast<const Parser::UITableControl&>(table.At(kTable, 1)).size, 128);
    EXPECT_EQ(static_cast<const Parser::UIXYControl&>(table.At(kXY, 0)).valueCount, 2);

    // The 999th knob is declared, the 1000th is refused.
    std::string many = "on init\n";
    for (int32_t i = 0; i < 999; ++i)
        many += "declare ui_knob $k" + std::to_string(i) + " (0, 1, 1)\n";
    Controls full;
    ASSERT_EQ(full.Compile(many + "end on\n"), 0) << full.script.GetErrorText();
    EXPECT_EQ(full.script.GetControlCount(kKnob), 999);
    Controls over;
    EXPECT_EQ(over.Compile(many + "declare ui_knob $last (0, 1, 1)\nend on\n"), 1);
    EXPECT_EQ(over.script.GetErrorText(), "ERROR (line 1002): too many controls of this type!");

    const struct {
        const char* text;
        const char* error;
    } refused[] = {
        {"on note\ndeclare ui_knob $k (0, 1, 1)\nend on\n",
         "ERROR (line 3): UI controls may only be declared inside an init callback!"},
        {"on init\ndeclare ui_file_selector $a\ndeclare ui_file_selector $b\ndeclare ui_file_selector $c\n"
         "declare ui_file_selector $d\nend on\n",
         "ERROR (line 6): Only up to three ui_file_selector control are allowed per script!"},
        {"on init\ndeclare ui_knob $k (0, 1, 1)\ndeclare ui_button $k\nend on\n",
         "ERROR (line 4): variable \"$k\" has been declared already"},
    };
    for (const auto& r : refused) {
        Controls s;
        EXPECT_EQ(s.Compile(r.text), 1) << r.text;
        EXPECT_EQ(s.script.GetErrorText(), r.error);
    }
}

// The int setter's placement, clamping and refusals, each read back through
// get_control_par as the script sees it.
TEST(ScriptUIControls, SetControlParPlacesClampsAndRefuses)
{
    Controls s;
    s.LoadInit("declare ui_knob $k (0, 100, 1)\ndeclare ui_button $b\ndeclare ui_panel $p\ndeclare ui_panel $q\n"
               "declare ui_switch $sw\ndeclare ui_table %t[4] (2, 2, -50)\n"
               "declare $r\n"
               "set_control_par(get_ui_id($b), $CONTROL_PAR_GRID_X, 9)\n"
               "set_control_par(get_ui_id($b), $CONTROL_PAR_GRID_Y, 3)\n"
               "set_control_par(get_ui_id($k), $CONTROL_PAR_WIDTH, 300)\n"
               "set_control_par(get_ui_id($k), $CONTROL_PAR_GRID_HEIGHT, 3)\n"
               "set_control_par(get_ui_id($k), $CONTROL_PAR_DEFAULT_VALUE, 500)\n"
               "set_control_par(get_ui_id($k), $CONTROL_PAR_VALUE, 5000)\n"
               "set_control_par(get_ui_id($k), $CONTROL_PAR_Z_LAYER, 5)\n"
               "set_control_par(get_ui_id($sw), $CONTROL_PAR_HIDE, 264)\n"
               "set_control_par(get_ui_id($q), $CONTROL_PAR_PARENT_PANEL, get_ui_id($p))\n"
               "set_control_par(get_ui_id($p), $CONTROL_PAR_PARENT_PANEL, get_ui_id($q))\n"
               "set_control_par(get_ui_id($k), $CONTROL_PAR_PARENT_PANEL, get_ui_id($b))\n"
               "set_control_par(get_ui_id($sw), $CONTROL_PAR_DISABLE_TEXT_SHIFTING, 1)\n"
               "set_control_par(get_ui_id($sw), $CONTROL_PAR_DISABLE_TEXT_SHIFTING, 0)\n"
               "set_control_par_arr(get_ui_id($k), $CONTROL_PAR_VALUE, 1, 0)\n"
               "set_control_par_arr(get_ui_id(%t), $CONTROL_PAR_VALUE, -80, 1)\n"
               "set_control_par_arr(get_ui_id(%t), $CONTROL_PAR_VALUE, 80, 2)\n"
               "set_control_par(get_ui_id($k), 106, 1)\n"
               "$r := get_control_par(get_ui_id($k), $CONTROL_PAR_VALUE)\n");
    EXPECT_EQ(s.Par("$b", 1), 460);
    EXPECT_EQ(s.Par("$b", 5), 5);
    EXPECT_EQ(s.Par("$b", 2), 42);
    EXPECT_EQ(s.Par("$b", 84), 0);
    EXPECT_EQ(s.Par("$k", 3), 87);
    EXPECT_EQ(s.Par("$k", 7), 1);
    EXPECT_EQ(s.Par("$k", 13), 0);
    EXPECT_EQ(s.Int("$r"), 100);
    EXPECT_EQ(s.Par("$k", 56), 1);
    EXPECT_TRUE(s.Warned("The z-layer value is bigger than 1. It will be clipped to 1 !"));
    EXPECT_EQ(s.Par("$sw", 9), 8);
    EXPECT_EQ(s.Par("$q", 83), s.script.FindVariable("$p"));
    EXPECT_EQ(s.Par("$p", 83), 0);
    EXPECT_TRUE(s.Warned("A circle would be created then."));
    EXPECT_TRUE(s.Warned("Control can only be added to a panel!"));
    EXPECT_EQ(s.Par("$sw", 73), 1);
    EXPECT_TRUE(s.Warned("Re-enabling text shifting is not allowed."));
    EXPECT_TRUE(s.Warned("set_control_par_arr() is not allowed here!"));
    EXPECT_EQ(s.Par("%t", 12, 1), -50);
    EXPECT_EQ(s.Par("%t", 12, 2), 50);
    EXPECT_TRUE(s.Warned("control parameter type is not valid!"));

    // Hide flags keep the low byte, or hide the whole control above 32.
    for (const auto& [value, stored] : {std::pair{300, 16}, {40, 16}, {0, 0}, {32, 32}}) {
        s.script.SetControlPar(s.script.FindVariable("$b"), 9, value);
        EXPECT_EQ(s.Par("$b", 9), stored) << value;
    }
    // Columns 0 and 1 both place at x 0.
    for (const int32_t column : {0, 1}) {
        s.script.SetControlPar(s.script.FindVariable("$b"), 5, column);
        EXPECT_EQ(s.Par("$b", 1), 0) << column;
    }
    // Unknown controls: a UI id that names no control.
    s.script.SetControlPar(s.script.FindVariable("$r"), 1, 10);
    EXPECT_TRUE(s.Warned("control ID was not declared!"));
}

// Assignments to control variables clamp and warn as the kind does; menus
// select by item value; texts go where each kind keeps them.
TEST(ScriptUIControls, AssignmentsAndTextsByKind)
{
    Controls s;
    s.LoadInit("declare ui_knob $k (100, 0, 1)\ndeclare ui_menu $m\ndeclare ui_button $b\n"
               "declare ui_label $l (2, 3)\ndeclare ui_label $one (1, 1)\ndeclare $read\n"
               "add_menu_item($m, \"low\", 10)\nadd_menu_item($m, \"high\", 20)\n"
               "$m := 20\n$k := 250\n$b := 7\n$read := $m\n"
               "set_text($l, \"first\")\nadd_text_line($l, \"second\")\n"
               "set_text($one, \"a\")\nadd_text_line($one, \"b\")\nset_text($b, \"Go\")\n");
    EXPECT_EQ(s.Par("$m", 39), 2);
    EXPECT_EQ(s.ParText("$m", 87, 0), "low");
    EXPECT_EQ(s.Par("$m", 12), 1);
    EXPECT_EQ(s.Int("$read"), 20);
    EXPECT_EQ(s.Par("$k", 12), 100);
    EXPECT_TRUE(s.Warned("invalid knob value (clipped to max value)! "));
    EXPECT_EQ(s.Par("$b", 12), 1);
    EXPECT_EQ(s.ParText("$l", 15), "first\nsecond");
    EXPECT_EQ(s.ParText("$one", 15), "b");
    EXPECT_EQ(s.ParText("$b", 15), "Go");
}

// The values-changed flag comes from script writes and the front end's;
// the layout flag from placement, and the panel clears it.
TEST(ScriptUIControls, ChangeFlagsFollowWhatChanged)
{
    Controls s;
    s.Load("on init\ndeclare ui_knob $k (0, 10, 1)\ndeclare ui_button $b\nend on\n"
           "on ui_control ($b)\n$k := 3\nend on\n"
           "on ui_control ($k)\nmove_control($b, 2, 3)\nend on\n");
    EXPECT_TRUE(s.script.IsLayoutChanged());
    s.script.ClearLayoutChanged();
    s.script.TakeValuesChanged();

    s.MoveFromUI(kButton, 0, 1);
    EXPECT_TRUE(s.script.TakeValuesChanged());
    EXPECT_FALSE(s.script.TakeValuesChanged());
    EXPECT_FALSE(s.script.IsLayoutChanged());
    EXPECT_EQ(s.At(kKnob).value, 3);

    s.MoveFromUI(kKnob, 0, 12);
    EXPECT_EQ(s.At(kKnob).value, 10);
    EXPECT_TRUE(s.script.IsLayoutChanged());
    EXPECT_EQ(s.At(kButton).x, 92);
    EXPECT_EQ(s.At(kButton).y, 42);
}

// A control moved from the front end runs its own callback once, and not
// another control's.
TEST(ScriptUIControls, TheMovedControlsCallbackRunsOnce)
{
    Controls s;
    s.Load("on init\ndeclare ui_knob $a (0, 100, 1)\ndeclare ui_knob $b (0, 100, 1)\n"
           "declare $ranA := 0\ndeclare $ranB := 0\ndeclare $seen := -1\nend on\n"
           "on ui_control ($a)\ninc($ranA)\n$seen := $a\nend on\n"
           "on ui_control ($b)\ninc($ranB)\nend on\n");
    s.MoveFromUI(kKnob, 0, 42);
    EXPECT_EQ(s.Int("$ranA"), 1);
    EXPECT_EQ(s.Int("$ranB"), 0);
    EXPECT_EQ(s.Int("$seen"), 42);
    // The typed text of a text edit arrives as it is.
    Controls edit;
    edit.LoadInit("declare ui_text_edit @name\n");
    edit.script.SetControlTextFromUI(kTextEdit, 0, "Grand");
    EXPECT_EQ(edit.ParText("@name", 15), "Grand");
}

// A text edit's variable reads as the control's text, the one the user typed
// or the script assigned; an assignment shows on the panel.
TEST(ScriptUIControls, ATextEditsVariableIsItsText)
{
    Controls s;
    s.Load("on init\ndeclare ui_text_edit @name\ndeclare ui_button $go\ndeclare @seen\n"
           "@name := \"first\"\n@seen := @name\nend on\n"
           "on ui_control (@name)\n@seen := \"typed \" & @name\nend on\n");
    EXPECT_EQ(s.ParText("@name", 15), "first");
    EXPECT_EQ(s.Text("@seen"), "first");
    EXPECT_TRUE(s.script.TakeValuesChanged());
    s.script.SetControlTextFromUI(kTextEdit, 0, "Grand");
    BEngineEvent event;
    event.kind = BEngineEvent::kNoteOn;
    event.data1 = s.At(kTextEdit).uiId;
    s.script.RunCallback(Parser::kUIControlCallback, &event);
    EXPECT_EQ(s.Text("@seen"), "typed Grand");
}

TEST(ScriptControlCodes, TranslationsBetweenTheNumberings)
{
    using namespace script_controls;
    for (const auto& [kind, type] : {std::pair{1, 10}, {2, 14}, {5, 25}, {14, 26}, {16, 23}, {0, 0}, {17, 0},
                                     {-1, 0}}) {
        EXPECT_EQ(UIControlKindToDeclareType(kind), type) << kind;
        if (type != 0) {
            EXPECT_EQ(DeclareTypeToUIControlKind(type), kind) << type;
        }
    }
    EXPECT_EQ(DeclareTypeToUIControlKind(24), 0);
    for (const auto& [code, id] : {std::pair{58, 0}, {76, 0}, {103, 0}, {-1, 0}, {0, 86}, {1, 12}, {16, 13},
                                   {49, 13}, {17, 39}, {25, 39}, {92, 39}, {19, 88}, {31, 88}, {27, 63},
                                   {35, 63}, {30, 53}, {93, 53}, {41, 59}, {47, 59}, {95, 56}, {102, 104}}) {
        EXPECT_EQ(UIPropertyCodeToControlPar(code), id) << code;
    }
    // No code reads the write-only parameters.
    for (int32_t code = 0; code <= 102; ++code)
        for (const int32_t writeOnly : {15, 16, 28, 29, 38, 54, 66, 71, 72, 100})
            EXPECT_NE(UIPropertyCodeToControlPar(code), writeOnly) << code;
}

} // namespace script_ui_control_test

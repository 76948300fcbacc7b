// The script's waveform on its panel in the edit view: the instrument's sine
// zone attached by the script, drawn at the size the grid gives it, with the
// play cursor where the script puts it and a slice bar the user drags; the
// drag reaches the script, whose callback plays a note an octave up. With the
// MIDI drag flag its icon drags the zone's slices out as a MIDI file.

#include "engine/core/BEngineZoneOperations.h"
#include "engine/patch/BZone.h"
#include "formats/files/MidiFile.h"
#include "tessaroui/editor/ScriptUIGrid.h"
#include "tessaroui/editor/ScriptUIModule.h"
#include "tessaroui/frontend/tests/rack/EditorPanelTestSetUp.h"
#include "tessaroui/widgets/ScriptPlainWidgets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace script_wave_form_panel_test {
namespace {

namespace UIA = OV::UIA;

// The cursor at 1 s of the 2-s sine: the middle of the display.
constexpr const char* kWaveScript =
    "on init\n"
    "declare ui_waveform $wave (5, 4)\n"
    "declare ui_label $said (1, 1)\n"
    "set_control_par(get_ui_id($wave), $CONTROL_PAR_WAVE_CURSOR_COLOR, 16711680)\n"
    "set_control_par(get_ui_id($wave), $CONTROL_PAR_WAVE_COLOR, 10473162)\n"
    "attach_zone($wave, find_zone(\"sine\"), $UI_WAVEFORM_USE_SLICES + $UI_WAVEFORM_USE_TABLE)\n"
    "set_ui_wf_property($wave, $UI_WF_PROP_PLAY_CURSOR, 0, 1000000)\n"
    "set_ui_wf_property($wave, $UI_WF_PROP_TABLE_VAL, 0, 250000)\n"
    "end on\n"
    "on ui_control ($wave)\n"
    "set_text($said, get_ui_wf_property($wave, $UI_WF_PROP_TABLE_VAL, $wave))\n"
    "play_note(72, 100, 0, 200000)\n"
    "end on\n";

// Slices and the MIDI drag, its first note 48.
constexpr const char* kMidiDragScript =
    "on init\n"
    "declare ui_waveform $wave (5, 4)\n"
    "attach_zone($wave, find_zone(\"sine\"), $UI_WAVEFORM_USE_SLICES + $UI_WAVEFORM_USE_MIDI_DRAG)\n"
    "set_ui_wf_property($wave, $UI_WF_PROP_MIDI_DRAG_START_NOTE, 0, 48)\n"
    "end on\n";

class ScriptWaveFormPanelTest : public editor_panel_test::EditorPanelTest {
protected:
    virtual const char* Script() const { return kWaveScript; }
    void SetUp() override
    {
        editor_panel_test::EditorPanelTest::SetUp();
        if (HasFatalFailure()) return;
        // The fixture's zone was made without a program, so without an id.
        Program().AssignZoneId(*Program().GetZone(0));
        ASSERT_GE(Program().GetZone(0)->uniqueID, 0);
        auto* slot = Program().GetScriptSlot(0);
        slot->text = Script();
        slot->applyPending = true;
        engine->RecompileScripts(0, false);
        ASSERT_EQ(slot->compileError, "");
        ASSERT_NO_FATAL_FAILURE(OpenScriptEditor());
        panel = edit->GetScriptPanel();
        ASSERT_NE(panel, nullptr);
        display = dynamic_cast<ScriptWaveFormDisplay*>(panel->GetWidget(ScriptUIModule::kWaveForm, 0));
        ASSERT_NE(display, nullptr);
    }
    int32_t SliceValue()
    {
        constexpr int32_t kItemValue = 31;
        return engine->GetScriptControlProperty(0, 0, ScriptUIModule::kWaveForm, 0, kItemValue, 0).integer;
    }
    // The left channel of `frames` frames in buffers of `length`.
    std::vector<float> Render(uint32_t length, size_t frames)
    {
        std::vector<float> left;
        while (left.size() < frames) {
            EXPECT_TRUE(host->renderBuffer(length));
            const float* channel = engine->getOutputBuses().at(0)->getChannel(0);
            left.insert(left.end(), channel, channel + length);
        }
        return left;
    }

    // Display pixels in the window's coordinates.
    UIA::Point WindowPoint(int32_t x, int32_t y)
    {
        OV::GP::Point p{x, y};
        panel->formPointToWindow(p);
        return {p.x, p.y};
    }

    ScriptUIModule* panel = nullptr;
    ScriptWaveFormDisplay* display = nullptr;
};

class ScriptWaveFormMidiDragTest : public ScriptWaveFormPanelTest {
protected:
    const char* Script() const override { return kMidiDragScript; }
    void SetUp() override
    {
        // The drag's file goes to the cache folder, kept inside the test's home.
        environment.Set("XDG_CACHE_HOME", (environment.Root() / "cache").string());
        ScriptWaveFormPanelTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(engine->ZoneOperations().SetZoneGridMode(0, 0, BZone::kGridFixed), 0);
        // The table's last entry is the end, not a slice.
        slices = Program().GetZone(0)->slices.GetCount() - 1;
        ASSERT_GE(slices, 3);
    }
    std::filesystem::path MidiPath() const { return environment.Root() / "cache" / "Tessaro" / "MIDI" / "sine.mid"; }

    int32_t slices = 0;
};

TEST_F(ScriptWaveFormPanelTest, TheAttachedZoneShowsWithThePlayCursorWhereTheScriptPutIt)
{
    const OV::GP::Rect& rect = display->getRect();
    // Five columns and four rows of the grid, 3 in on every side.
    EXPECT_EQ(rect.width(), 5 * ScriptUIGrid::kColumnWidth - 5 - 6);
    EXPECT_EQ(rect.height(), 4 * ScriptUIGrid::kRowHeight - 3 - 6);
    EXPECT_TRUE(display->isVisible());
    EXPECT_EQ(display->GetZoneId(), Program().GetZone(0)->uniqueID);
    EXPECT_EQ(display->GetFlags(), SmoothWFDisplay::kSlices | SmoothWFDisplay::kTable);
    EXPECT_EQ(display->GetCursor(), 1000000);
    EXPECT_EQ(display->CursorX(), rect.left + rect.width() / 2);
    EXPECT_FLOAT_EQ(display->GetTableValue(0), 0.25f);
    ASSERT_NO_FATAL_FAILURE(ExpectEditView("script-panel-waveform"));
    EXPECT_EQ(SliceValue(), 250000);
}

TEST_F(ScriptWaveFormPanelTest, ADraggedSliceBarReachesTheScriptWhoseCallbackPlays)
{
    const OV::GP::Rect rect = display->getRect();
    UIA::Point at{0, 0};
    {
        OV::GP::Point p{rect.left + rect.width() / 3, rect.top + rect.height() / 2};
        panel->formPointToWindow(p);
        at = {p.x, p.y};
    }
    Mouse(at, UIA::kButtonDown);
    // A quarter of the height up: 0.25 more.
    const int32_t up = rect.height() / 4;
    for (int32_t d = 2; d <= up; d += 2) MoveTo({at.x, at.y - d});
    MoveTo({at.x, at.y - up});
    ASSERT_NO_FATAL_FAILURE(ExpectEditView("script-panel-waveform-dragging"));
    Mouse({at.x, at.y - up}, UIA::kButtonUp);
    const float dragged = 0.25f + float(up) / float(rect.height());
    EXPECT_NEAR(display->GetTableValue(0), dragged, 1e-6);
    EXPECT_EQ(SliceValue(), int32_t(double(display->GetTableValue(0)) * 1000000.0));

    // The callbacks run in the next blocks: the note an octave above the
    // sine's, in buffers of 17 frames.
    const std::vector<float> heard = Render(17, 6000);
    Tick();
    const std::vector<float> tail(heard.begin() + 1000, heard.end());
    EXPECT_NEAR(MeasuredHz(tail), 2.0 * editor_panel_test::kToneHz, 1.0);
    ASSERT_NO_FATAL_FAILURE(ExpectEditView("script-panel-waveform-after"));
    auto* label = dynamic_cast<ScriptLabelControl*>(panel->GetWidget(ScriptUIModule::kLabel, 0));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getText(), std::to_string(SliceValue()));
}

// The icon at the top-right corner: a click on it writes nothing; pressed
// and moved, the zone's slices go out as "sine.mid", a note a slice from the
// script's start note.
TEST_F(ScriptWaveFormMidiDragTest, ThePressedIconDragsTheSlicesOutAsAMidiFile)
{
    const OV::GP::Rect icon = display->MidiDragRect();
    EXPECT_EQ(icon.right, display->getRect().right);
    EXPECT_EQ(icon.top, display->getRect().top);
    EXPECT_EQ(display->GetMidiDragStartNote(), 48);
    Tick();
    ASSERT_NO_FATAL_FAILURE(ExpectEditView("script-panel-waveform-midi-drag"));
    const UIA::Point at = WindowPoint(icon.left + 6, icon.top + 6);
    Mouse(at, UIA::kButtonDown);
    Mouse(at, UIA::kButtonUp);
    EXPECT_FALSE(std::filesystem::exists(MidiPath())) << "a click alone";

    Mouse(at, UIA::kButtonDown);
    MoveTo({at.x - 4, at.y + 4});
    MoveTo({at.x - 8, at.y + 8});
    Mouse({at.x - 8, at.y + 8}, UIA::kButtonUp);
    OV::MEDIA::MidiFile file;
    ASSERT_TRUE(file.readFile(OV::GP::FilePath(MidiPath().string()))) << file.error();
    ASSERT_EQ(file.tracks.size(), 1u);
    EXPECT_EQ(file.tracks[0]->name, "sine");
    std::vector<int32_t> notes;
    for (const OV::MEDIA::MidiMessageEvent& event : file.tracks[0]->events)
        if (event.status() == 0x90) notes.push_back(event.data1());
    std::vector<int32_t> expected;
    for (int32_t k = 0; k < slices; ++k) expected.push_back(48 + k);
    EXPECT_EQ(notes, expected);
    EXPECT_FLOAT_EQ(display->GetTableValue(0), 0.0f) << "no slice bar moved";
}

} // namespace
} // namespace script_wave_form_panel_test

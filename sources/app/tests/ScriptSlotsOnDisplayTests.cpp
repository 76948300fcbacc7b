// An instrument's script slots in the running program on a test X server:
// the edit view shows the slot tabs over the scripted panel, a tab chooses
// another slot, the panel's Edit switch opens the script editor under it
// and its Apply button compiles what the editor holds; the multi strip's
// script switch shows the multi's script slots in the same way.

#include "app/tests/RackOnDisplayTest.h"

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <string>

namespace script_slots_on_display_tests {

// Rack coordinates: the header's edit switch, the tabs of slots 0 and 2,
// the scripted panel's Edit switch and the editor's Apply button.
constexpr int kEditSwitchX = 19;
constexpr int kEditSwitchY = 45;
constexpr int kFirstTabX = 72;
constexpr int kThirdTabX = 323;
constexpr int kTabY = 148;
constexpr int kEditX = 32;
constexpr int kEditY = 171;
constexpr int kApplyX = 594;
constexpr int kApplyY = 422;

class ScriptSlotsOnDisplay : public app_test::RackOnDisplayTest {
protected:
    void SetUp() override
    {
        ProgramOnDisplayTest::SetUp();
        if (SetUpEnded()) return;
        InstrumentSpec instrument = ToneInstrument("Scripted", 48000, 480.0);
        instrument.script = "on init\ndeclare ui_label $shown (2, 1)\nset_text($shown, \"slot one\")\nend on\n";
        shotHeight_ = 440;
        ASSERT_NO_FATAL_FAILURE(StartWith(instrument, "scripted.qzi", "scriptslots"));
    }
};

TEST_F(ScriptSlotsOnDisplay, TheTabsChooseTheSlotAndEditOpensTheEditorWhoseApplyCompiles)
{
    ClickAt(kEditSwitchX, kEditSwitchY);
    OpenScriptEditor();
    ExpectGolden("script-slots-tabs");

    ClickAt(kThirdTabX, kTabY);
    ExpectGolden("script-slots-third-tab");
    ClickAt(kFirstTabX, kTabY);
    ExpectGolden("script-slots-tabs");

    ClickAt(kEditX, kEditY);
    ExpectGolden("script-slots-editor");
    // The text as it stands compiles: the status line says so.
    ClickAt(kApplyX, kApplyY);
    MoveTo(kApplyX, kApplyY + 100);
    ExpectGolden("script-slots-applied");

    EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();
}

// Rack coordinates of the multi strip's script switch and, once it shows
// the multi's script slots, their third tab, Edit switch and Apply button.
constexpr int kMultiScriptSwitchX = 591;
constexpr int kMultiScriptSwitchY = 16;
constexpr int kMultiThirdTabX = 329;
constexpr int kMultiTabY = 48;
constexpr int kMultiEditX = 39;
constexpr int kMultiEditY = 71;
constexpr int kMultiApplyX = 601;
constexpr int kMultiApplyY = 322;

TEST_F(ScriptSlotsOnDisplay, TheMultiStripsScriptSwitchShowsTheMultisSlotsWithTheirEditor)
{
    ClickAt(kMultiScriptSwitchX, kMultiScriptSwitchY);
    ExpectGolden("multi-script-slots-shown");
    ClickAt(kMultiThirdTabX, kMultiTabY);
    ClickAt(kMultiEditX, kMultiEditY);
    ExpectGolden("multi-script-slots-editor");
    // An empty slot's text applied: the status line reports no errors.
    ClickAt(kMultiApplyX, kMultiApplyY);
    MoveTo(kMultiApplyX, kMultiApplyY + 100);
    ExpectGolden("multi-script-slots-applied");

    EXPECT_EQ(run_->Signal(SIGTERM), 0) << run_->out() << run_->err();
}

// A multi script typed into the editor and applied: "z" (key 48, the tone
// an octave down) is heard at the tone's own pitch, one octave up.
TEST_F(ScriptSlotsOnDisplay, AMultiScriptAppliedInItsEditorTransposesWhatIsPlayed)
{
    if (!app_test::HaveSox()) return SkipWithoutSox();
    ClickAt(kMultiScriptSwitchX, kMultiScriptSwitchY);
    ClickAt(kMultiEditX, kMultiEditY);
    ClickAt(kMultiApplyX / 2, kMultiEditY + 60);
    for (const char* line : {"on midi_in", "if ($MIDI_COMMAND = 144 or $MIDI_COMMAND = 128)",
                             "set_midi($MIDI_CHANNEL, $MIDI_COMMAND, $MIDI_BYTE_1 + 12, $MIDI_BYTE_2)", "ignore_midi",
                             "end if", "end on"}) {
        Xdo({"type", "--delay", "10", line});
        Xdo({"key", "Return"});
    }
    ClickAt(kMultiApplyX, kMultiApplyY);
    ExpectGolden("multi-script-typed");
    // The rack's empty area below takes the keyboard from the editor.
    ClickAt(kMultiApplyX / 2, kMultiApplyY + 100);

    const std::optional<app_test::Recording> recording = RecordZHeld(48000);
    ASSERT_TRUE(recording.has_value());
    const auto sounds = app_test::Sounds(recording->frames);
    ASSERT_EQ(sounds.size(), 1u) << run_->out() << run_->err();
    const size_t begin = sounds.front().first;
    EXPECT_NEAR(app_test::MeasureSine(*recording, begin + 480, begin + 9600).frequency, 480.0, 1.5) << run_->err();
}

} // namespace script_slots_on_display_tests

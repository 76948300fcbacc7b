// An instrument's script slots in the running program on a test X server:
// the edit view shows the slot tabs over the scripted panel, a tab chooses
// another slot, the panel's Edit switch opens the script editor under it
// and its Apply button compiles what the editor holds.

#include "app/tests/RackOnDisplayTest.h"

#include <gtest/gtest.h>

#include <csignal>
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

} // namespace script_slots_on_display_tests

// The surround panner's options in the running program on a test X server:
// the panner in the group's chain opens its panel from the chain's slot; its
// Options button opens "Surround Panner Options" with the panner's counts
// and values, a value stepped there stays for the next opening, and Close
// ends the dialog.

#include "app/InstrumentMaker.h"
#include "app/tests/RackOnDisplayTest.h"

#include <gtest/gtest.h>

#include <string>

namespace surround_options_on_display_tests {

constexpr uint32_t kRate = 48000;
constexpr int32_t kSurroundPanner = 6;
constexpr const char* kTitle = "Surround Panner Options";

// Rack coordinates: the header's edit switch, the group chain's slot 1 (the
// instrument maker puts its group effect there) and the panel's Options button.
constexpr int kEditSwitchX = 19;
constexpr int kEditSwitchY = 45;
constexpr int kSlotX = 162;
constexpr int kSlotY = 259;
constexpr int kOptionsX = 582;
constexpr int kOptionsY = 407;
// The lower half of the air absorption's stepping strip and the Close
// button, in the dialog.
constexpr int kAirStepX = 264;
constexpr int kAirStepDownY = 97;
constexpr int kCloseX = 290;
constexpr int kCloseY = 175;

class SurroundOptionsOnDisplay : public app_test::RackOnDisplayTest {
protected:
    void SetUp() override
    {
        ProgramOnDisplayTest::SetUp();
        if (SetUpEnded()) return;
        InstrumentSpec instrument = ToneInstrument("Panned", kRate, 480.0);
        instrument.groupEffect = kSurroundPanner;
        ASSERT_NO_FATAL_FAILURE(StartWith(instrument, "panned.qzi", "surround"));
    }
    std::string WaitForDialog()
    {
        std::string found;
        EXPECT_TRUE(app_test::WaitFor([&] {
            found = testing_support::findWindowByTitle(*x_, kTitle);
            return !found.empty() || !run_->running();
        })) << run_->out() << run_->err();
        if (!found.empty()) {
            EXPECT_TRUE(app_test::WaitUntilViewable(*x_, found));
        }
        return found;
    }
    void ClickIn(const std::string& window, int x, int y)
    {
        Xdo({"mousemove", "--sync", "--window", window, std::to_string(x), std::to_string(y - 3)});
        Xdo({"mousemove", "--sync", "--window", window, std::to_string(x), std::to_string(y)});
        Xdo({"click", "1"});
    }
    void ExpectDialogGolden(const std::string& dialog, const std::string& name)
    {
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        app_test::ExpectWindowMatchesGolden(
            [&] { return app_test::ReadXwd(x_->output({"xwd", "-id", dialog, "-silent"})); }, name,
            std::string(test->test_suite_name()) + "." + test->name());
    }
    void CloseDialog(const std::string& dialog)
    {
        ClickIn(dialog, kCloseX, kCloseY);
        EXPECT_TRUE(app_test::WaitFor([&] { return testing_support::findWindowByTitle(*x_, kTitle).empty(); }));
    }
};

TEST_F(SurroundOptionsOnDisplay, TheOptionsButtonOpensTheDialogWhoseValuesStay)
{
    ClickAt(kEditSwitchX, kEditSwitchY);
    TypeKeyboardSwitchWord();
    ClickAt(kSlotX, kSlotY);
    MoveTo(kSlotX + 200, kSlotY + 180);
    ExpectGolden("surround-options-panel");

    ClickAt(kOptionsX, kOptionsY);
    std::string dialog = WaitForDialog();
    ASSERT_FALSE(dialog.empty());
    ExpectDialogGolden(dialog, "surround-options-dialog");
    // The air absorption stepped down from 50 with a click on its strip's lower half.
    ClickIn(dialog, kAirStepX, kAirStepDownY);
    ExpectDialogGolden(dialog, "surround-options-dialog-air-stepped");
    CloseDialog(dialog);

    ClickAt(kOptionsX, kOptionsY);
    dialog = WaitForDialog();
    ASSERT_FALSE(dialog.empty());
    ExpectDialogGolden(dialog, "surround-options-dialog-reopened");
    CloseDialog(dialog);
}

} // namespace surround_options_on_display_tests

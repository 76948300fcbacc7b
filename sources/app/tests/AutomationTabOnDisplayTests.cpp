// The browser's automation tab in the running program on a test X server:
// its switch builds and shows it, listing every MIDI controller as not
// assigned, with the range and takeover controls under their covers; a
// controller carried onto a fader is assigned there and Remove ends it.

#include "app/tests/RackOnDisplayTest.h"

#include <gtest/gtest.h>

namespace automation_tab_on_display_tests {

constexpr uint32_t kRate = 48000;
constexpr int kBrowserTop = app_test::kMenuBarHeight + app_test::kHeaderHeight;
constexpr int kAutomationTabX = 289;
// Window coordinates: the "CC 2" row, the first slot's volume fader and Remove.
constexpr int kControllerRowX = 40;
constexpr int kControllerRowY = 215;
constexpr int kVolumeFaderX = 468;
constexpr int kVolumeFaderY = 167;
constexpr int kRemoveX = 279;
constexpr int kRemoveY = 575;

class AutomationTabOnDisplay : public app_test::RackOnDisplayTest {
protected:
    void SetUp() override
    {
        RackOnDisplayTest::SetUp();
        if (SetUpEnded()) return;
        ASSERT_NO_FATAL_FAILURE(StartWith(ToneInstrument("Tone", kRate, 480.0), "tone.qzi", "automation"));
    }
    void ExpectBrowserMatchesGolden(const std::string& name)
    {
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        app_test::ExpectWindowMatchesGolden(
            [&] { return testing_support::crop(WindowShot(), 0, kBrowserTop, app_test::kBrowserWidth, 536); }, name,
            std::string(test->test_suite_name()) + "." + test->name());
    }
};

TEST_F(AutomationTabOnDisplay, ItsSwitchShowsEveryControllerNotAssigned)
{
    ClickOn(kAutomationTabX, kBrowserTop + 16);
    ASSERT_NO_FATAL_FAILURE(ExpectBrowserMatchesGolden("automation-tab"));
}

// "CC 2" carried onto the first slot's volume fader: its row names the
// fader's parameter and the instrument, and the assignment is listed with
// its range and takeover controls free; Remove takes it away again.
TEST_F(AutomationTabOnDisplay, AControllerCarriedOntoTheVolumeFaderIsAssignedAndRemoveEndsIt)
{
    ClickOn(kAutomationTabX, kBrowserTop + 16);
    PointTo(kControllerRowX, kControllerRowY);
    Xdo({"mousedown", "1"});
    // Along the row first: the drag begins inside the list.
    for (const int dx : {3, 6, 10})
        Xdo({"mousemove", "--sync", "--window", window_, std::to_string(kControllerRowX + dx),
             std::to_string(kControllerRowY)});
    constexpr int kSteps = 12;
    for (int step = 1; step <= kSteps; ++step) {
        const int x = kControllerRowX + (kVolumeFaderX - kControllerRowX) * step / kSteps;
        const int y = kControllerRowY + (kVolumeFaderY - kControllerRowY) * step / kSteps;
        Xdo({"mousemove", "--sync", "--window", window_, std::to_string(x), std::to_string(y)});
    }
    Xdo({"mouseup", "1"});
    // The list shows it once a tick has seen the change; choosing the row lists the assignment.
    ClickOn(kControllerRowX, kControllerRowY);
    ASSERT_NO_FATAL_FAILURE(ExpectBrowserMatchesGolden("automation-tab-assigned"));
    ClickOn(kRemoveX, kRemoveY);
    ASSERT_NO_FATAL_FAILURE(ExpectBrowserMatchesGolden("automation-tab-removed"));
}

} // namespace automation_tab_on_display_tests

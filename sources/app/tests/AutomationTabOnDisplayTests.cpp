// The browser's automation tab in the running program on a test X server:
// its switch builds and shows it, listing every MIDI controller as not
// assigned, with the range and takeover controls under their covers.

#include "app/tests/RackOnDisplayTest.h"

#include <gtest/gtest.h>

namespace automation_tab_on_display_tests {

constexpr uint32_t kRate = 48000;
constexpr int kBrowserTop = app_test::kMenuBarHeight + app_test::kHeaderHeight;
constexpr int kAutomationTabX = 289;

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

} // namespace automation_tab_on_display_tests

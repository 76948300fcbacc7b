// The browser's expert tab in the running program on a test X server: its
// switch builds it empty while no instrument is selected; a click on the
// rack's header lists the instrument's groups; the zones button shows its
// zones, the loaded one selected, and a search text filters them; a
// double click on a group's name renames it.

#include "app/tests/RackOnDisplayTest.h"

#include <gtest/gtest.h>

namespace expert_tab_on_display_tests {

constexpr uint32_t kRate = 48000;
constexpr int kBrowserTop = app_test::kMenuBarHeight + app_test::kHeaderHeight;
constexpr int kExpertTabX = 226;
constexpr int kPageButtonsY = kBrowserTop + 46;
constexpr int kGroupsButtonX = 57;
constexpr int kZonesButtonX = 161;
constexpr int kSearchButtonX = 38;
constexpr int kSearchBarY = kBrowserTop + 69;
// The first group's name, below the list's header.
constexpr int kFirstNameX = 100;
constexpr int kFirstRowY = kBrowserTop + 80 + 18 + 9;
// The first slot's header, on its background: a click selects the instrument.
constexpr int kHeaderX = app_test::kBrowserWidth + 8 + 250;
constexpr int kHeaderY = kBrowserTop + 34 + 30;

class ExpertTabOnDisplay : public app_test::RackOnDisplayTest {
protected:
    void SetUp() override
    {
        RackOnDisplayTest::SetUp();
        if (SetUpEnded()) return;
        ASSERT_NO_FATAL_FAILURE(StartWith(ToneInstrument("Tone", kRate, 480.0), "tone.qzi", "expert"));
    }
    void ExpectBrowserMatchesGolden(const std::string& name)
    {
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        app_test::ExpectWindowMatchesGolden(
            [&] { return testing_support::crop(WindowShot(), 0, kBrowserTop, app_test::kBrowserWidth, 536); }, name,
            std::string(test->test_suite_name()) + "." + test->name());
    }
};

TEST_F(ExpertTabOnDisplay, ItsPagesListTheGroupsAndZonesOfTheOpenedInstrument)
{
    ClickOn(kExpertTabX, kBrowserTop + 16);
    ASSERT_NO_FATAL_FAILURE(ExpectBrowserMatchesGolden("expert-tab-nothing-selected"));
    ClickOn(kHeaderX, kHeaderY);
    ASSERT_NO_FATAL_FAILURE(ExpectBrowserMatchesGolden("expert-tab-groups"));
    ClickOn(kZonesButtonX, kPageButtonsY);
    ASSERT_NO_FATAL_FAILURE(ExpectBrowserMatchesGolden("expert-tab-zones"));
    // A search text no zone's name holds empties the list.
    ClickOn(kSearchButtonX, kSearchBarY);
    Xdo({"type", "--delay", "10", "xyz"});
    ASSERT_NO_FATAL_FAILURE(ExpectBrowserMatchesGolden("expert-tab-zones-filtered"));
    ClickOn(kSearchButtonX, kSearchBarY);
    ASSERT_NO_FATAL_FAILURE(ExpectBrowserMatchesGolden("expert-tab-zones"));
    ClickOn(kGroupsButtonX, kPageButtonsY);
    ASSERT_NO_FATAL_FAILURE(ExpectBrowserMatchesGolden("expert-tab-groups"));
    // A double click on the name edits it; Return renames the group.
    DoubleClickOn(kFirstNameX, kFirstRowY);
    Xdo({"key", "ctrl+a"});
    Xdo({"type", "--delay", "10", "Strings"});
    Xdo({"key", "Return"});
    ASSERT_NO_FATAL_FAILURE(ExpectBrowserMatchesGolden("expert-tab-group-renamed"));
}

} // namespace expert_tab_on_display_tests

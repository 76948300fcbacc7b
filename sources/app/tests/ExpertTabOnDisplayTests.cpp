// The browser's expert tab in the running program on a test X server: its
// switch builds it empty while no instrument is selected; a click on the
// rack's header lists the instrument's groups; the zones button shows its
// zones, the loaded one selected, and a search text filters them; a
// double click on a group's name renames it. The parameter page lists the
// parameter the volume fader touched, and a drag on its row sets it. The
// engine page shows the engine's figures, and every engine's on Alt-clicks.

#include "app/tests/RackOnDisplayTest.h"

#include <gtest/gtest.h>

namespace expert_tab_on_display_tests {

constexpr uint32_t kRate = 48000;
constexpr int kBrowserTop = app_test::kMenuBarHeight + app_test::kHeaderHeight;
constexpr int kExpertTabX = 226;
constexpr int kPageButtonsY = kBrowserTop + 46;
constexpr int kGroupsButtonX = 57;
constexpr int kZonesButtonX = 124;
constexpr int kParameterButtonX = 163;
constexpr int kEngineButtonX = 226;
// The list pages start below the page buttons; the switch that opens the
// search sits in the list's header, the one that closes it on the bar.
constexpr int kListTop = kBrowserTop + 60;
constexpr int kFindX = 290;
constexpr int kFindY = kListTop + 10;
constexpr int kCloseSearchX = 311;
constexpr int kCloseSearchY = kListTop + 11;
// The first group's name, below the list's header.
constexpr int kFirstNameX = 100;
constexpr int kFirstRowY = kListTop + 2 + 18 + 9;
// The zones menu's "Move zone(s) to new empty group   ", opened on the first row.
constexpr int kMoveToNewGroupX = 200;
constexpr int kMoveToNewGroupY = kBrowserTop + 284;
// The first slot's header, on its background: a click selects the instrument.
constexpr int kHeaderX = app_test::kBrowserWidth + 8 + 250;
constexpr int kHeaderY = kBrowserTop + 34 + 30;
// The first slot's volume fader.
constexpr int kVolumeFaderX = 468;
constexpr int kVolumeFaderY = 167;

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
    ClickOn(kFindX, kFindY);
    Xdo({"type", "--delay", "10", "xyz"});
    ASSERT_NO_FATAL_FAILURE(ExpectBrowserMatchesGolden("expert-tab-zones-filtered"));
    ClickOn(kCloseSearchX, kCloseSearchY);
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

// The volume fader moved: the instrument's volume is the parameter touched
// last, listed for the one loaded instrument. Its row dragged up 100 pixels
// raises it by a fifth of the fader's range, shown while the drag goes on.
TEST_F(ExpertTabOnDisplay, TheParameterPageShowsTheTouchedVolumeAndADragOnItsRowSetsIt)
{
    ClickOn(kExpertTabX, kBrowserTop + 16);
    ClickOn(kHeaderX, kHeaderY);
    ClickOn(kParameterButtonX, kPageButtonsY);
    ASSERT_NO_FATAL_FAILURE(ExpectBrowserMatchesGolden("expert-tab-parameter-untouched"));
    PointTo(kVolumeFaderX, kVolumeFaderY);
    Xdo({"mousedown", "1"});
    for (const int dx : {-4, -8, -12, -16, -20})
        Xdo({"mousemove", "--sync", "--window", window_, std::to_string(kVolumeFaderX + dx),
             std::to_string(kVolumeFaderY)});
    Xdo({"mouseup", "1"});
    ASSERT_NO_FATAL_FAILURE(ExpectBrowserMatchesGolden("expert-tab-parameter-touched"));
    PointTo(kFirstNameX, kFirstRowY);
    Xdo({"mousedown", "1"});
    for (int rise = 10; rise <= 50; rise += 10)
        Xdo({"mousemove", "--sync", "--window", window_, std::to_string(kFirstNameX),
             std::to_string(kFirstRowY - rise)});
    ASSERT_NO_FATAL_FAILURE(ExpectBrowserMatchesGolden("expert-tab-parameter-dragging"));
    for (int rise = 60; rise <= 100; rise += 10)
        Xdo({"mousemove", "--sync", "--window", window_, std::to_string(kFirstNameX),
             std::to_string(kFirstRowY - rise)});
    Xdo({"mouseup", "1"});
    ASSERT_NO_FATAL_FAILURE(ExpectBrowserMatchesGolden("expert-tab-parameter-dragged"));
}

// A right click on the selected zone offers the zone commands; the move to
// a new empty group makes the groups page list a second group.
TEST_F(ExpertTabOnDisplay, ARightClickOnTheZonesListOffersTheZoneCommands)
{
    ClickOn(kExpertTabX, kBrowserTop + 16);
    ClickOn(kHeaderX, kHeaderY);
    ClickOn(kZonesButtonX, kPageButtonsY);
    ASSERT_NO_FATAL_FAILURE(ExpectBrowserMatchesGolden("expert-tab-zones"));
    PointTo(kFirstNameX, kFirstRowY);
    Xdo({"click", "3"});
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    app_test::ExpectWindowMatchesGolden(
        [&] { return testing_support::crop(WindowShot(), 0, kBrowserTop, app_test::kBrowserWidth + 80, 536); },
        "expert-tab-zones-menu", std::string(test->test_suite_name()) + "." + test->name());
    // The menu follows the pointer over its entries before it takes a click.
    PointTo(kMoveToNewGroupX - 20, kMoveToNewGroupY - 10);
    ClickOn(kMoveToNewGroupX, kMoveToNewGroupY);
    ClickOn(kGroupsButtonX, kPageButtonsY);
    ASSERT_NO_FATAL_FAILURE(ExpectBrowserMatchesGolden("expert-tab-zone-moved-to-new-group"));
}

// The figures that change from run to run (memory, loads, the cores) are
// masked in the references; the captions, the status of the link and the
// switches are not.
TEST_F(ExpertTabOnDisplay, TheEnginePageShowsTheFiguresAndAltClicksTheInstanceOverview)
{
    ClickOn(kExpertTabX, kBrowserTop + 16);
    ClickOn(kEngineButtonX, kPageButtonsY);
    ASSERT_NO_FATAL_FAILURE(ExpectBrowserMatchesGolden("expert-tab-engine"));
    Xdo({"keydown", "alt"});
    ClickOn(kEngineButtonX, kPageButtonsY);
    Xdo({"keyup", "alt"});
    ASSERT_NO_FATAL_FAILURE(ExpectBrowserMatchesGolden("expert-tab-engine-overview"));
    ClickOn(kEngineButtonX, kPageButtonsY);
    ASSERT_NO_FATAL_FAILURE(ExpectBrowserMatchesGolden("expert-tab-engine"));
}

} // namespace expert_tab_on_display_tests

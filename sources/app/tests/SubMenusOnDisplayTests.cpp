// Sub-menus in the running program on a test X server open beside their
// parent's row and never over it: the output section's presets menu, near
// the window's right edge, opens its "Batch functions" to the left; the
// effect menu of an insert slot opens its "Filters" to the right.

#include "app/tests/RackOnDisplayTest.h"

#include <gtest/gtest.h>

#include <string>

namespace sub_menus_on_display_tests {

constexpr uint32_t kRate = 48000;

// Rack coordinates. With the output section shown: its Presets button and,
// in the menu it opens, the "Batch functions" row.
constexpr int kPresetsX = 610;
constexpr int kPresetsY = 301;
constexpr int kBatchRowX = 434;
constexpr int kBatchRowY = 351;
// In the edit view: the slot's edit switch, the first group insert slot's
// "+" and, in the effect menu it opens, the "Filters" row.
constexpr int kEditSwitchX = 19;
constexpr int kEditSwitchY = 45;
constexpr int kInsertPlusX = 96;
constexpr int kInsertPlusY = 281;
constexpr int kFiltersRowX = 99;
constexpr int kFiltersRowY = 297;

// Part of the window in rack coordinates.
struct Area {
    int left, top, width, height;
};

class SubMenusOnDisplay : public app_test::RackOnDisplayTest {
protected:
    void SetUp() override
    {
        ProgramOnDisplayTest::SetUp();
        if (SetUpEnded())
            return;
        ASSERT_NO_FATAL_FAILURE(StartWith(ToneInstrument("Tone", kRate, 480.0), "tone.qzi", "submenus"));
    }
    // The parent menu opened by a click on (x, y), then its row at (rowX,
    // rowY) reached from the row below as a hand goes; the picture of `area`
    // (rack coordinates) once the sub-menu shows.
    void ExpectSubMenuGolden(int x, int y, int rowX, int rowY, const Area& area, const std::string& name)
    {
        const auto shot = [&] {
            return testing_support::crop(WindowShot(), kRackLeft + area.left, kRackTop + area.top, area.width,
                                         area.height);
        };
        const testing_support::PngImage closed = app_test::SettledShot(shot);
        ClickAt(x, y);
        ASSERT_TRUE(app_test::WaitFor([&] { return shot().pixels != closed.pixels; })) << "the menu never opened";
        const testing_support::PngImage parent = app_test::SettledShot(shot);
        GlideTo(rowX + 10, rowY + 17, rowX, rowY);
        ASSERT_TRUE(app_test::WaitFor([&] { return shot().pixels != parent.pixels; })) << "the row never lit";
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        app_test::ExpectWindowMatchesGolden(shot, name, std::string(test->test_suite_name()) + "." + test->name());
        Xdo({"key", "Escape"});
    }
};

TEST_F(SubMenusOnDisplay, BatchFunctionsOpenLeftOfThePresetsMenuWhereTheWindowEnds)
{
    Xdo({"windowfocus", "--sync", window_});
    Xdo({"key", "F2"});
    ExpectSubMenuGolden(kPresetsX, kPresetsY, kBatchRowX, kBatchRowY, {-170, 290, 834, 100},
                        "presets-menu-batch-functions");
}

TEST_F(SubMenusOnDisplay, TheEffectMenusFiltersOpenRightOfItsRow)
{
    ClickAt(kEditSwitchX, kEditSwitchY);
    ExpectSubMenuGolden(kInsertPlusX, kInsertPlusY, kFiltersRowX, kFiltersRowY, {0, 200, 420, 260},
                        "effect-menu-filters");
}

} // namespace sub_menus_on_display_tests

// The full header of the example piano in the program's window on a test X
// server, typed into with xdotool: Enter keeps a new name, Escape gives the
// name back. What the name field shows is read back from the window.

#include "app/tests/GoldenWindow.h"
#include "app/tests/ProgramRun.h"
#include "app/tests/ProgramWindows.h"
#include "app/tests/XwdPicture.h"
#include "testing/PngFile.h"
#include "testing/SharedXvfbServer.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>
#include <vector>

namespace inst_header_on_display_tests {

using app_test::ProgramRun;

// The first slot's header in the main window, and its name field in it.
constexpr int kHeaderLeft = 334;
constexpr int kHeaderTop = 113;
constexpr int kNameLeft = 70;
constexpr int kNameTop = 3;
constexpr int kNameWidth = 226;
constexpr int kNameHeight = 16;
// The voice limit's field.
constexpr int kLimitLeft = 540;
constexpr int kLimitTop = 46;
constexpr int kLimitWidth = 54;
// The whole full header, and its "Sn" and "In" switches.
constexpr int kHeaderWidth = 633;
constexpr int kHeaderHeight = 68;
constexpr int kSnapshotSwitchLeft = 454;
constexpr int kInfoSwitchLeft = 473;
constexpr int kViewSwitchTop = 46;
constexpr int kViewSwitchSize = 16;
// The lit frame of the header's toggles.
constexpr uint32_t kLitColour = 0xFFF0A030u;

class InstHeaderOnDisplay : public app_test::ProgramOnDisplayTest {
protected:
    void SetUp() override
    {
        ProgramOnDisplayTest::SetUp();
        if (SetUpEnded()) return;
        run_ = std::make_unique<ProgramRun>(home_.path(), std::vector<std::string>{app_test::PianoPath()},
                                            ProgramRun::Input::kNone, "rename", std::string(), x_->display());
        ASSERT_NO_FATAL_FAILURE(app_test::WaitForMainWindow(*run_, *x_, window_));
    }
    // Clicks into the name field, selects its text and types over it, then ends with the key.
    void TypeName(const std::string& text, const std::string& endKey)
    {
        const int x = kHeaderLeft + kNameLeft + kNameWidth / 2;
        const int y = kHeaderTop + kNameTop + kNameHeight / 2;
        ASSERT_NO_FATAL_FAILURE(Xdo({"mousemove", "--sync", "--window", window_, std::to_string(x), std::to_string(y)}));
        ASSERT_NO_FATAL_FAILURE(Xdo({"click", "1"}));
        ASSERT_NO_FATAL_FAILURE(Xdo({"key", "ctrl+a"}));
        ASSERT_NO_FATAL_FAILURE(Xdo({"type", "--delay", "20", text}));
        ASSERT_NO_FATAL_FAILURE(Xdo({"key", endKey}));
        // Away from the field, so that no hover frame is in the picture.
        ASSERT_NO_FATAL_FAILURE(Xdo({"mousemove", "--sync", "--window", window_, "600", "400"}));
    }
    // A field of the header as the window shows it.
    testing_support::PngImage Field(int left, int top, int width, int height = kNameHeight)
    {
        const testing_support::PngImage window = app_test::ReadXwd(x_->output({"xwd", "-id", window_, "-silent"}));
        testing_support::PngImage field;
        if (window.width < kHeaderLeft + left + width) return field;
        field.width = width;
        field.height = height;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                field.pixels.push_back(window.at(kHeaderLeft + left + x, kHeaderTop + top + y));
        return field;
    }
    testing_support::PngImage NameField() { return Field(kNameLeft, kNameTop, kNameWidth); }
    testing_support::PngImage WholeHeader() { return Field(0, 0, kHeaderWidth, kHeaderHeight); }
    // Pixels of a view switch, in a shot of the whole header, in the lit colour.
    static int LitPixels(const testing_support::PngImage& header, int switchLeft)
    {
        int lit = 0;
        for (int y = kViewSwitchTop; y < kViewSwitchTop + kViewSwitchSize; ++y)
            for (int x = switchLeft; x < switchLeft + kViewSwitchSize; ++x)
                lit += header.at(x, y) == kLitColour ? 1 : 0;
        return lit;
    }
    void ClickViewSwitch(int switchLeft)
    {
        ClickOn(kHeaderLeft + switchLeft + kViewSwitchSize / 2, kHeaderTop + kViewSwitchTop + kViewSwitchSize / 2);
        // Away from the header, so that no hover look is in the picture.
        PointTo(600, 400);
    }
};

TEST_F(InstHeaderOnDisplay, EnterKeepsATypedNameAndEscapeGivesItBack)
{
    ASSERT_NO_FATAL_FAILURE(TypeName("Upright", "Return"));
    app_test::ExpectWindowMatchesGolden([&] { return NameField(); }, "header-name-upright",
                                        "InstHeaderOnDisplay.EnterKeepsATypedNameAndEscapeGivesItBack");
    ASSERT_NO_FATAL_FAILURE(TypeName("Thrown away", "Escape"));
    app_test::ExpectWindowMatchesGolden([&] { return NameField(); }, "header-name-upright",
                                        "InstHeaderOnDisplay.EnterKeepsATypedNameAndEscapeGivesItBack");
}

// The voice limit takes a number typed as a user types it: a double click,
// the digits, Return.
TEST_F(InstHeaderOnDisplay, AVoiceLimitTypedIntoTheHeaderIsKept)
{
    const int x = kHeaderLeft + kLimitLeft + kLimitWidth / 2;
    const int y = kHeaderTop + kLimitTop + kNameHeight / 2;
    ASSERT_NO_FATAL_FAILURE(Xdo({"mousemove", "--sync", "--window", window_, std::to_string(x), std::to_string(y)}));
    ASSERT_NO_FATAL_FAILURE(Xdo({"click", "--repeat", "2", "--delay", "80", "1"}));
    ASSERT_NO_FATAL_FAILURE(Xdo({"type", "--delay", "20", "8"}));
    ASSERT_NO_FATAL_FAILURE(Xdo({"key", "Return"}));
    ASSERT_NO_FATAL_FAILURE(Xdo({"mousemove", "--sync", "--window", window_, "600", "400"}));
    app_test::ExpectWindowMatchesGolden([&] { return Field(kLimitLeft, kLimitTop, kLimitWidth); }, "header-voice-limit-8",
                                        "InstHeaderOnDisplay.AVoiceLimitTypedIntoTheHeaderIsKept");
}

// "Sn" and "In" are lit while their view is shown: the snapshot bar with "Sn",
// the routing menus and read-outs with "In"; a click on the lit one keeps it.
TEST_F(InstHeaderOnDisplay, TheViewSwitchShownLitIsTheViewOnShow)
{
    const std::string test = "InstHeaderOnDisplay.TheViewSwitchShownLitIsTheViewOnShow";
    const auto header = [&] { return WholeHeader(); };
    struct Step {
        int clicked;
        const char* golden;
        bool snapshotView;
    };
    const Step steps[] = {
        {-1, "header-view-info", false},
        {kSnapshotSwitchLeft, "header-view-snapshot", true},
        {kSnapshotSwitchLeft, "header-view-snapshot", true},
        {kInfoSwitchLeft, "header-view-info", false},
        {kInfoSwitchLeft, "header-view-info", false},
    };
    for (const Step& step : steps) {
        if (step.clicked >= 0) {
            ASSERT_NO_FATAL_FAILURE(ClickViewSwitch(step.clicked));
        }
        const testing_support::PngImage shot = app_test::ExpectWindowMatchesGolden(header, step.golden, test);
        ASSERT_EQ(shot.width, kHeaderWidth);
        // Inside the 1-pixel rim the switch of the shown view is lit, the other not at all.
        const int inside = (kViewSwitchSize - 2) * (kViewSwitchSize - 2);
        const int snapshotLit = LitPixels(shot, kSnapshotSwitchLeft);
        const int infoLit = LitPixels(shot, kInfoSwitchLeft);
        EXPECT_GT(step.snapshotView ? snapshotLit : infoLit, inside / 2) << step.golden;
        EXPECT_EQ(step.snapshotView ? infoLit : snapshotLit, 0) << step.golden;
    }
}

} // namespace inst_header_on_display_tests

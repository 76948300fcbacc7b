// The script panel's XY pad on its own: how many cursors a value count
// makes, which values it takes, how each mouse mode picks and moves a
// cursor, the pointer's travel scaled by the sensitivity, the clamping at the
// edges and what the gesture reports.

#include "WidgetTestSupport.h"

#include "tessaroui/widgets/ScriptXYPad.h"

#include <cstdint>
#include <vector>

namespace {

using namespace widget_test;

// A 121 x 101 pad at 10, 10: its cursors' centres travel 112 pixels from
// x 14 and 92 pixels up from y 106.
constexpr OV::GP::Rect kPadRect{10, 10, 131, 111};
constexpr int32_t kLeft = 14;
constexpr int32_t kBottom = 106;
constexpr double kSpanX = 112.0;
constexpr double kSpanY = 92.0;

constexpr int32_t CentreX(double x) { return kLeft + int32_t(x * kSpanX + 0.5); }
constexpr int32_t CentreY(double y) { return kBottom - int32_t(y * kSpanY + 0.5); }

// Counts the pad's notices.
class GestureCounter : public OV::VUX::ControlListener {
public:
    bool onControlEvent(int32_t /*controlId*/, int32_t code, void* /*data*/) override
    {
        notices += code == OV::VUX::ControlNotice::kValueChanged ? 1 : 0;
        return false;
    }
    int32_t notices = 0;
};

class ScriptXYPadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        placeOnForm(pad, parent, kPadRect);
        pad.addListener(&counter);
        // Two cursors: one at the bottom left, one in the middle.
        pad.SetValueCount(4);
        pad.SetValue(0.5, 2);
        pad.SetValue(0.5, 3);
    }
    void TearDown() override { pad.removeListener(&counter); }

    // The change the pad reports, with its value index.
    std::pair<int32_t, int32_t> Change()
    {
        int32_t index = -7;
        const int32_t change = pad.TakeSelectionChange(index);
        return {change, index};
    }

    control_test::RecordingParent parent;
    ScriptXYPad pad;
    GestureCounter counter;
};

// Each count replaces the cursors (never adds to them), one cursor per pair
// of values and at most sixteen, whatever the script asks.
TEST_F(ScriptXYPadTest, AValueCountReplacesTheCursorsUpToSixteen)
{
    const struct {
        int32_t asked;
        size_t cursors;
        int32_t values;
    } cases[] = {{0, 0, 0}, {1, 1, 1}, {2, 1, 2}, {3, 2, 3}, {4, 2, 4}, {32, 16, 32}, {33, 16, 32}, {1000, 16, 32},
                 {-5, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        pad.SetValueCount(c.asked);
        pad.SetValueCount(c.asked);
        EXPECT_EQ(pad.GetCursors().size(), c.cursors);
        EXPECT_EQ(pad.GetValueCount(), c.values);
    }
    pad.SetValueCount(4);
    for (int32_t value = 0; value < 4; ++value)
        EXPECT_EQ(pad.GetValue(value), 0.0) << "a rebuilt cursor starts at 0, 0";
}

// Values clamp to 0..1; an index at or past the count, or negative, changes
// nothing; odd indexes are y values.
TEST_F(ScriptXYPadTest, SetValueClampsAndIgnoresIndexesPastTheCount)
{
    pad.SetValueCount(3);
    pad.SetValue(1.5, 0);
    pad.SetValue(-0.5, 1);
    pad.SetValue(0.25, 2);
    pad.SetValue(0.75, 3);
    pad.SetValue(0.75, 40);
    pad.SetValue(0.75, -1);
    ASSERT_EQ(pad.GetCursors().size(), 2u);
    EXPECT_EQ(pad.GetValue(0), 1.0);
    EXPECT_EQ(pad.GetValue(1), 0.0);
    EXPECT_EQ(pad.GetValue(2), 0.25);
    EXPECT_EQ(pad.GetValue(3), 0.0) << "value 3 is past a count of 3";
    EXPECT_EQ(pad.GetValue(4), 0.0);
    EXPECT_EQ(pad.GetValue(-2), 0.0);
}

// Mode 0: a press between the cursors selects none and nothing moves or
// reports; a press on a cursor and a drag carry it by the pointer's travel,
// reported as grabbed, held, and let go with the value index.
TEST_F(ScriptXYPadTest, ModeZeroGrabsOnlyTheCursorUnderThePointer)
{
    pad.SelectCursor(2);
    press(pad, 40, 60);
    EXPECT_EQ(pad.GetSelectedValueIndex(), -1);
    EXPECT_FALSE(pad.IsDragging());
    move(pad, 90, 20);
    press(pad, 90, 20, OV::UIA::kButtonUp);
    EXPECT_EQ(Change(), std::make_pair(0, -7));
    EXPECT_EQ(pad.GetValue(2), 0.5);
    EXPECT_EQ(pad.GetValue(0), 0.0);

    // Three pixels off the middle cursor's centre: it moves by the travel
    // alone, not onto the pointer.
    press(pad, CentreX(0.5) + 3, CentreY(0.5) - 3);
    EXPECT_TRUE(pad.IsDragging());
    EXPECT_EQ(pad.GetSelectedValueIndex(), 2);
    EXPECT_EQ(Change(), std::make_pair(0, -7)) << "a press alone moves nothing";
    move(pad, CentreX(0.5) + 3 + 28, CentreY(0.5) - 3);
    EXPECT_EQ(pad.GetMouseState(), ScriptXYPad::kDragging);
    EXPECT_DOUBLE_EQ(pad.GetValue(2), 0.75);
    EXPECT_DOUBLE_EQ(pad.GetValue(3), 0.5);
    EXPECT_EQ(Change(), std::make_pair(1, 2));
    move(pad, CentreX(0.5) + 3 + 28, CentreY(0.5) - 3 + 23);
    EXPECT_DOUBLE_EQ(pad.GetValue(3), 0.25);
    EXPECT_EQ(Change(), std::make_pair(2, 2));
    press(pad, CentreX(0.5) + 3 + 28, CentreY(0.5) - 3 + 23, OV::UIA::kButtonUp);
    EXPECT_FALSE(pad.IsDragging());
    EXPECT_EQ(pad.GetMouseState(), ScriptXYPad::kReleased);
    EXPECT_EQ(Change(), std::make_pair(3, 2));
    EXPECT_EQ(Change(), std::make_pair(0, -7)) << "reported once";
    EXPECT_EQ(pad.GetSelectedValueIndex(), 2) << "the cursor stays selected";
    EXPECT_EQ(pad.GetValue(0), 0.0) << "the other cursor stays";
    EXPECT_EQ(counter.notices, 5) << "the empty release, then the grab's press, two moves and release";
}

// Mode 1 drags the selected cursor from anywhere by the travel; mode 2 first
// puts its centre on the pointer, then it follows. Neither takes another
// cursor under the pointer.
TEST_F(ScriptXYPadTest, ModesOneAndTwoMoveTheSelectedCursor)
{
    pad.SetMouseMode(ScriptXYPad::kDragSelected);
    pad.SelectCursor(0);
    press(pad, CentreX(0.5), CentreY(0.5));
    EXPECT_EQ(pad.GetSelectedValueIndex(), 0) << "the cursor under the pointer is not taken";
    EXPECT_EQ(pad.GetValue(0), 0.0);
    move(pad, CentreX(0.5) + 56, CentreY(0.5) - 46);
    press(pad, CentreX(0.5) + 56, CentreY(0.5) - 46, OV::UIA::kButtonUp);
    EXPECT_DOUBLE_EQ(pad.GetValue(0), 0.5);
    EXPECT_DOUBLE_EQ(pad.GetValue(1), 0.5);
    EXPECT_DOUBLE_EQ(pad.GetValue(2), 0.5);

    pad.SetMouseMode(ScriptXYPad::kJumpSelected);
    pad.SelectCursor(3);
    press(pad, CentreX(0.25), CentreY(1.0));
    EXPECT_DOUBLE_EQ(pad.GetValue(2), 0.25);
    EXPECT_DOUBLE_EQ(pad.GetValue(3), 1.0);
    EXPECT_EQ(Change(), std::make_pair(1, 2)) << "the press itself moved the cursor";
    move(pad, CentreX(0.25) + 28, CentreY(1.0) + 46);
    EXPECT_DOUBLE_EQ(pad.GetValue(2), 0.5);
    EXPECT_DOUBLE_EQ(pad.GetValue(3), 0.5);
    press(pad, 0, 0, OV::UIA::kButtonUp);
    EXPECT_EQ(Change(), std::make_pair(3, 2));
}

// Half a pixel a pixel in both directions; the edges clamp however far the
// pointer goes.
TEST_F(ScriptXYPadTest, HalfTheSensitivityHalvesTheTravelAndTheEdgesClamp)
{
    pad.SetSensitivityX(0.5);
    pad.SetSensitivityY(0.5);
    press(pad, CentreX(0.5), CentreY(0.5));
    move(pad, CentreX(0.5) + 56, CentreY(0.5) + 46);
    EXPECT_DOUBLE_EQ(pad.GetValue(2), 0.75);
    EXPECT_DOUBLE_EQ(pad.GetValue(3), 0.25);
    move(pad, 5000, -5000);
    EXPECT_EQ(pad.GetValue(2), 1.0);
    EXPECT_EQ(pad.GetValue(3), 1.0);
    move(pad, -5000, 5000);
    EXPECT_EQ(pad.GetValue(2), 0.0);
    EXPECT_EQ(pad.GetValue(3), 0.0);
    press(pad, -5000, 5000, OV::UIA::kButtonUp);
}

// A value the script writes while its cursor is dragged waits; the other
// cursor takes its value at once.
TEST_F(ScriptXYPadTest, TheDraggedCursorKeepsItsValuesAgainstTheScript)
{
    press(pad, CentreX(0.5), CentreY(0.5));
    move(pad, CentreX(0.5) + 28, CentreY(0.5));
    pad.SetValue(0.0, 2);
    pad.SetValue(0.5, 0);
    EXPECT_DOUBLE_EQ(pad.GetValue(2), 0.75);
    EXPECT_DOUBLE_EQ(pad.GetValue(0), 0.5);
    press(pad, CentreX(0.5) + 28, CentreY(0.5), OV::UIA::kButtonUp);
    pad.SetValue(0.0, 2);
    EXPECT_EQ(pad.GetValue(2), 0.0);
}

// A hidden cursor is neither grabbed under the pointer nor dragged when
// selected; the pad loses a drag it held as a release.
TEST_F(ScriptXYPadTest, HiddenCursorsStayAndALostCaptureEndsTheDrag)
{
    pad.SetCursorVisible(3, false);
    press(pad, CentreX(0.5), CentreY(0.5));
    EXPECT_FALSE(pad.IsDragging());
    pad.SetMouseMode(ScriptXYPad::kJumpSelected);
    pad.SelectCursor(2);
    press(pad, 30, 30);
    EXPECT_FALSE(pad.IsDragging());
    EXPECT_EQ(pad.GetValue(2), 0.5);

    pad.SetCursorVisible(2, true);
    press(pad, 30, 30);
    ASSERT_TRUE(pad.IsDragging());
    EXPECT_EQ(Change().first, 1);
    parent.setCaptureControl(nullptr);
    pad.handleEvent(OV::VUX::ToolkitEvent::kCaptureLost, nullptr, 0);
    EXPECT_EQ(Change(), std::make_pair(3, 2));
}

// Mode 0 frames the cursor under the pointer; the other modes frame the
// selected cursor while the pointer is over the pad, wherever it is; leaving
// the pad takes the frame away.
TEST_F(ScriptXYPadTest, TheHoverFrameFollowsTheMode)
{
    OV::UIA::Picture canvas;
    const auto framed = [&](double x, double y) {
        prepareCanvas(canvas, 140, 120);
        paintWhole(pad, canvas);
        return pixel(canvas, CentreX(x) - 4, CentreY(y) - 4) == ScriptXYPad::kHoverColour;
    };
    pad.SelectCursor(0);
    move(pad, CentreX(0.5) + 2, CentreY(0.5));
    EXPECT_EQ(pad.GetHoveredCursor(), 1);
    EXPECT_TRUE(framed(0.5, 0.5));
    EXPECT_FALSE(framed(0.0, 0.0));
    move(pad, 40, 40);
    EXPECT_EQ(pad.GetHoveredCursor(), -1);
    EXPECT_FALSE(framed(0.5, 0.5));

    pad.SetMouseMode(ScriptXYPad::kDragSelected);
    move(pad, CentreX(0.5), CentreY(0.5));
    EXPECT_EQ(pad.GetHoveredCursor(), 0) << "the selected cursor, not the one under the pointer";
    EXPECT_TRUE(framed(0.0, 0.0));
    pad.SelectCursor(2);
    EXPECT_EQ(pad.GetHoveredCursor(), 1);
    pad.handleEvent(OV::UIA::WindowEvent::kMouseLeave, nullptr, 0);
    EXPECT_EQ(pad.GetHoveredCursor(), -1);
    EXPECT_FALSE(framed(0.5, 0.5));
}

// The panel hands the pad the script's settings on every refresh: the same
// settings again draw nothing anew.
TEST_F(ScriptXYPadTest, TheSameSettingsAgainRedrawNothing)
{
    const auto apply = [&] {
        pad.SetValue(0.5, 2);
        pad.SetValue(0.5, 3);
        pad.SetCursorVisible(2, true);
        pad.SetCursorPicture(-1, 2);
        pad.SetBackground(-1, 0);
        pad.SetBackgroundVisible(true);
        pad.SetMouseMode(ScriptXYPad::kGrabUnderPointer);
        pad.SelectCursor(0);
    };
    apply();
    pad.validate();
    apply();
    EXPECT_EQ(pad.dirtyFlags(), 0u);
    pad.SetValue(0.25, 2);
    EXPECT_NE(pad.dirtyFlags(), 0u);
}

// A pad narrower than a cursor keeps its x values and draws no cursor
// outside itself; one of no size draws nothing.
TEST_F(ScriptXYPadTest, ASmallPadMovesNoValueItHasNoRoomForAndDrawsInside)
{
    const uint32_t ground = 0xff203040;
    for (const OV::GP::Rect& rect : {OV::GP::Rect{20, 20, 29, 60}, OV::GP::Rect{20, 20, 25, 60},
                                     OV::GP::Rect{20, 20, 20, 20}}) {
        SCOPED_TRACE(rect.width());
        pad.setRect(rect);
        pad.SetMouseMode(ScriptXYPad::kJumpSelected);
        pad.SelectCursor(2);
        press(pad, 40, 30);
        move(pad, 400, 30);
        press(pad, 400, 30, OV::UIA::kButtonUp);
        EXPECT_EQ(pad.GetValue(2), 0.5);
        OV::UIA::Picture canvas;
        prepareCanvas(canvas, 80, 80, ground);
        paintWhole(pad, canvas);
        for (int32_t y = 0; y < 80; ++y) {
            for (int32_t x = 0; x < 80; ++x) {
                if (x < rect.left || x >= rect.right || y < rect.top || y >= rect.bottom) {
                    ASSERT_EQ(pixel(canvas, x, y), ground) << x << ", " << y;
                }
            }
        }
    }
}

} // namespace

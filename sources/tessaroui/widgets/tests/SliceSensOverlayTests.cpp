// The slice sensitivity overlay on its own: the margin and the value it maps
// to, the lines it is hovered and dragged by, and what it draws.

#include "tessaroui/widgets/SliceSensOverlay.h"
#include "tessaroui/widgets/tests/WidgetTestSupport.h"

#include <cmath>

namespace slice_sens_overlay_test {

using widget_test::press;

class SliceSensOverlayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        widget_test::placeOnForm(overlay, parent, {10, 20, 210, 120});
        overlay.addListener(&log);
    }
    void TearDown() override { overlay.detach(); }
    bool Move(int32_t y) { return widget_test::move(overlay, 100, y); }

    SliceSensOverlay overlay;
    control_test::RecordingParent parent;
    widget_test::NoticeLog<SliceSensOverlay::Notice> log;
};

TEST_F(SliceSensOverlayTest, MadeHiddenAndDisabled)
{
    SliceSensOverlay made;
    EXPECT_FALSE(made.isVisible());
    EXPECT_FALSE(made.isEnabled());
    EXPECT_TRUE(made.isTransparent());
}

// Max margin 40 of 0..1: a margin of 10 is 0.25; 0.26 shows as 10, 1.5 as 1
// at 40; an equal value or a NaN changes nothing; a negative or too large
// max margin is half the height.
TEST_F(SliceSensOverlayTest, TheMarginAndTheValueMapOntoEachOther)
{
    overlay.SetMaxMargin(40);
    EXPECT_EQ(overlay.maxMargin, 40);
    overlay.SetValue(0.26f);
    EXPECT_EQ(overlay.margin, 10);
    overlay.SetValue(1.5f);
    EXPECT_EQ(overlay.value, 1.0f);
    EXPECT_EQ(overlay.margin, 40);
    overlay.SetValue(std::nanf(""));
    EXPECT_EQ(overlay.value, 1.0f);
    overlay.SetMaxMargin(-1);
    EXPECT_EQ(overlay.maxMargin, 50);
    overlay.SetMaxMargin(80);
    EXPECT_EQ(overlay.maxMargin, 50);

    overlay.SetMaxMargin(40);
    overlay.margin = 10;
    ASSERT_TRUE(Move(20 + 10));
    ASSERT_EQ(overlay.activeLine, SliceSensOverlay::kUpperLine);
    press(overlay, 100, 30);
    EXPECT_TRUE(Move(20 + 10));
    EXPECT_EQ(overlay.value, 0.25f);
}

// Over a line the overlay takes the pointer; pressed, the lines turn red
// and follow it (each move told as 1002), never past the max margin, to 0
// at the edge; the release tells 1000 and gives the colour back. The lower
// line measures from the bottom.
TEST_F(SliceSensOverlayTest, TheLinesAreHoveredDraggedAndLetGo)
{
    overlay.SetMaxMargin(40);
    overlay.SetValue(0.5f);
    ASSERT_EQ(overlay.margin, 20);
    EXPECT_FALSE(Move(20 + 50)) << "between the lines";
    EXPECT_EQ(overlay.state, SliceSensOverlay::kIdle);
    ASSERT_TRUE(Move(120 - 20 - 3));
    EXPECT_EQ(overlay.activeLine, SliceSensOverlay::kLowerLine);
    EXPECT_EQ(overlay.state, SliceSensOverlay::kOverLine);
    EXPECT_TRUE(press(overlay, 100, 97));
    EXPECT_EQ(overlay.state, SliceSensOverlay::kDragging);
    EXPECT_EQ(overlay.lineColour, SliceSensOverlay::kDraggedLineColour);
    struct Step {
        int32_t y, margin;
    };
    for (const Step step : {Step{110, 10}, Step{60, 40}, Step{0, 40}, Step{130, 0}}) {
        EXPECT_TRUE(Move(step.y));
        EXPECT_EQ(overlay.margin, step.margin) << step.y;
        EXPECT_EQ(log.notices.back().sourceCode, OV::UIA::WindowEvent::kMouseMove);
    }
    EXPECT_EQ(overlay.value, 0.0f);
    EXPECT_TRUE(press(overlay, 100, 130, OV::UIA::kButtonUp));
    EXPECT_EQ(log.notices.back().sourceCode, OV::UIA::WindowEvent::kMouseButton);
    EXPECT_EQ(overlay.state, SliceSensOverlay::kIdle);
    EXPECT_EQ(overlay.lineColour, SliceSensOverlay::kLineColour);
    EXPECT_EQ(parent.capture, nullptr);
}

// Dotted lines a pixel every 3 at the margin from both edges; a margin past
// half the height (the overlay made smaller) is drawn at half of it;
// nothing is drawn outside the overlay.
TEST_F(SliceSensOverlayTest, DottedLinesAtTheMarginNeverPastTheMiddle)
{
    OV::UIA::Picture canvas;
    widget_test::prepareCanvas(canvas, 220, 130, 0xff000000);
    overlay.lineColour = 0xffffffff;
    overlay.margin = 30;
    widget_test::paintWhole(overlay, canvas);
    EXPECT_EQ(widget_test::pixel(canvas, 10, 50), 0xffffffffu);
    EXPECT_EQ(widget_test::pixel(canvas, 11, 50), 0xff000000u);
    EXPECT_EQ(widget_test::pixel(canvas, 13, 50), 0xffffffffu);
    EXPECT_EQ(widget_test::pixel(canvas, 10, 89), 0xffffffffu);
    overlay.setRect({10, 20, 210, 40});
    EXPECT_EQ(overlay.margin, 10) << "half the new height";
    widget_test::prepareCanvas(canvas, 220, 130, 0xff000000);
    overlay.margin = 500;
    widget_test::paintWhole(overlay, canvas);
    for (int32_t y = 0; y < 130; ++y)
        for (int32_t x = 0; x < 220; ++x)
            if (y < 20 || y >= 40 || x < 10 || x >= 210) {
                ASSERT_EQ(widget_test::pixel(canvas, x, y), 0xff000000u);
            }
    EXPECT_EQ(widget_test::pixel(canvas, 10, 30), 0xffffffffu);
}

} // namespace slice_sens_overlay_test

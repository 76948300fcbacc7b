/*
 * Sends mouse events to a range control, a draggable separator and a waveform display with a split
 * marker, and checks their drag state, values, cursors and pixels. A press on a handle starts a
 * drag and takes the capture, moves change the value, and a release or a lost capture ends it. The
 * separator tells its listeners at each step, the display only at the release. Cursors are read
 * back from the recording parent, notices from a log. Coordinates are those of the form, so a
 * control placed at x 10 has its left edge at pixel 10.
 */
#include "WidgetTestSupport.h"

#include "tessaroui/widgets/ControlCursor.h"
#include "tessaroui/widgets/DraggableSeparator.h"
#include "tessaroui/widgets/RangeControl.h"
#include "tessaroui/widgets/SimpleWaveFormDisplay.h"
#include "vux/core/src/controls/tests/StripPictures.h"

#include <gtest/gtest.h>

using OV::UIA::kButtonDown;
using OV::UIA::kButtonUp;
using OV::UIA::kDoubleClick;
using OV::UIA::kLeftButton;
using OV::UIA::kMiddleButton;
using OV::UIA::kRightButton;
using widget_test::move;
using widget_test::press;

namespace {

// At 200 pixels wide from x 0, a value v lies at pixel 200 * v. The parent is declared first and
// so outlives the control.
class RangeTest : public ::testing::Test {
protected:
    void SetUp() override { widget_test::placeOnForm(range, parent, {0, 0, 200, 10}); }
    void TearDown() override { range.detach(); }

    control_test::RecordingParent parent;
    RangeControl range;
};

TEST_F(RangeTest, CloseEdgesPushTheirZonesApartAndTheEdgesKeepTheirDistance)
{
    range.start = 0.5f;
    range.end = 0.505f;
    // Edges at 100 and 200 + trunc(-0.495 * 200) = 101: zones [94, 106) and
    // [95, 107) overlap by 11 and end six steps apart as [88, 100) and [101, 113).
    EXPECT_EQ(range.startEdge(), 100);
    EXPECT_EQ(range.endEdge(), 101);
    // Each border is probed on both sides, as a zone includes its left pixel and excludes its
    // right one. That leaves pixel 100, between the parted zones, to neither edge.
    EXPECT_EQ(range.zoneAt(87, 5), RangeControl::kNone);
    EXPECT_EQ(range.zoneAt(88, 5), RangeControl::kStartEdge);
    EXPECT_EQ(range.zoneAt(99, 5), RangeControl::kStartEdge);
    EXPECT_EQ(range.zoneAt(100, 5), RangeControl::kNone);
    EXPECT_EQ(range.zoneAt(101, 5), RangeControl::kEndEdge);
    EXPECT_EQ(range.zoneAt(112, 5), RangeControl::kEndEdge);
    EXPECT_EQ(range.zoneAt(113, 5), RangeControl::kNone);

    // Pixel 95 would lie in both zones had they not been parted; now it belongs to the start edge
    // alone.
    EXPECT_TRUE(press(range, 95, 5));
    EXPECT_TRUE(range.hasCapture());
    EXPECT_EQ(range.dragPart, RangeControl::kStartEdge);
    EXPECT_EQ(range.pressX, 95);
    EXPECT_TRUE(move(range, 180, 5));
    // 180 / 200 = 0.9 lies beyond the end edge, so the start is held 0.01, or two pixels, before
    // it.
    EXPECT_FLOAT_EQ(range.start, 0.505f - 0.01f) << "the start edge stops short of the end";
    // The drag keeps the resize cursor although the pointer is far from the edge.
    EXPECT_EQ(parent.cursorOwner.second, ControlCursor::kHorizontalResize);
    EXPECT_TRUE(move(range, -40, 5));
    EXPECT_EQ(range.start, 0.0f);
    EXPECT_TRUE(press(range, -40, 5, kButtonUp));
    EXPECT_FALSE(range.hasCapture());
    EXPECT_EQ(range.dragPart, RangeControl::kNone);

    // The drag left the start at 0. Putting it back restores the zones worked out above, with 110
    // inside [101, 113).
    range.start = 0.5f;
    ASSERT_EQ(range.zoneAt(110, 5), RangeControl::kEndEdge);
    press(range, 110, 5, kDoubleClick);
    EXPECT_EQ(range.dragPart, RangeControl::kEndEdge) << "a double click starts a drag too";
    move(range, 20, 5);
    // 20 / 200 = 0.1 lies before the start, so the end is held at 0.5 + 0.01.
    EXPECT_FLOAT_EQ(range.end, 0.51f) << "the end edge stays beyond the start";
    move(range, 260, 5);
    EXPECT_EQ(range.end, 1.0f);
    // A lost capture clears the drag like a release, including the remembered press position.
    EXPECT_TRUE(range.handleEvent(OV::VUX::ToolkitEvent::kCaptureLost, nullptr, 0));
    EXPECT_EQ(range.dragPart, RangeControl::kNone);
    EXPECT_EQ(range.pressX, 0);
}

TEST_F(RangeTest, ButtonsRightIsSwallowedMiddleGoesOnAndTheCursorFollowsTheZones)
{
    struct Case {
        int32_t button;
        int32_t click;
        // What the control returns: true means the event stops here, false that it is left for
        // others to handle.
        bool handled;
    };
    for (const Case c : {Case{kRightButton, kButtonDown, true}, Case{kRightButton, kDoubleClick, true},
                         Case{kRightButton, kButtonUp, true}, Case{kMiddleButton, kButtonDown, false},
                         Case{kMiddleButton, kButtonUp, false}})
        EXPECT_EQ(press(range, 100, 5, c.click, c.button), c.handled) << c.button << "/" << c.click;
    EXPECT_EQ(range.dragPart, RangeControl::kNone);
    EXPECT_FALSE(range.hasCapture());

    // Edges at 0 and 50.
    EXPECT_TRUE(move(range, 52, 5));
    EXPECT_EQ(parent.cursorOwner.second, ControlCursor::kHorizontalResize);
    EXPECT_TRUE(move(range, 120, 5));
    EXPECT_EQ(parent.cursorOwner.second, ControlCursor::kArrow);
    EXPECT_EQ(range.start, 0.0f);
    EXPECT_EQ(range.end, 0.25f);
}

TEST(RangeEdges, NoWidthNeverDividesAndNoHeightHasNoZones)
{
    OV::GP::initRegionNodeAllocator();
    control_test::RecordingParent parent;
    RangeControl range;
    // Left and right are both 10, so the width is 0.
    widget_test::placeOnForm(range, parent, {10, 0, 10, 10});
    // Both edges at 10: the zones part to [-2, 10) and [10, 22).
    press(range, 5, 5);
    EXPECT_EQ(range.dragPart, RangeControl::kStartEdge);
    // Turning a pixel into a value would divide by the width. With none, the move is still taken
    // but start and end stay as they are.
    EXPECT_TRUE(move(range, 30, 5));
    EXPECT_EQ(range.start, 0.0f);
    EXPECT_EQ(range.end, 0.25f);
    press(range, 30, 5, kButtonUp);

    range.setRect({0, 0, 200, 0});
    // Pixel 0 is on the start edge sideways; only the missing height keeps the press out of its
    // zone.
    press(range, 0, 0);
    EXPECT_EQ(range.dragPart, RangeControl::kNone);
    range.detach();
}

TEST(RangeLook, TheSpanBetweenTheEdgesIsFilled)
{
    OV::GP::initRegionNodeAllocator();
    RangeControl range;
    range.setRect({0, 0, 100, 4});
    range.start = 0.2f;
    range.end = 0.7f;
    range.color = 0xff00ff00;
    OV::UIA::Picture canvas;
    widget_test::prepareCanvas(canvas, 100, 4, 0xff000000);
    widget_test::paintWhole(range, canvas);
    // Stays -1 if the colour is not found at all, so a control that paints nothing fails the
    // checks below.
    int32_t first = -1;
    int32_t last = -1;
    for (int32_t x = 0; x < 100; ++x)
        if (widget_test::pixel(canvas, x, 2) == 0xff00ff00u) {
            if (first < 0) first = x;
            last = x;
        }
    EXPECT_EQ(first, 20);
    // The fill covers [20, 70): the end edge's own pixel is not painted.
    EXPECT_EQ(last, 69);
}

class SeparatorTest : public ::testing::Test {
protected:
    static constexpr uint32_t kPicture = 71;

    void SetUp() override
    {
        // One frame of 6 by 4 pixels, registered before the separator is placed. The separator is
        // 20 by 4, as high as the picture but wider.
        pictures.add(kPicture, control_test::makeStrip(1, 6, 4));
        parent.pictures = &pictures;
        widget_test::placeOnForm(separator, parent, {10, 20, 30, 24});
        separator.addListener(&log);
    }
    void TearDown() override { separator.detach(); }

    // Reduces the log to its kinds, in the order they were sent: 1 for the start of a drag, 2 for
    // a move, 3 for its end.
    std::vector<int32_t> kinds() const
    {
        std::vector<int32_t> result;
        for (const SeparatorNotice& notice : log.notices) result.push_back(notice.kind);
        return result;
    }

    OV::VUX::TESTS::StockPictures pictures;
    control_test::RecordingParent parent;
    DraggableSeparator separator;
    widget_test::NoticeLog<SeparatorNotice> log;
};

TEST_F(SeparatorTest, DeltasFollowTheModeEachFromThePreviousPoint)
{
    struct Case {
        int32_t mode;
        int32_t dx;
        int32_t dy;
    };
    // Pressed at (12, 21), moved to (15, 25), then to (19, 31).
    for (const Case c : {Case{DraggableSeparator::kHorizontal, 4, 0}, Case{DraggableSeparator::kVertical, 0, 6},
                         Case{DraggableSeparator::kBoth, 4, 6}}) {
        // One separator serves all three modes, so each round also shows that the drag before it
        // left nothing behind.
        separator.mode = c.mode;
        log.notices.clear();
        EXPECT_TRUE(press(separator, 12, 21));
        EXPECT_TRUE(separator.hasCapture());
        EXPECT_TRUE(move(separator, 15, 25));
        EXPECT_TRUE(move(separator, 19, 31));
        // Counted from the move before, not from the press: 19 - 15 = 4 and 31 - 25 = 6. The axis
        // that the mode leaves out reads 0.
        EXPECT_EQ(separator.deltaX, c.dx) << c.mode;
        EXPECT_EQ(separator.deltaY, c.dy) << c.mode;
        EXPECT_EQ(separator.GetDeltaY(), c.dy) << c.mode;
        // The cursor is the vertical one in all three modes, the horizontal one included.
        EXPECT_EQ(parent.cursorOwner.second, ControlCursor::kVerticalResize);
        EXPECT_TRUE(press(separator, 19, 31, kButtonUp));
        EXPECT_FALSE(separator.hasCapture());
        EXPECT_EQ(kinds(), (std::vector<int32_t>{1, 2, 2, 3})) << c.mode;
        // The delta is gone once the drag is over, so a listener has to read it while handling a
        // move.
        EXPECT_EQ(separator.GetDeltaY(), 0);
        EXPECT_EQ(separator.lastX, -1);
        EXPECT_EQ(parent.cursorOwner.second, ControlCursor::kArrow);
    }
}

TEST_F(SeparatorTest, AReleaseWithoutADragSendsNothingAndIsLeftToTheControl)
{
    EXPECT_FALSE(press(separator, 12, 21, kButtonUp));
    EXPECT_TRUE(move(separator, 13, 22)) << "a move is always taken";
    // The right button starts no drag and is passed on, unlike in the range control, which
    // swallows it.
    EXPECT_FALSE(press(separator, 12, 21, kButtonDown, kRightButton));
    EXPECT_TRUE(log.notices.empty());
}

TEST_F(SeparatorTest, CancelHideAndDisableEndTheDragWithoutAnEndNotice)
{
    press(separator, 12, 21);
    move(separator, 12, 30);
    // 30 - 21 = 9, counted from the press because this is the first move.
    EXPECT_EQ(separator.GetDeltaY(), 9);
    EXPECT_TRUE(separator.handleEvent(OV::VUX::ToolkitEvent::kCaptureLost, nullptr, 0));
    EXPECT_FALSE(separator.dragging());
    EXPECT_FALSE(separator.hasCapture());
    // Still without a 3: a listener that waits for the end notice does not get one when the
    // capture is lost.
    EXPECT_EQ(kinds(), (std::vector<int32_t>{1, 2}));

    separator.setVisible(false);
    EXPECT_FALSE(separator.isEnabled()) << "hiding disables";
    // The press is refused, so the log does not grow.
    EXPECT_FALSE(press(separator, 12, 21));
    EXPECT_EQ(kinds(), (std::vector<int32_t>{1, 2}));
}

TEST_F(SeparatorTest, ThePictureIsCentredAndTheSizeKeepsTheCorner)
{
    separator.SetPicture(kPicture);
    EXPECT_EQ(separator.pictureId, kPicture);
    EXPECT_EQ(pictures.useCount(kPicture), 1) << "resolved at once while attached";
    OV::UIA::Picture canvas;
    widget_test::prepareCanvas(canvas, 40, 30, 0xff000000);
    widget_test::paintWhole(separator, canvas);
    // (20 - 6) / 2 = 7 from the left edge.
    EXPECT_EQ(widget_test::pixel(canvas, 16, 20), 0xff000000u);
    // The separator begins at x 10, so the picture fills columns 17 to 22 and, being as high as
    // the control, rows 20 to 23. Columns 16 and 23 stay black.
    EXPECT_EQ(widget_test::pixel(canvas, 17, 20), control_test::frameColour(0));
    EXPECT_EQ(widget_test::pixel(canvas, 22, 23), control_test::frameColour(0));
    EXPECT_EQ(widget_test::pixel(canvas, 23, 20), 0xff000000u);

    separator.setSize(8, 2);
    // Only right and bottom follow the new size: 10 + 8 = 18 and 20 + 2 = 22.
    EXPECT_EQ(separator.getRect(), (OV::GP::Rect{10, 20, 18, 22}));
    separator.setRect({0, 0, 4, 4});
    EXPECT_EQ(separator.getRect(), (OV::GP::Rect{0, 0, 4, 4}));
    separator.detach();
    EXPECT_EQ(pictures.useCount(kPicture), 0);
    // Attached again so that the detach in TearDown meets an attached control.
    separator.attach(&parent);
}

} // namespace

namespace {

class SplitMarkerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        widget_test::placeOnForm(display, parent, {10, 0, 210, 40});
        display.addListener(&log);
    }
    void TearDown() override { display.detach(); }

    control_test::RecordingParent parent;
    SimpleWaveFormDisplay display;
    widget_test::NoticeLog<SimpleWaveFormDisplay::MarkerMoved> log;
};

// The marker at a quarter of 200 pixels sits at x 60; its handle is
// [52, 68). A drag moves it by the pointer, cut to the width, and the
// release tells the listeners once.
TEST_F(SplitMarkerTest, TheHandleDragsTheMarkerAndTheReleaseTellsTheListeners)
{
    display.markerPosition = 0.25f;
    // The left edge counts too: 10 + 0.25 * 200 = 60.
    EXPECT_EQ(display.MarkerX(), 60);
    // One pixel left of the handle. The event is taken, but without a drag or a capture, so the
    // release after it sends no notice.
    EXPECT_TRUE(press(display, 51, 20)) << "a press off the handle is taken";
    EXPECT_EQ(display.dragging, 0);
    EXPECT_FALSE(display.hasCapture());
    press(display, 51, 20, kButtonUp);
    EXPECT_TRUE(log.notices.empty());
    move(display, 67, 5);
    EXPECT_EQ(parent.cursorOwner.second, ControlCursor::kHorizontalResize);
    move(display, 68, 5);
    EXPECT_EQ(parent.cursorOwner.second, ControlCursor::kArrow);

    // The bottom row of the display: the handle can be gripped over the full height, not just at
    // its box.
    EXPECT_TRUE(press(display, 52, 39));
    EXPECT_EQ(display.dragging, 1);
    EXPECT_TRUE(display.hasCapture());
    move(display, 160, 5);
    // (160 - 10) / 200 = 0.75. The marker goes to the pointer itself; the 8 pixels between the
    // press at 52 and the marker at 60 are not kept.
    EXPECT_FLOAT_EQ(display.markerPosition, 0.75f);
    EXPECT_TRUE(log.notices.empty()) << "told only at the release";
    move(display, 400, 5);
    EXPECT_EQ(display.markerPosition, 1.0f);
    move(display, -50, 5);
    EXPECT_EQ(display.markerPosition, 0.0f);
    press(display, -50, 5, kButtonUp);
    EXPECT_FALSE(display.hasCapture());
    ASSERT_EQ(log.notices.size(), 1u);
    EXPECT_EQ(log.notices[0].event, OV::UIA::WindowEvent::kMouseButton);

    // A lost capture ends the drag without a notice.
    press(display, 12, 5);
    ASSERT_EQ(display.dragging, 1);
    EXPECT_TRUE(display.handleEvent(OV::VUX::ToolkitEvent::kCaptureLost, nullptr, 0));
    EXPECT_EQ(display.dragging, 0);
    EXPECT_EQ(log.notices.size(), 1u);
}

TEST_F(SplitMarkerTest, WithoutAMarkerNothingDragsAndNothingIsDrawnOverTheWave)
{
    // Two values for each of the 200 pixel columns.
    display.columnValues.assign(400, 0.5f);
    for (const float position : {-1.0f, 0.5f}) {
        display.markerPosition = position;
        OV::UIA::Picture canvas;
        widget_test::prepareCanvas(canvas, 220, 40, 0xff000000);
        widget_test::paintWhole(display, canvas);
        // Column 110 is the marker's for 0.5: its box on top, its dotted line below.
        if (position < 0.0f) {
            // Without a marker both probed pixels stay black, so the wave does not reach them and
            // the colours found in the other case are the marker's.
            EXPECT_EQ(widget_test::pixel(canvas, 110, 4), 0xff000000u);
            EXPECT_EQ(widget_test::pixel(canvas, 110, 30), 0xff000000u);
        } else {
            EXPECT_NE(widget_test::pixel(canvas, 110, 4), 0xff000000u);
            // Row 30 is lit and row 31 is not, which is how the dots of the line show.
            EXPECT_EQ(widget_test::pixel(canvas, 110, 30), 0xff00ff00u);
            EXPECT_EQ(widget_test::pixel(canvas, 110, 31), 0xff000000u);
        }
    }
    display.markerPosition = -1.0f;
    // The left edge is where a negative position would end up if it were cut to 0. The press must
    // still find no handle there.
    press(display, 10, 5);
    EXPECT_EQ(display.dragging, 0);
}

} // namespace

/*
 * Drives two controls by mouse events and reads back what they show and report: a switch that
 * picks its font by hover, press, on/off and enabled state, and a column of check boxes that draws
 * one strip frame per row and tells its listeners which row was clicked. Both fixtures place their
 * control on a recording parent that supplies the fonts or pictures, so these are stocked before
 * the control is attached. Results are read as font ids, canvas pixels or logged notices. The
 * controls are detached explicitly at the end of a test.
 */
#include "WidgetTestSupport.h"

#include "tessaroui/widgets/CheckBoxArray.h"
#include "tessaroui/widgets/MultiStateSwitch.h"
#include "vux/core/src/controls/tests/StripPictures.h"
#include "vux/resource/Font.h"

#include <gtest/gtest.h>

#include <memory>

using OV::UIA::kButtonDown;
using OV::UIA::kButtonUp;
using OV::UIA::kDoubleClick;
using widget_test::press;

namespace {

class StateFontTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fonts are empty because the tests compare ids and draw no text. These four ids cover
        // what both presets are expected to pick.
        for (const uint32_t id : {126u, 132u, 134u, 142u}) fonts.add(id, std::make_unique<OV::VUX::Font>());
        parent.fonts = &fonts;
        widget_test::placeOnForm(button, parent, {0, 0, 20, 10});
        button.setHasHoverFrames(true);
        button.setHasPressedFrames(true);
    }
    void TearDown() override { button.detach(); }

    OV::VUX::TESTS::StockFonts fonts;
    control_test::RecordingParent parent;
    MultiStateSwitch button;
};

TEST_F(StateFontTest, PresetOneGivesHoverOffPressedOnAndDisabledTheirFonts)
{
    button.ApplyFontPreset1();
    EXPECT_EQ(button.getFontId(), 0u) << "a preset only fills the ids";
    struct Step {
        const char* what;
        int32_t event; // a mouse event, or 0 to disable
        int32_t click;
        uint32_t font;
    };
    const Step steps[] = {
        {"hovered while off", OV::UIA::WindowEvent::kMouseEnter, 0, 126},
        {"left: off", OV::UIA::WindowEvent::kMouseLeave, 0, 132},
        {"pressed, toggled on", OV::UIA::WindowEvent::kMouseButton, kButtonDown, 126},
        {"released: on", OV::UIA::WindowEvent::kMouseButton, kButtonUp, 134},
        {"disabled", 0, 0, 142},
    };
    // The rows build on each other: the press finds the switch off and toggles it on, so the
    // release shows the font for on, 134, and not 132 again.
    for (const Step& step : steps) {
        if (step.event == OV::UIA::WindowEvent::kMouseButton)
            press(button, 5, 5, step.click);
        else if (step.event != 0)
            button.handleEvent(step.event, nullptr, 0);
        else
            button.setEnabled(false);
        EXPECT_EQ(button.getFontId(), step.font) << step.what;
    }
    button.setEnabled(true);
    EXPECT_EQ(button.getFontId(), 134u) << "enabled again: on";
    // The argument is the inverse of the state: 1 turns the switch off. No event follows, so the
    // font has to change within the call.
    button.SetInverseState(1);
    EXPECT_EQ(button.getState(), 0);
    EXPECT_EQ(button.getFontId(), 132u) << "an inverse state picks the font at once";
}

TEST_F(StateFontTest, PresetTwoAndUnsetIdsKeepTheCurrentFont)
{
    button.setFontId(132);
    button.SetInverseState(1);
    EXPECT_EQ(button.getFontId(), 132u) << "all ids 0: the font stays";
    button.ApplyFontPreset2();
    // The switch is still off from SetInverseState(1). Hovering gives 134 here, where preset one
    // gives 126.
    button.handleEvent(OV::UIA::WindowEvent::kMouseEnter, nullptr, 0);
    EXPECT_EQ(button.getFontId(), 134u);
    button.handleEvent(OV::UIA::WindowEvent::kMouseLeave, nullptr, 0);
    EXPECT_EQ(button.getFontId(), 132u);
}

// A strip of four 10 x 6 boxes, one frame per look, in rows 16 apart.
class BoxColumnTest : public ::testing::Test {
protected:
    static constexpr uint32_t kBoxes = 40;

    void SetUp() override
    {
        pictures.add(kBoxes, control_test::makeStrip(4, 10, 6));
        parent.pictures = &pictures;
        boxes.setPictureId(kBoxes);
        boxes.setCount(4);
        // Four rows of 16 pixels fill the height of 64. The pitch is not set, so these tests rely
        // on the control's default.
        widget_test::placeOnForm(boxes, parent, {0, 0, 20, 64});
        boxes.addListener(&log);
    }
    void TearDown() override { boxes.detach(); }

    OV::VUX::TESTS::StockPictures pictures;
    control_test::RecordingParent parent;
    CheckBoxArray boxes;
    widget_test::NoticeLog<CheckBoxArrayNotice> log;
};

TEST_F(BoxColumnTest, EachRowShowsTheFrameOfItsStateCentredInItsPitch)
{
    const int32_t states[] = {0, 1, 3, 7};
    // Among these states, one more low bit set moves the picture one frame towards the strip's
    // start: 0 shows frame 3, 7 shows frame 0.
    const int32_t frames[] = {3, 2, 1, 0};
    for (int32_t row = 0; row < 4; ++row) boxes.setRowState(row, states[row]);
    OV::UIA::Picture canvas;
    widget_test::prepareCanvas(canvas, 20, 64, 0xff000000);
    widget_test::paintWhole(boxes, canvas);
    // 16 / 2 - 6 / 2 = 5 is above 2: every row moves down by 4.
    for (int32_t row = 0; row < 4; ++row) {
        EXPECT_EQ(control_test::frameOfColour(widget_test::pixel(canvas, 0, row * 16 + 4)), frames[row]) << row;
        EXPECT_EQ(widget_test::pixel(canvas, 0, row * 16 + 3), 0xff000000u) << row;
    }
}

TEST_F(BoxColumnTest, AClickOnADrawnBoxNotifiesItsRowOtherClicksGoOn)
{
    // Row 1's box covers x 0 to 9 and y 20 to 25, so y 19 and x 10 below are the first pixels
    // outside it. The double click hits the last pixel of row 3's box, at 9, 57.
    EXPECT_TRUE(press(boxes, 2, 16 + 4));
    EXPECT_TRUE(press(boxes, 9, 48 + 9, kDoubleClick));
    EXPECT_FALSE(press(boxes, 2, 16 + 4, kButtonUp));
    EXPECT_FALSE(press(boxes, 10, 16 + 4)) << "right of the box";
    EXPECT_FALSE(press(boxes, 2, 16 + 3)) << "above the box";
    EXPECT_FALSE(press(boxes, 2, 16 + 4, kButtonDown, OV::UIA::kRightButton));
    ASSERT_EQ(log.notices.size(), 2u);
    EXPECT_EQ(log.notices[0].row, 1);
    EXPECT_EQ(log.notices[0].trigger.code, OV::UIA::WindowEvent::kMouseButton);
    EXPECT_EQ(log.notices[1].row, 3);
}

TEST_F(BoxColumnTest, HideFirstNeitherDrawsNorAcceptsRowZero)
{
    boxes.hideFirst = 1;
    OV::UIA::Picture canvas;
    widget_test::prepareCanvas(canvas, 20, 64, 0xff000000);
    widget_test::paintWhole(boxes, canvas);
    EXPECT_EQ(widget_test::pixel(canvas, 0, 4), 0xff000000u);
    // The other rows keep their places: row 1 still starts at 16 + 4 = 20 and is reported as row
    // 1.
    EXPECT_EQ(control_test::frameOfColour(widget_test::pixel(canvas, 0, 20)), 3);
    EXPECT_FALSE(press(boxes, 2, 4));
    EXPECT_TRUE(press(boxes, 2, 20));
    ASSERT_EQ(log.notices.size(), 1u);
    EXPECT_EQ(log.notices[0].row, 1);
}

TEST_F(BoxColumnTest, WithoutItsPictureItDrawsNothingAndTakesNoClicks)
{
    // Detaching gives the picture back, so its use count falls to 0. The new id has no picture in
    // the stock when the control is attached again.
    boxes.detach();
    EXPECT_EQ(pictures.useCount(kBoxes), 0);
    boxes.setPictureId(999);
    boxes.attach(&parent);
    OV::UIA::Picture canvas;
    widget_test::prepareCanvas(canvas, 20, 64, 0xff000000);
    widget_test::paintWhole(boxes, canvas);
    for (int32_t y = 0; y < 64; ++y) ASSERT_EQ(widget_test::pixel(canvas, 2, y), 0xff000000u);
    EXPECT_FALSE(press(boxes, 2, 4));
    EXPECT_TRUE(log.notices.empty());
}

TEST(BoxColumnEdges, APitchOfZeroOrACountOutOfRangeNeverReachesBeyondTheStates)
{
    OV::GP::initRegionNodeAllocator();
    OV::VUX::TESTS::StockPictures pictures;
    pictures.add(1, control_test::makeStrip(2, 4, 4));
    control_test::RecordingParent parent;
    parent.pictures = &pictures;
    CheckBoxArray boxes;
    boxes.setPictureId(1);
    widget_test::placeOnForm(boxes, parent, {0, 0, 8, 8});
    boxes.rowPitch = 0;
    boxes.setCount(-3);
    EXPECT_EQ(boxes.getCount(), 0);
    boxes.setCount(3);
    // Writes outside the three rows are dropped, and reading such a row gives 0.
    boxes.setRowState(5, 1);
    boxes.setRowState(-1, 1);
    EXPECT_EQ(boxes.getRowState(5), 0);
    widget_test::NoticeLog<CheckBoxArrayNotice> log;
    boxes.addListener(&log);
    EXPECT_TRUE(press(boxes, 1, 1));
    ASSERT_EQ(log.notices.size(), 1u);
    EXPECT_EQ(log.notices[0].row, 0) << "all rows at the top: the first one takes the click";
    OV::UIA::Picture canvas;
    widget_test::prepareCanvas(canvas, 8, 8, 0xff000000);
    widget_test::paintWhole(boxes, canvas);
    // State 0 showed frame 3 of the four-frame strip; with two frames the choice is held at the
    // last one, 1.
    EXPECT_EQ(control_test::frameOfColour(widget_test::pixel(canvas, 1, 1)), 1) << "a two-frame strip shows its last";
    boxes.detach();
}

} // namespace

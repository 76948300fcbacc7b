#include "RecordingParent.h"

#include "BesideProgram.h"
#include "GoldenPicture.h"
#include "uia/KeyCodes.h"
#include "uia/Picture.h"
#include "vux/resource/tests/StockResources.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/controls/ScrollablePaneControl.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace scrollable_control_test {

using OV::GP::Point;
using OV::GP::Rect;
using OV::UIA::Picture;
using Pane = OV::VUX::DETAIL::ScrollablePane;
namespace WindowEvent = OV::UIA::WindowEvent;

// A list-like control: its content is a size the test sets.
class ContentControl : public OV::VUX::ScrollablePaneControl {
public:
    ContentControl(control_test::RecordingParent* parent, Rect rect, int32_t width, int32_t height)
        : contentWidth(width), contentHeight(height)
    {
        rect_ = rect;
        enabled_ = true;
        visible_ = true;
        if (parent != nullptr) attach(parent);
    }
    void getContentSize(int32_t& width, int32_t& height) override
    {
        width = contentWidth;
        height = contentHeight;
    }
    bool press(int32_t x, int32_t y, int32_t click = OV::UIA::kButtonDown)
    {
        OV::UIA::MouseButtonRecord record{x, y, 0, OV::UIA::kLeftButton, click};
        return handleEvent(WindowEvent::kMouseButton, &record, 0);
    }
    bool release(int32_t x, int32_t y) { return press(x, y, OV::UIA::kButtonUp); }

    using ScrollablePane::buttonStyle;
    int32_t contentWidth;
    int32_t contentHeight;
};

TEST(ScrollablePaneControl, StepsRepeatOnTheTenthTickItsFormDeliversWhichIsEverySecondFormTick)
{
    OV::GP::initRegionNodeAllocator();
    control_test::RecordingParent form;
    ContentControl control(&form, {0, 0, 100, 100}, 50, 1000);
    control.updateLayout();
    ASSERT_TRUE(control.isVerticalShown());

    EXPECT_TRUE(control.press(94, 90));
    EXPECT_EQ(form.capture, &control);
    EXPECT_TRUE(form.timers.contains(&control, 0));
    EXPECT_EQ(control.getScrollOffset().y, -100);
    EXPECT_TRUE(form.focusRequests.empty()) << "the bar took the press";
    int32_t formTicks = 0;
    while (control.getScrollOffset().y == -100 && formTicks < 100) {
        form.timers.tick(nullptr);
        ++formTicks;
    }
    EXPECT_EQ(formTicks, 20);
    EXPECT_EQ(control.getScrollOffset().y, -200);
    form.timers.tick(nullptr);
    EXPECT_EQ(control.getScrollOffset().y, -200);
    form.timers.tick(nullptr);
    EXPECT_EQ(control.getScrollOffset().y, -300);

    EXPECT_TRUE(control.release(94, 90));
    EXPECT_EQ(form.capture, nullptr);
    EXPECT_FALSE(form.timers.contains(&control, 0));
    EXPECT_NE(control.dirtyFlags(), 0u);

    // What the pane leaves goes on to the control: a press in the view asks for the focus.
    EXPECT_FALSE(control.press(40, 40));
    EXPECT_EQ(form.focusRequests.size(), 1u);
    OV::UIA::WheelRecord wheel{40, 40, 0, -120, 1};
    EXPECT_TRUE(control.handleEvent(WindowEvent::kMouseWheel, &wheel, 0));
    EXPECT_EQ(control.getScrollOffset().y, -310);
}

TEST(ScrollablePaneControl, ReleasingTheMouseClearsWhicheverControlHoldsIt)
{
    control_test::RecordingParent form;
    ContentControl control(&form, {0, 0, 100, 100}, 50, 1000);
    control_test::TestControl other(&form);
    form.capture = &other;
    EXPECT_FALSE(control.hasCapture());
    control.releaseMouse();
    EXPECT_EQ(form.capture, nullptr);
    EXPECT_EQ(form.captureLog.back(), nullptr);
}

TEST(ScrollablePaneControl, ANewRectangleLaysThePaneOutAgain)
{
    control_test::RecordingParent form;
    ContentControl control(&form, {0, 0, 100, 100}, 50, 150);
    control.updateLayout();
    EXPECT_TRUE(control.isVerticalShown());
    control.setRect({10, 10, 110, 210});
    EXPECT_FALSE(control.isVerticalShown());
    EXPECT_EQ(control.getView(), (Rect{10, 10, 110, 210}));
}

std::unique_ptr<Picture> solid(int32_t width, int32_t height, uint32_t colour)
{
    auto picture = std::make_unique<Picture>();
    EXPECT_TRUE(picture->setSize(width, height, true));
    picture->clear(colour);
    return picture;
}

// Stretched by a one-pixel frame of `border` around `middle`.
std::unique_ptr<Picture> framed(int32_t size, uint32_t border, uint32_t middle, int32_t margin)
{
    auto picture = solid(size, size, border);
    picture->fillRect(margin, margin, size - 2 * margin, size - 2 * margin, middle);
    picture->setHorizontalSlicing(true);
    picture->setVerticalSlicing(true);
    picture->setTopMargin(margin);
    picture->setBottomMargin(margin);
    picture->setLeftMargin(margin);
    picture->setRightMargin(margin);
    return picture;
}

// Two 12 x 12 frames stacked: released above pressed.
std::unique_ptr<Picture> buttonFrames(uint32_t released, uint32_t pressed)
{
    auto picture = solid(12, 24, released);
    picture->fillRect(0, 12, 12, 12, pressed);
    picture->fillRect(4, 4, 4, 4, 0xFF000000);
    picture->setFrameCount(2);
    return picture;
}

TEST(ScrollablePaneControl, PicturesAreTakenAtAttachAndGivenBackAtDetach)
{
    OV::VUX::TESTS::StockPictures pictures;
    ASSERT_TRUE(pictures.add(1, framed(8, 0xFF00FF00, 0xFF008000, 3)));
    ASSERT_TRUE(pictures.add(2, buttonFrames(0xFF0000FF, 0xFFFFFF00)));
    control_test::RecordingParent form;
    form.pictures = &pictures;
    ContentControl control(nullptr, {0, 0, 100, 100}, 50, 1000);
    control.setPart2FillMode(3);
    control.setPart2PictureId(1);
    control.setPart6FillMode(2);
    control.setPart6PictureId(2);
    control.applyBarThickness(10);
    EXPECT_EQ(pictures.useCount(1), 0) << "no form, no pictures";

    control.attach(&form);
    EXPECT_EQ(pictures.useCount(1), 1);
    EXPECT_EQ(pictures.useCount(2), 1);
    EXPECT_EQ(control.getMinThumbHeight(), 6);
    EXPECT_EQ(control.getMinThumbWidth(), 4);
    // A picture button takes its frame's size; a stretched thumb keeps its own.
    EXPECT_EQ(control.part(Pane::kUpButton).rect.width(), 12);
    EXPECT_EQ(control.part(Pane::kUpButton).rect.height(), 12);
    EXPECT_EQ(control.part(Pane::kVerticalThumb).rect.width(), 10 - 4);
    control.detach();
    EXPECT_EQ(pictures.useCount(1), 0);
    EXPECT_EQ(pictures.useCount(2), 0);
    EXPECT_EQ(control.part(Pane::kVerticalThumb).item.pictureId(), 1u);
}

// The canvas against tests/data/<name>.png, exactly.
void expectMatchesGolden(const Picture& canvas, const std::string& name)
{
    testing_support::expectMatchesGoldenPicture(canvas.pixels(), canvas.width(), canvas.height(),
                                                testing_support::besideProgramText(OVVUX_CONTROL_TEST_DATA), name,
                                                "ovvux_tests");
}

// Paints the control on a dark 96 x 80 canvas through the form's entry.
std::unique_ptr<Picture> paintOnCanvas(ContentControl& control)
{
    auto canvas = solid(96, 80, 0xFF202020);
    control.paint(*canvas, OV::GP::Region(Rect{0, 0, 96, 80}));
    return canvas;
}

TEST(ScrollablePaneControlLook, BarsFromColours)
{
    OV::GP::initRegionNodeAllocator();
    struct Case {
        const char* name;
        int32_t layout;
        Point press; // a held part, or none at (0, 0)
    };
    const Case cases[] = {
        {"scroll-bars-colours-line-buttons", 1, {70, 70}},
        {"scroll-bars-colours-plus-minus", 2, {55, 70}},
        {"scroll-bars-colours-four-buttons", 3, {12, 70}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        control_test::RecordingParent form;
        ContentControl control(&form, {4, 4, 92, 76}, 200, 150);
        control.setBarsFillMode(1);
        control.setHorizontalBarColor(0xFFC0C8D0);
        control.setVerticalBarColor(0xFFD0C8C0);
        control.setButtonLayout(c.layout);
        control.setScrollPosition({-40, -30}, false);
        if (c.press.x != 0) {
            EXPECT_TRUE(control.press(c.press.x, c.press.y));
        }
        auto canvas = paintOnCanvas(control);
        expectMatchesGolden(*canvas, c.name);
    }
}

TEST(ScrollablePaneControlLook, BarsFromPictures)
{
    OV::GP::initRegionNodeAllocator();
    OV::VUX::TESTS::StockPictures pictures;
    ASSERT_TRUE(pictures.add(1, framed(6, 0xFF40A040, 0xFF80E080, 2)));
    ASSERT_TRUE(pictures.add(2, framed(4, 0xFF303060, 0xFF6060A0, 1)));
    ASSERT_TRUE(pictures.add(3, buttonFrames(0xFF4080FF, 0xFFFFC040)));
    control_test::RecordingParent form;
    form.pictures = &pictures;
    ContentControl control(nullptr, {4, 4, 92, 76}, 200, 150);
    control.setButtonLayout(1);
    control.setPartsFillMode(3);
    control.setBarsFillMode(3);
    control.setPart4FillMode(2);
    control.setPart5FillMode(2);
    control.setPart6FillMode(2);
    control.setPart7FillMode(2);
    control.setPart0PictureId(1);
    control.setPart2PictureId(1);
    control.setHorizontalBarPictureId(2);
    control.setVerticalBarPictureId(2);
    control.setPart4PictureId(3);
    control.setPart5PictureId(3);
    control.setPart6PictureId(3);
    control.setPart7PictureId(3);
    control.attach(&form);
    control.setScrollPosition({-40, -30}, false);
    // The lower button held: its pressed frame.
    EXPECT_TRUE(control.press(85, 55));
    auto canvas = paintOnCanvas(control);
    expectMatchesGolden(*canvas, "scroll-bars-pictures");
    control.detach();
}

} // namespace scrollable_control_test

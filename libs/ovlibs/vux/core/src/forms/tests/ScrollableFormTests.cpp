#include "vux/core/src/forms/ScrollableForm.h"

#include "uia/Picture.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/controls/Control.h"
#include "vux/core/src/controls/ControlEvents.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace scrollable_form_test {

using OV::GP::Point;
using OV::GP::Rect;
namespace WindowEvent = OV::UIA::WindowEvent;

struct Seen {
    int32_t code;
    Point point;
    bool operator==(const Seen&) const = default;
};

// Fills its rectangle and records the pointer events it gets, where it gets them.
class Patch : public OV::VUX::Control {
public:
    Patch(Rect rect, uint32_t colour) : colour(colour) { rect_ = rect; }
    bool onEvent(int32_t event, void* record, intptr_t extra) override
    {
        if (event >= 1000 && event <= 1099 && record != nullptr) {
            const auto* point = static_cast<const int32_t*>(record);
            seen.push_back({event, {point[0], point[1]}});
        }
        return event == WindowEvent::kMouseButton || Control::onEvent(event, record, extra);
    }
    void draw(OV::UIA::Picture& picture) override
    {
        picture.fillRect(rect_.left, rect_.top, rect_.width(), rect_.height(), colour);
    }
    uint32_t colour;
    std::vector<Seen> seen;
};

// 400 x 600 of content seen through 200 x 150, scrolled 30 pixels down by the wheel.
struct ScrolledForm {
    ScrolledForm()
    {
        OV::GP::initRegionNodeAllocator();
        form.setSize({400, 600});
        form.setViewSize({200, 150});
        form.setBackgroundColor(0xFF000080);
        form.initialize();
        form.addControl(patch);
        form.addControl(underBar);
        OV::UIA::WheelRecord wheel{50, 50, 0, -360, 1};
        EXPECT_TRUE(form.handleEvent(WindowEvent::kMouseWheel, &wheel));
        EXPECT_EQ(form.getScrollOffset(), (Point{0, -30}));
    }
    bool send(int32_t code, int32_t x, int32_t y, int32_t click = OV::UIA::kButtonDown)
    {
        if (code == WindowEvent::kMouseButton) {
            OV::UIA::MouseButtonRecord record{x, y, 0, OV::UIA::kLeftButton, click};
            return form.handleEvent(code, &record);
        }
        OV::UIA::MouseMoveRecord record{x, y, 0};
        return form.handleEvent(code, &record);
    }
    OV::VUX::ScrollableForm form;
    Patch* patch = new Patch({150, 100, 180, 130}, 0xFFFF0000);
    Patch* underBar = new Patch({180, 40, 200, 60}, 0xFF00FF00);
};

TEST(ScrollableForm, TheViewAndTheBarsFollowTheContentAndTheViewSize)
{
    ScrolledForm scrolled;
    OV::VUX::ScrollableForm& form = scrolled.form;
    EXPECT_EQ(form.getSize(), (OV::UIA::Size{200, 150}));
    EXPECT_EQ(form.getView(), (Rect{0, 0, 188, 138}));
    // Line buttons at both ends, no insets or gaps.
    EXPECT_EQ(form.part(OV::VUX::DETAIL::ScrollablePane::kVerticalTrack).rect, (Rect{188, 12, 200, 126}));
    EXPECT_EQ(form.part(OV::VUX::DETAIL::ScrollablePane::kDownButton).rect, (Rect{188, 126, 200, 138}));
    form.setViewSize({500, 700});
    EXPECT_FALSE(form.isVerticalShown());
    EXPECT_EQ(form.getScrollOffset(), (Point{0, 0}));
}

TEST(ScrollableForm, PointerEventsReachTheControlsInContentCoordinates)
{
    ScrolledForm scrolled;
    Patch& patch = *scrolled.patch;
    scrolled.send(WindowEvent::kMouseMove, 160, 80);
    EXPECT_TRUE(scrolled.send(WindowEvent::kMouseButton, 160, 80));
    ASSERT_EQ(patch.seen.size(), 3u);
    EXPECT_EQ(patch.seen[0], (Seen{WindowEvent::kMouseMove, {160, 110}}));
    EXPECT_EQ(patch.seen[1].code, WindowEvent::kMouseEnter);
    EXPECT_EQ(patch.seen[2], (Seen{WindowEvent::kMouseButton, {160, 110}}));

    // A press on a bar is the pane's: the control under the pointer is left.
    EXPECT_TRUE(scrolled.send(WindowEvent::kMouseButton, 194, 144)); // the corner
    EXPECT_EQ(patch.seen.back().code, WindowEvent::kMouseLeave);
    EXPECT_EQ(scrolled.form.getScrollOffset(), (Point{0, -30}));
    // Leaving the form over a bar still ends the hover.
    scrolled.send(WindowEvent::kMouseMove, 160, 80);
    EXPECT_EQ(patch.seen.back().code, WindowEvent::kMouseEnter);
    scrolled.send(WindowEvent::kMouseLeave, 194, 144);
    EXPECT_EQ(patch.seen.back().code, WindowEvent::kMouseLeave);
    EXPECT_EQ(scrolled.form.getHoverControl(), nullptr);

    OV::GP::Point point{160, 110};
    patch.pointToWindow(point);
    EXPECT_EQ(point, (Point{160, 80}));
}

TEST(ScrollableForm, ThePaneRepeatsOnEveryTickOfTheForm)
{
    ScrolledForm scrolled;
    OV::VUX::ScrollableForm& form = scrolled.form;
    // Thumb 19..44 of the track's 14..124; below it the content pages by the view's height.
    EXPECT_TRUE(scrolled.send(WindowEvent::kMouseButton, 194, 110));
    EXPECT_TRUE(form.hasCapture());
    std::vector<int32_t> seen{form.getScrollOffset().y};
    for (int tick = 0; tick < 14; ++tick) {
        EXPECT_TRUE(form.handleEvent(OV::VUX::ToolkitEvent::kTick, nullptr));
        seen.push_back(form.getScrollOffset().y);
    }
    std::vector<int32_t> expected(10, -168);
    expected.insert(expected.end(), {-306, -444, -444, -444, -444});
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(form.handleEvent(OV::VUX::ToolkitEvent::kCaptureLost, nullptr));
    EXPECT_FALSE(form.hasCapture());
    EXPECT_EQ(form.getStepKind(), 0);
}

uint32_t pixel(const OV::UIA::Picture& picture, int32_t x, int32_t y)
{
    return picture.pixels()[y * picture.width() + x];
}

TEST(ScrollableForm, TheContentIsPaintedScrolledAndTheBarsOverIt)
{
    ScrolledForm scrolled;
    OV::VUX::ScrollableForm& form = scrolled.form;
    OV::UIA::Picture canvas;
    ASSERT_TRUE(canvas.setSize(200, 150, true));
    canvas.clear(0xFF000000);
    form.paint(canvas, OV::GP::Region(Rect{0, 0, 200, 150}));
    EXPECT_EQ(pixel(canvas, 160, 80), 0xFFFF0000u);
    EXPECT_EQ(pixel(canvas, 160, 105), 0xFF000080u);
    EXPECT_EQ(pixel(canvas, 185, 20), 0xFF00FF00u);
    // Under the bar: the thumb, not the content.
    EXPECT_EQ(pixel(canvas, 192, 20), OV::VUX::DETAIL::ScrollablePane::kThumbColour);
    EXPECT_EQ(pixel(canvas, 195, 100), OV::VUX::DETAIL::ScrollablePane::kTrackColour);
    EXPECT_FALSE(canvas.isClipping());
    EXPECT_EQ(canvas.origin(), (Point{0, 0}));

    // A control's dirty area comes out where it shows.
    form.validate();
    scrolled.patch->invalidate(0);
    OV::GP::Region dirty;
    EXPECT_TRUE(form.collectDirtyRegion(dirty));
    EXPECT_EQ(dirty.bounds(), (Rect{150, 70, 180, 100}));
    // An opaque form covers its view, not its whole content.
    OV::GP::Region opaque;
    EXPECT_TRUE(form.getOpaqueRegion(opaque));
    EXPECT_EQ(opaque.bounds(), (Rect{0, 0, 188, 138}));
}

} // namespace scrollable_form_test

namespace scrollable_form_test {

// A window's size change passes through the forms of a one-form window; its
// record holds no point, and none is read from it.
TEST(ScrollableForm, AWindowsSizeChangeIsPassedOnWithoutReadingAPoint)
{
    ScrolledForm s;
    auto change = std::make_unique<OV::UIA::SizeChangeRecord>();
    change->state = OV::UIA::kSizeRestored;
    s.form.handleEvent(WindowEvent::kSizeChanged, change.get());
    EXPECT_TRUE(s.patch->seen.empty());
}

} // namespace scrollable_form_test

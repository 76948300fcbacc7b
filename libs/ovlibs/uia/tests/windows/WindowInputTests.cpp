// Pointer input by xdotool, field by field, and what a window presents as the
// X server holds it.

#include "WindowTestServer.h"

#include "uia/DeviceContext.h"
#include "uia/KeyCodes.h"
#include "uia/Picture.h"
#include "uia/WindowImpl.h"

#include "XServerReadBack.h"

#include <algorithm>

#include <string>

namespace window_input_tests {

using namespace window_tests;
using OV::UIA::WindowProperties;
namespace WindowEvent = OV::UIA::WindowEvent;
using Fields = std::vector<int64_t>;

// Gives each test a visible, focused window with the pointer parked outside it, so that entering
// can be observed. Tests move and click with xdotool, wait for a number of events, and compare the
// recorded fields; the later ones read pixels back from the X server instead.
class WindowInputTests : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        if (IsSkipped()) return;
        // The pointer starts outside every window.
        server().run({"xdotool", "mousemove", "1200", "1000"});
        window.create(sizedProperties(100, 100, 200, 150));
        ASSERT_NE(window.getNativeHandle(), nullptr);
        window.show(true);
        ASSERT_TRUE(server().pumpUntil([&] { return window.isVisible(); }));
        window.setFocus();
        server().pumpPending();
        window.events.clear();
        // xdotool takes the window id as text, and the id exists only once the native window has
        // been created.
        id = std::to_string(xWindowOf(window));
    }
    // Moves the pointer to client (x, y) of the window.
    void moveTo(int x, int y)
    {
        // With --window the coordinates count from the window's own corner, so a test can compare
        // them directly with the reported position.
        server().run({"xdotool", "mousemove", "--window", id, std::to_string(x), std::to_string(y)});
    }
    bool waitFor(int32_t code, size_t count = 1)
    {
        // Counts all events of the code since the list was last cleared, not just new ones, so
        // successive waits need growing numbers.
        return server().pumpUntil([&] { return window.of(code).size() >= count; });
    }

    RecordingWindow<OV::UIA::StandaloneWindow> window;
    std::string id;
};

TEST_F(WindowInputTests, EnteringMovingAndLeavingReportTheClientPosition)
{
    moveTo(20, 30);
    ASSERT_TRUE(waitFor(WindowEvent::kMouseMove));
    const auto codes = window.codes();
    const auto enter = std::find(codes.begin(), codes.end(), WindowEvent::kMouseEnter);
    const auto move = std::find(codes.begin(), codes.end(), WindowEvent::kMouseMove);
    ASSERT_NE(enter, codes.end());
    EXPECT_LT(enter, move) << "1004 comes before the first move";
    // Moving about inside must not report a second entry.
    EXPECT_EQ(window.of(WindowEvent::kMouseEnter).size(), 1u);
    // The fields are x, y and the modifier keys, here none.
    EXPECT_EQ(window.of(WindowEvent::kMouseMove).back().fields, (Fields{20, 30, 0}));
    server().run({"xdotool", "mousemove", "1200", "1000"});
    ASSERT_TRUE(waitFor(WindowEvent::kMouseLeave));
}

// Button events pile up over the first three steps: a left click fills 0 and 1, a right click 2
// and 3, the double click 4 to 7.
TEST_F(WindowInputTests, ButtonsReportDownUpAndDoubleClickAndDragsWhileCaptured)
{
    moveTo(40, 50);
    server().run({"xdotool", "click", "1"});
    ASSERT_TRUE(waitFor(WindowEvent::kMouseButton, 2));
    auto buttons = window.of(WindowEvent::kMouseButton);
    EXPECT_EQ(buttons[0].fields, (Fields{40, 50, 0, OV::UIA::kLeftButton, OV::UIA::kButtonDown}));
    EXPECT_EQ(buttons[1].fields, (Fields{40, 50, 0, OV::UIA::kLeftButton, OV::UIA::kButtonUp}));

    server().run({"xdotool", "click", "3"});
    ASSERT_TRUE(waitFor(WindowEvent::kMouseButton, 4));
    EXPECT_EQ(window.of(WindowEvent::kMouseButton)[2].fields,
        (Fields{40, 50, 0, OV::UIA::kRightButton, OV::UIA::kButtonDown}));

    // Far from the clicks before, so that the next two start a new run of clicks.
    moveTo(150, 120);
    server().run({"xdotool", "click", "--repeat", "2", "--delay", "30", "1"});
    // The run arrives as down (4), up (5), double click (6), up (7); the second press reports a
    // double click in place of a down.
    ASSERT_TRUE(waitFor(WindowEvent::kMouseButton, 8));
    // The earlier list is a copy and does not grow, so it is fetched again.
    buttons = window.of(WindowEvent::kMouseButton);
    EXPECT_EQ(buttons[4].fields, (Fields{150, 120, 0, OV::UIA::kLeftButton, OV::UIA::kButtonDown}));
    EXPECT_EQ(buttons[6].fields, (Fields{150, 120, 0, OV::UIA::kLeftButton, OV::UIA::kDoubleClick}));

    // Earlier calls to moveTo reported plain moves, which would break the check below that there
    // are none.
    window.events.clear();
    server().run({"xdotool", "mousedown", "1"});
    moveTo(70, 80);
    server().run({"xdotool", "mouseup", "1"});
    ASSERT_TRUE(waitFor(WindowEvent::kMouseButton, 2));
    // Asserted because back() on an empty list is undefined.
    ASSERT_FALSE(window.of(WindowEvent::kMouseDrag).empty());
    EXPECT_EQ(window.of(WindowEvent::kMouseDrag).back().fields, (Fields{70, 80, 0}));
    EXPECT_TRUE(window.of(WindowEvent::kMouseMove).empty()) << "moves with a button held are drags";
}

TEST_F(WindowInputTests, WheelNotchesAre120AndShiftMakesThemHorizontal)
{
    moveTo(10, 10);
    // X reports the wheel as buttons: 4 is a notch up and 5 a notch down, hence +120 and -120
    // below.
    server().run({"xdotool", "click", "4"});
    server().run({"xdotool", "click", "5"});
    // A single xdotool call chains all three steps, so Shift is down for this click and up again
    // afterwards.
    server().run({"xdotool", "keydown", "shift", "click", "4", "keyup", "shift"});
    ASSERT_TRUE(waitFor(WindowEvent::kMouseWheel, 3));
    const auto wheels = window.of(WindowEvent::kMouseWheel);
    EXPECT_EQ(wheels[0].fields[3], 120);
    // Field 4 tells the direction, 1 for vertical and 0 for horizontal; field 3 is the distance
    // and field 2 the modifier keys.
    EXPECT_EQ(wheels[0].fields[4], 1);
    EXPECT_EQ(wheels[1].fields[3], -120);
    EXPECT_EQ(wheels[2].fields[4], 0) << "vertical 0 under Shift";
    EXPECT_EQ(wheels[2].fields[2], OV::UIA::kKeyShift);
}

TEST_F(WindowInputTests, RelativeMouseReportsMotionFromTheLastPosition)
{
    moveTo(30, 40);
    // A move has to be reported first, so that there is a last position to compare with.
    ASSERT_TRUE(waitFor(WindowEvent::kMouseMove));
    std::vector<OV::UIA::RelativeMotionRecord> motions;
    window.handler = [&](int32_t code, void* data) {
        if (code == WindowEvent::kRelativeMotion) motions.push_back(*static_cast<OV::UIA::RelativeMotionRecord*>(data));
        return false;
    };
    window.impl()->beginRelativeMouse();
    server().run({"xdotool", "mousemove_relative", "--", "12", "6"});
    ASSERT_TRUE(server().pumpUntil([&] { return !motions.empty(); }));
    window.impl()->endRelativeMouse();
    // The position is the last one a move reported before it.
    Fields last{30, 40, 0};
    // Further moves may be reported before the first relative motion, so the expected position is
    // not fixed at 30, 40 but taken from the latest move or drag ahead of it.
    for (const auto& event : window.events) {
        if (event.code == WindowEvent::kRelativeMotion) break;
        if (event.code == WindowEvent::kMouseMove || event.code == WindowEvent::kMouseDrag) last = event.fields;
    }
    EXPECT_EQ(motions[0].x, last[0]);
    EXPECT_EQ(motions[0].y, last[1]);
    // Only the direction is checked; the amounts need not equal the 12 and 6 that were sent.
    EXPECT_GT(motions[0].dx, 0.0);
    EXPECT_GT(motions[0].dy, 0.0);
}

// Paints a picture of its own through the window's context.
template <class Base>
class PaintingWindow : public Base {
public:
    // The colour function gets client x and y and returns the pixel as 0xAARRGGBB.
    explicit PaintingWindow(uint32_t (*colour)(int32_t, int32_t)) : colour_(colour) { }
    bool onEvent(int32_t code, void* data, intptr_t extra) override
    {
        // Everything but painting keeps the base window's behaviour.
        if (code != WindowEvent::kPaint) return Base::onEvent(code, data, extra);
        const OV::UIA::Size size = this->getSize(true);
        // The picture is filled only when the client size differs from its own; later paints
        // present the same pixels again.
        if (picture.width() != size.width || picture.height() != size.height) {
            picture.setSize(size.width, size.height, true);
            // Pixels lie row after row: in a picture 64 wide, (10, 12) is at 12 * 64 + 10 = 778.
            for (int32_t y = 0; y < size.height; ++y)
                for (int32_t x = 0; x < size.width; ++x) picture.pixels()[y * size.width + x] = colour_(x, y);
        }
        static_cast<OV::UIA::DeviceContext*>(data)->presentPicture(picture);
        ++paints;
        return true;
    }
    OV::UIA::Picture picture;
    // Lets a test wait until the window has painted at least once.
    int paints = 0;

private:
    uint32_t (*colour_)(int32_t, int32_t);
};

// Makes shifted or swapped pixels show up, since the colour changes with x and y. At (10, 12) red
// is 30, green 60 and blue 22, giving 0xFF1E3C16. In the 64 by 48 window red reaches 189 and green
// 235, so neither spills into the next channel.
uint32_t gradient(int32_t x, int32_t y)
{
    return 0xFF000000u | uint32_t(x * 3) << 16 | uint32_t(y * 5) << 8 | uint32_t((x + y) & 0xFF);
}
uint32_t solidRed(int32_t, int32_t) { return 0xFFFF0000u; }

// Puts a red child window on a parent with a gradient and compares the server's image of the
// parent with both, pixel by pixel.
TEST_F(WindowInputTests, APresentedPictureIsWhatTheServerHolds)
{
    PaintingWindow<OV::UIA::StandaloneWindow> painted(gradient);
    painted.create(sizedProperties(320, 300, 64, 48));
    painted.show(true);
    ASSERT_TRUE(server().pumpUntil([&] { return painted.paints > 0; }));
    PaintingWindow<OV::UIA::ChildWindow> child(solidRed);
    WindowProperties properties = sizedProperties(10, 12, 20, 16);
    properties.flags |= WindowProperties::kParentGiven;
    properties.parent = &painted;
    child.create(properties);
    child.show(true);
    ASSERT_TRUE(server().pumpUntil([&] { return child.paints > 0; }));
    // The counter rises inside the paint handler, so whatever is still pending is dealt with
    // before the image is read.
    server().pumpPending();

    const ServerImage image = server().capture(xWindowOf(painted));
    // The size is asserted first because the loops below read every pixel of a 64 by 48 image.
    ASSERT_EQ(image.width, 64);
    ASSERT_EQ(image.height, 48);
    int wrong = 0;
    for (int32_t y = 0; y < 48; ++y)
        for (int32_t x = 0; x < 64; ++x) {
            // The child starts at (10, 12) and is 20 by 16, so it covers x 10 to 29 and y 12 to
            // 27.
            const bool inChild = x >= 10 && x < 30 && y >= 12 && y < 28;
            // Alpha is masked off for the comparison: solid red 0xFFFF0000 becomes 0xFF0000.
            const uint32_t expected = (inChild ? solidRed(x, y) : gradient(x, y)) & 0xFFFFFF;
            // Counts every wrong pixel but prints only the first five, so a wholly wrong image
            // does not flood the log.
            if (image.at(x, y) != expected && wrong++ < 5)
                ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << image.at(x, y) << " not " << expected;
        }
    EXPECT_EQ(wrong, 0);
}

TEST_F(WindowInputTests, AWindowThatPaintsNothingShowsItsBackgroundColour)
{
    OV::UIA::PopupWindow plain;
    WindowProperties properties = sizedProperties(400, 300, 30, 20);
    properties.flags |= WindowProperties::kBackgroundGiven;
    // Read as blue 0x33, green 0x66 and red 0x99, this is 0x996633 in the server's image.
    properties.backgroundColour = 0x00336699; // 0x00BBGGRR
    plain.create(properties);
    plain.show(true);
    ServerImage image;
    // This window has no paint counter, so the image is captured again until the colour is there.
    // The width is checked first, so no pixel is read from an image of another width.
    ASSERT_TRUE(server().pumpUntil([&] {
        image = server().capture(xWindowOf(plain));
        return image.width == 30 && image.at(0, 0) == 0x996633u;
    }));
    // The last pixel of the 30 by 20 window, opposite the corner tested above.
    EXPECT_EQ(image.at(29, 19), 0x996633u);
}

// A pop-up that paints itself by the layered update, as the toolkit does.
class LayeredWindow : public OV::UIA::PopupWindow {
public:
    bool onEvent(int32_t code, void* data, intptr_t extra) override
    {
        if (code != WindowEvent::kPaint) return OV::UIA::PopupWindow::onEvent(code, data, extra);
        // Hands over the whole picture with its alpha and leaves the device context in data
        // unused. The test has to fill the picture before the window is shown.
        impl()->updateLayered(picture);
        ++paints;
        return true;
    }
    OV::UIA::Picture picture;
    int paints = 0;
};

TEST_F(WindowInputTests, ALayeredWindowIsShapedByItsAlpha)
{
    LayeredWindow layered;
    WindowProperties properties = sizedProperties(600, 500, 40, 40);
    properties.options = OV::UIA::WindowOption::kLayered | OV::UIA::WindowOption::kPopupStyle;
    layered.create(properties);
    ASSERT_TRUE(layered.isLayered());
    OV::UIA::Picture& picture = layered.picture;
    picture.setSize(40, 40, true);
    // A disc of radius 15 in the middle; alpha 0 around it.
    const auto inside = [](int32_t x, int32_t y) { return (x - 20) * (x - 20) + (y - 20) * (y - 20) <= 15 * 15; };
    // The edge belongs to the disc: (20, 5) gives 225, equal to 15 * 15, and is inside, while (20,
    // 4) gives 256 and is not. Pixels outside are white with alpha 0, so the alpha alone has to
    // keep them out of the shape.
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 40; ++x) picture.pixels()[y * 40 + x] = inside(x, y) ? 0xFF20C040u : 0x00FFFFFFu;
    layered.show(true);
    ASSERT_TRUE(server().pumpUntil([&] { return layered.paints > 0; }));
    server().pumpPending();

    const uint64_t window = xWindowOf(layered);
    const std::vector<OV::UIA::Rect> shape = native_window_test::shapeRectangles(window);
    const std::vector<uint32_t> pixels = native_window_test::readPixels(window, {0, 0, 40, 40});
    // One value for each of the 40 by 40 pixels, asserted before the loop indexes them.
    ASSERT_EQ(pixels.size(), 1600u);
    int wrong = 0;
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 40; ++x) {
            // Right and bottom edges are exclusive, so neighbouring rectangles do not overlap.
            const bool shaped = std::any_of(shape.begin(), shape.end(),
                [&](const OV::UIA::Rect& r) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; });
            // A pixel is wrong if shape and disc disagree, or if it lies in the disc with another
            // colour; the colour outside is not looked at.
            if (shaped != inside(x, y) || (inside(x, y) && pixels[size_t(y) * 40 + size_t(x)] != 0x20C040u))
                if (wrong++ < 5) ADD_FAILURE() << "pixel " << x << "," << y << " shaped " << shaped;
        }
    EXPECT_EQ(wrong, 0);
}

} // namespace window_input_tests

/*
 * Checks windows against what the X server holds for them, rather than against the window object's
 * answers alone. The tests make windows through the fixture, change them by their own methods or
 * through xdotool as a second client, and read the result back as text from xprop and xwininfo.
 * Changes travel as events, so many checks sit inside pumpUntil, which repeats them until they
 * hold; where a test reads without pumping, what the window does not yet know is part of the case.
 * Each recorder is declared before its window, so it is still there for events sent while the
 * window goes.
 */
#include "NativeWindowFixture.h"
#include "XServerReadBack.h"

namespace native_window_test {

using platform::NativeEventType;
using platform::NativeWindowKind;
using platform::NativeWindowOptions;

namespace properties_test {

// A literal match, case and spaces included: expected texts have to be spelled exactly as the X
// tools print them.
bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

} // namespace properties_test

using properties_test::contains;

TEST_F(NativeWindowTest, EachKindCarriesItsXProperties)
{
    EventRecorder ownerEvents;
    auto owner = makeWindow(placed(NativeWindowKind::kNormal, 40, 40, 200, 100), ownerEvents);
    ASSERT_NE(owner, nullptr);
    const std::string ownerId = hexId(owner->xWindow());

    // One row: the options a window is made with and the properties the server must then show. A
    // false flag is checked too, as the absence of its text.
    struct Case {
        const char* name;
        NativeWindowOptions options;
        const char* type;
        bool transient;
        bool fixed; // min = max = 120 by 80
        bool above;
        bool input;
        bool frameless;
    };
    // Takes the options by value, so each row changes its own copy and base stays a plain 120 by
    // 80 window for the next row.
    auto with = [](NativeWindowOptions options, auto change) {
        change(options);
        return options;
    };
    const NativeWindowOptions base = placed(NativeWindowKind::kNormal, 300, 300, 120, 80);
    const Case cases[] = {
        {"main", base, "_NET_WM_WINDOW_TYPE_NORMAL", false, false, false, true, false},
        {"fixed-size main", with(base, [](auto& o) { o.fixedSize = true; }), "_NET_WM_WINDOW_TYPE_NORMAL", false,
         true, false, true, false},
        {"frameless main", with(base, [](auto& o) { o.frameless = true; }), "_NET_WM_WINDOW_TYPE_NORMAL", false,
         false, false, true, true},
        {"utility above", with(base, [&](auto& o) {
             o.kind = NativeWindowKind::kUtility;
             // The owner is what makes the row transient. It is a plain pointer, valid because the
             // owner window is declared before the loop and outlives each window made there.
             o.owner = owner.get();
             o.above = true;
         }),
         "_NET_WM_WINDOW_TYPE_UTILITY", true, false, true, true, false},
        {"unfocused menu", with(base, [&](auto& o) {
             o.kind = NativeWindowKind::kPopupMenu;
             o.owner = owner.get();
             // This is what turns the expected input hint to False; the other rows leave it alone
             // and expect True.
             o.noFocus = true;
             o.frameless = true;
         }),
         "_NET_WM_WINDOW_TYPE_POPUP_MENU", true, false, false, false, true},
    };
    for (const Case& c : cases) {
        // Names the row in any failure below, as all rows share the same checks.
        SCOPED_TRACE(c.name);
        EventRecorder events;
        auto window = makeWindow(c.options, events);
        ASSERT_NE(window, nullptr);
        // Presenting keeps the X window (and its properties) as it is.
        const std::vector<uint32_t> pixels(120 * 80, 0xFF336699u);
        const OV::GP::Rect all{0, 0, 120, 80};
        // The last 120 is the row stride, counted in pixels and not in bytes.
        window->present({pixels.data(), 120, 80, 120}, &all, 1);
        const std::string props = x({"xprop", "-id", hexId(window->xWindow())});
        EXPECT_TRUE(contains(props, std::string("_NET_WM_WINDOW_TYPE(ATOM) = ") + c.type)) << props;
        EXPECT_EQ(contains(props, "WM_TRANSIENT_FOR(WINDOW): window id # " + ownerId), c.transient) << props;
        // Both bounds must be there for a row to count as fixed: a window with only a minimum or
        // only a maximum reads as false.
        EXPECT_EQ(contains(props, "program specified minimum size: 120 by 80") &&
                      contains(props, "program specified maximum size: 120 by 80"),
                  c.fixed)
            << props;
        EXPECT_EQ(contains(props, "_NET_WM_STATE_ABOVE"), c.above) << props;
        EXPECT_TRUE(contains(props, std::string("Client accepts input or input focus: ") + (c.input ? "True" : "False")))
            << props;
        // Motif hints with the decorations flag and no decorations.
        EXPECT_EQ(contains(props, "_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x2, 0x0, 0x0"), c.frameless) << props;
    }
}

TEST_F(NativeWindowTest, GeometryIsWhatTheServerHolds)
{
    EventRecorder events;
    auto window = makeWindow(placed(NativeWindowKind::kNormal, 100, 120, 300, 200), events);
    ASSERT_NE(window, nullptr);
    const std::string id = hexId(window->xWindow());
    // Builds the rectangle from xwininfo's text, with right and bottom exclusive: left 100 and
    // width 300 give right 400. A label that is not found reads as -1, so the comparison fails
    // instead of std::stoi throwing.
    auto serverRect = [&] {
        const std::string info = x({"xwininfo", "-id", id});
        auto field = [&](const std::string& name) {
            const size_t at = info.find(name);
            return at == std::string::npos ? -1 : std::stoi(info.substr(at + name.size()));
        };
        const int left = field("Absolute upper-left X:");
        const int top = field("Absolute upper-left Y:");
        return OV::GP::Rect{left, top, left + field("Width:"), top + field("Height:")};
    };
    EXPECT_EQ(window->getRect(true), (OV::GP::Rect{100, 120, 400, 320}));
    EXPECT_EQ(serverRect(), window->getRect(true));
    // The client area starts at the window's corner 100, 120, so 5, 6 lands on 105, 126, and the
    // way back subtracts the same corner.
    EXPECT_EQ(window->clientToScreen({5, 6}), (OV::GP::Point{105, 126}));
    EXPECT_EQ(window->screenToClient({105, 126}), (OV::GP::Point{5, 6}));

    window->setRect({50, 60, 450, 310}, true);
    // The resize event carries the new size in x and y: 450 - 50 = 400 and 310 - 60 = 250.
    ASSERT_TRUE(pumpUntil([&] {
        const auto* resized = events.find(NativeEventType::kResized);
        return resized != nullptr && resized->x == 400 && resized->y == 250;
    }));
    EXPECT_EQ(serverRect(), (OV::GP::Rect{50, 60, 450, 310}));

    // No window manager runs here: the window takes the states itself.
    window->minimise();
    // The state and its event are checked straight after the call, with no pumping; only the
    // unmapping on the server is waited for.
    EXPECT_TRUE(window->isMinimised());
    EXPECT_FALSE(window->isVisible());
    EXPECT_NE(events.find(NativeEventType::kMinimised), nullptr);
    ASSERT_TRUE(pumpUntil([&] { return !isMapped(window->xWindow()); }));
    // A new rectangle while minimised is the one it comes back with.
    window->setRect({70, 80, 370, 280}, true);
    window->restore();
    EXPECT_FALSE(window->isMinimised());
    EXPECT_NE(events.find(NativeEventType::kRestored), nullptr);
    // Both conditions are waited for together, since being mapped again does not by itself show
    // that the new rectangle has arrived.
    ASSERT_TRUE(pumpUntil([&] { return isMapped(window->xWindow()) && serverRect() == OV::GP::Rect{70, 80, 370, 280}; }));

    const OV::GP::Rect work = window->workArea();
    // The work area is expected to be the whole screen of the test server, so the maximised and
    // the full-screen window are both compared with it below.
    EXPECT_EQ(work, (OV::GP::Rect{0, 0, testing_support::XvfbServer::kWidth, testing_support::XvfbServer::kHeight}));
    window->maximise();
    EXPECT_TRUE(window->isMaximised());
    ASSERT_TRUE(pumpUntil([&] { return serverRect() == work; }));
    window->restore();
    ASSERT_TRUE(pumpUntil([&] { return serverRect() == OV::GP::Rect{70, 80, 370, 280}; }));

    window->setFullScreen(true);
    EXPECT_TRUE(window->isFullScreen());
    ASSERT_TRUE(pumpUntil([&] { return serverRect() == work; }));
    // Here the window and the server differ: the server holds the whole work area while getRect
    // still gives the 300 by 200 rectangle from before.
    EXPECT_EQ(window->getRect(true), (OV::GP::Rect{70, 80, 370, 280})) << "the rectangle it returns to";
    window->setFullScreen(false);
    EXPECT_FALSE(window->isFullScreen());
    ASSERT_TRUE(pumpUntil([&] { return serverRect() == OV::GP::Rect{70, 80, 370, 280}; }));
}

// A size another client gave the window (as a window manager does while the
// user drags its corner) that the program has not heard of yet: new size
// limits and a move keep it, where SDL's own setters sent the old size back.
TEST_F(NativeWindowTest, SizeLimitsAndAMoveKeepASizeTheProgramHasNotHeardOf)
{
    EventRecorder events;
    auto window = makeWindow(placed(NativeWindowKind::kNormal, 100, 120, 300, 200), events);
    ASSERT_NE(window, nullptr);
    const std::string id = hexId(window->xWindow());
    auto serverSize = [&] {
        const std::string info = x({"xwininfo", "-id", id});
        auto field = [&](const std::string& name) {
            const size_t at = info.find(name);
            return at == std::string::npos ? -1 : std::stoi(info.substr(at + name.size()));
        };
        return std::make_pair(field("Width:"), field("Height:"));
    };
    // Not pumped: the window's own idea of its size stays 300 by 200.
    ASSERT_EQ(run({"xdotool", "windowsize", id, "360", "240"}), 0);
    // Makes sure the foreign size has reached the server before the next calls, otherwise they
    // would be tested against the old 300 by 200.
    ASSERT_EQ(serverSize(), std::make_pair(360, 240));
    // The limits leave room for 360 by 240, so they give no reason of their own to change the
    // size.
    window->setSizeLimits(200, 150, 800, 600);
    window->setPosition({110, 130}, true);
    // Still no pumping: the size must have survived both calls while the window had not processed
    // the change.
    ASSERT_EQ(serverSize(), std::make_pair(360, 240));
    const std::string hints = x({"xprop", "-id", id, "WM_NORMAL_HINTS"});
    EXPECT_TRUE(contains(hints, "program specified minimum size: 200 by 150")) << hints;
    EXPECT_TRUE(contains(hints, "program specified maximum size: 800 by 600")) << hints;
    // Once the events are pumped the window learns both changes: 110 + 360 = 470 and 130 + 240 =
    // 370.
    ASSERT_TRUE(pumpUntil([&] { return window->getRect(true) == OV::GP::Rect{110, 130, 470, 370}; }))
        << window->getRect(true).left << "," << window->getRect(true).top << " " << window->getRect(true).width()
        << "x" << window->getRect(true).height();
    // Limits taken away again leave no bound.
    window->setSizeLimits(0, 0, 0, 0);
    const std::string none = x({"xprop", "-id", id, "WM_NORMAL_HINTS"});
    EXPECT_FALSE(contains(none, "minimum size")) << none;
    EXPECT_FALSE(contains(none, "maximum size")) << none;
}

TEST_F(NativeWindowTest, FixedSizeFollowsANewSizeAndDestroyIsTheLastEvent)
{
    EventRecorder events;
    NativeWindowOptions options = placed(NativeWindowKind::kNormal, 200, 200, 160, 90);
    options.fixedSize = true;
    auto window = makeWindow(options, events);
    ASSERT_NE(window, nullptr);
    // A fixed size is held by equal minimum and maximum hints, so both must move from 160 by 90 to
    // 180 by 100 along with the window.
    window->setSize(180, 100, true);
    ASSERT_TRUE(pumpUntil([&] { return window->getRect(true).width() == 180; }));
    const std::string props = x({"xprop", "-id", hexId(window->xWindow()), "WM_NORMAL_HINTS"});
    EXPECT_TRUE(contains(props, "program specified minimum size: 180 by 100")) << props;
    EXPECT_TRUE(contains(props, "program specified maximum size: 180 by 100")) << props;

    window->setTitle("Tessaro *");
    EXPECT_TRUE(contains(x({"xprop", "-id", hexId(window->xWindow()), "_NET_WM_NAME"}), "\"Tessaro *\""));

    EventRecorder childEvents;
    NativeWindowOptions childOptions;
    childOptions.kind = NativeWindowKind::kChild;
    childOptions.owner = window.get();
    auto child = makeWindow(childOptions, childEvents, false);
    ASSERT_NE(child, nullptr);
    // Only the native windows go here. The objects live to the end of the test, so exists() and
    // xWindow() can still be asked, and the latter then gives 0.
    window->destroy();
    EXPECT_FALSE(window->exists());
    EXPECT_FALSE(child->exists()) << "children go with their parent";
    ASSERT_FALSE(childEvents.events.empty());
    EXPECT_EQ(childEvents.events.back().type, NativeEventType::kDestroyed);
    ASSERT_FALSE(events.events.empty());
    EXPECT_EQ(events.events.back().type, NativeEventType::kDestroyed);
    EXPECT_EQ(window->xWindow(), 0u);
}

TEST_F(NativeWindowTest, StoppingVideoDestroysTheWindowsFirstAndVideoStartsAgain)
{
    EventRecorder events;
    auto window = makeWindow(placed(NativeWindowKind::kNormal, 150, 150, 100, 80), events);
    ASSERT_NE(window, nullptr);
    // The point lies inside the window, which spans 150, 150 to 250, 230; the motion event proves
    // the pointer is over it before the cursor is set.
    run({"xdotool", "mousemove", "160", "160"});
    ASSERT_TRUE(pumpUntil([&] { return events.find(NativeEventType::kMotion) != nullptr; }));
    window->setCursor(2); // over the window: the hand is made and shown
    pump_->stopVideo();
    EXPECT_FALSE(pump_->hasVideo());
    EXPECT_FALSE(window->exists());
    ASSERT_FALSE(events.events.empty());
    EXPECT_EQ(events.events.back().type, NativeEventType::kDestroyed);
    std::string error;
    // Without video, creation gives null and puts a reason in the error text.
    EXPECT_EQ(platform::NativeWindow::create(placed(NativeWindowKind::kNormal, 0, 0, 10, 10), error), nullptr);
    EXPECT_FALSE(error.empty());

    ASSERT_TRUE(pump_->startVideo());
    EventRecorder again;
    auto second = makeWindow(placed(NativeWindowKind::kNormal, 150, 150, 100, 80), again);
    ASSERT_NE(second, nullptr);
    // The pointer was left at 160, 160, so another point inside the new window is used to make it
    // move again.
    run({"xdotool", "mousemove", "170", "170"});
    ASSERT_TRUE(pumpUntil([&] { return again.find(NativeEventType::kMotion) != nullptr; }));
    second->setCursor(2); // a new hand: the first video's cursors went with it
    EXPECT_NE(second->xWindow(), 0u);
}

// SDL wakes its waiting loop by an event to a window that may have just been
// destroyed; the server's error must not end the program.
TEST_F(NativeWindowTest, AnEventToAWindowThatWentIsNoError)
{
    EventRecorder events;
    auto window = makeWindow(placed(NativeWindowKind::kNormal, 40, 40, 60, 40), events);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(sendEventToGoneWindow());
    // Getting this far is part of the check, because Xlib's default error handler ends the
    // process.
    EXPECT_TRUE(isMapped(window->xWindow()));
}

} // namespace native_window_test

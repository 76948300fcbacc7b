/*
 * Drives native windows with real X input from xdotool and checks the events their listeners
 * record. The tests follow one pattern: place the pointer or focus, note how many events there
 * are, send input, pump until the expected event is in, then look only at events from the noted
 * index on. Screen positions go in and client positions come out, so with the client area at (100,
 * 100) the expected values are 100 less on both axes. Where a result is checked without pumping in
 * between, the window must deliver it within the call itself.
 */
#include "NativeWindowFixture.h"

#include <SDL2/SDL.h>

#include <cmath>
#include <cstring>

namespace native_window_test {

using platform::NativeEvent;
using platform::NativeEventType;
using platform::NativeWindow;
using platform::NativeWindowKind;
using platform::NativeWindowOptions;
namespace button = platform::native_button;
namespace click = platform::native_click;

namespace input_test {

// A main window with its client area at (100, 100), 200 × 150.
NativeWindowOptions mainAt100()
{
    NativeWindowOptions options;
    options.positionGiven = true;
    options.x = 100;
    options.y = 100;
    options.width = 200;
    options.height = 150;
    return options;
}

// Returns copies, so the result stays valid when further pumping makes the recorder's own list
// grow and move.
std::vector<NativeEvent> ofType(const EventRecorder& recorder, NativeEventType type, size_t from = 0)
{
    std::vector<NativeEvent> found;
    for (size_t i = from; i < recorder.events.size(); ++i)
        if (recorder.events[i].type == type)
            found.push_back(recorder.events[i]);
    return found;
}

// Receives events that concern the whole program and no single window, such as a change of
// keyboard layout.
struct Sink : platform::NativeEventSink {
    std::vector<NativeEventType> events;
    void onApplicationEvent(const NativeEvent& event) override { events.push_back(event.type); }
};

} // namespace input_test

using input_test::mainAt100;
using input_test::ofType;

TEST_F(NativeWindowTest, ButtonsCarryClickKindsAndThePointerEntersBeforeItMoves)
{
    EventRecorder events;
    auto window = makeWindow(mainAt100(), events);
    ASSERT_NE(window, nullptr);
    // Showing the window has already recorded events; searches from here on skip them.
    const size_t start = events.events.size();
    run({"xdotool", "mousemove", "150", "130"});
    ASSERT_TRUE(pumpUntil([&] { return events.find(NativeEventType::kMotion, start) != nullptr; }));
    const size_t enter = events.indexOf(NativeEventType::kEnter, start);
    ASSERT_NE(enter, size_t(-1));
    EXPECT_LT(enter, events.indexOf(NativeEventType::kMotion, start));
    // Screen (150, 130) less the client origin (100, 100).
    EXPECT_EQ(events.events[enter].x, 50);
    EXPECT_EQ(events.events[enter].y, 30);

    // Left twice (the second press is the double click), right, middle.
    run({"xdotool", "click", "--repeat", "2", "--delay", "10", "1"});
    run({"xdotool", "click", "3"});
    // Screen (250, 200) is (150, 100) in the client area. Moving and clicking in one command keeps
    // the two in order.
    run({"xdotool", "mousemove", "250", "200", "click", "2"});
    // Four clicks, each with a press and a release.
    ASSERT_TRUE(pumpUntil([&] { return ofType(events, NativeEventType::kButton, start).size() >= 8; }));
    struct Expected {
        int32_t button;
        int32_t clicks;
        int32_t x;
        int32_t y;
    };
    // The second press comes as a double click in place of a plain press, while its release is an
    // ordinary one. The other buttons begin a new run and so report plain presses.
    const Expected expected[] = {
        {button::kLeft, click::kDown, 50, 30},        {button::kLeft, click::kUp, 50, 30},
        {button::kLeft, click::kDoubleClick, 50, 30}, {button::kLeft, click::kUp, 50, 30},
        {button::kRight, click::kDown, 50, 30},       {button::kRight, click::kUp, 50, 30},
        {button::kMiddle, click::kDown, 150, 100},    {button::kMiddle, click::kUp, 150, 100},
    };
    const auto buttons = ofType(events, NativeEventType::kButton, start);
    // Ends the test on a wrong count, since the loop below indexes the expected values by the same
    // number.
    ASSERT_EQ(buttons.size(), std::size(expected));
    for (size_t i = 0; i < buttons.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(buttons[i].button, expected[i].button);
        EXPECT_EQ(buttons[i].clicks, expected[i].clicks);
        EXPECT_EQ(buttons[i].x, expected[i].x);
        EXPECT_EQ(buttons[i].y, expected[i].y);
    }

    const size_t beforeLeave = events.events.size();
    run({"xdotool", "mousemove", "600", "600"});
    ASSERT_TRUE(pumpUntil([&] { return events.find(NativeEventType::kLeave, beforeLeave) != nullptr; }));
}

TEST_F(NativeWindowTest, WheelNotchesAreMultiplesOf120AndShiftMakesThemHorizontal)
{
    EventRecorder events;
    auto window = makeWindow(mainAt100(), events);
    ASSERT_NE(window, nullptr);
    run({"xdotool", "mousemove", "110", "120"});
    // The shift key pressed further down goes to the window with the focus, so the focus has to be
    // here first.
    ASSERT_TRUE(focus(*window));
    run({"xdotool", "click", "4"});
    run({"xdotool", "click", "5"});
    run({"xdotool", "keydown", "shift", "click", "4", "keyup", "shift"});
    // X sends wheel turns as buttons: 4 is up, 5 down and 7 right.
    run({"xdotool", "click", "7"});
    ASSERT_TRUE(pumpUntil([&] { return ofType(events, NativeEventType::kWheel).size() >= 4; }));
    const auto wheel = ofType(events, NativeEventType::kWheel);
    struct Expected {
        int32_t delta;
        bool vertical;
    };
    // Up is positive and down negative. Shift turns the upward notch into a horizontal one and
    // keeps its sign, so it looks the same as the notch to the right from button 7.
    const Expected expected[] = {{120, true}, {-120, true}, {120, false}, {120, false}};
    ASSERT_EQ(wheel.size(), std::size(expected));
    for (size_t i = 0; i < wheel.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(wheel[i].wheelDelta, expected[i].delta);
        EXPECT_EQ(wheel[i].wheelVertical, expected[i].vertical);
        EXPECT_EQ(wheel[i].x, 10);
        EXPECT_EQ(wheel[i].y, 20);
    }
}

TEST_F(NativeWindowTest, CapturedMotionLeavesTheWindowAndTheCaptureGoesWithTheFocus)
{
    EventRecorder events;
    auto window = makeWindow(mainAt100(), events);
    ASSERT_NE(window, nullptr);
    run({"xdotool", "mousemove", "150", "150"});
    ASSERT_TRUE(pumpUntil([&] { return events.find(NativeEventType::kEnter) != nullptr; }));
    ASSERT_TRUE(focus(*window));
    ASSERT_TRUE(window->captureMouse(true));
    EXPECT_TRUE(window->hasCapture());
    const size_t start = events.events.size();
    run({"xdotool", "mousemove", "500", "400"});
    // Waits for the final position, as the move may be reported in more than one step: (500, 400)
    // on the screen is (400, 300) here, outside the 200 × 150 client area.
    ASSERT_TRUE(pumpUntil([&] {
        const auto moves = ofType(events, NativeEventType::kMotion, start);
        return !moves.empty() && moves.back().x == 400 && moves.back().y == 300;
    }));
    EXPECT_EQ(events.find(NativeEventType::kLeave, start), nullptr) << "a captured pointer stays";
    window->captureMouse(false);
    // Checked without pumping: the leave event held back by the capture has to be delivered during
    // the release.
    EXPECT_NE(events.find(NativeEventType::kLeave, start), nullptr) << "released outside, it has left";
    const size_t back = events.events.size();
    run({"xdotool", "mousemove", "120", "120"});
    ASSERT_TRUE(pumpUntil([&] { return events.find(NativeEventType::kMotion, back) != nullptr; }));
    // Having left, the pointer must enter again before it moves.
    EXPECT_LT(events.indexOf(NativeEventType::kEnter, back), events.indexOf(NativeEventType::kMotion, back));
    ASSERT_TRUE(window->captureMouse(true));

    // Another window takes the focus: the capture is lost, once.
    EventRecorder otherEvents;
    NativeWindowOptions otherOptions = mainAt100();
    // This window spans 600 to 800 across and the first 100 to 300, so they do not overlap.
    otherOptions.x = 600;
    auto other = makeWindow(otherOptions, otherEvents);
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(focus(*other));
    ASSERT_TRUE(pumpUntil([&] { return events.find(NativeEventType::kCaptureLost, start) != nullptr; }));
    EXPECT_FALSE(window->hasCapture());
    // The count starts before the capture was released by hand, so it also shows that a voluntary
    // release is not reported as a loss.
    EXPECT_EQ(ofType(events, NativeEventType::kCaptureLost, start).size(), 1u);
    EXPECT_NE(events.find(NativeEventType::kFocusLost, start), nullptr);
    EXPECT_NE(otherEvents.find(NativeEventType::kFocusGained), nullptr);
}

// A box whose button acts on the press goes before that press's release is
// taken in (the server sent it to the box). The next click on a window of
// the program still comes whole, whether another window stayed or the next
// one opens later.
TEST_F(NativeWindowTest, AWindowGoneBeforeItsPressWasReleasedLeavesTheNextPressToTheOthers)
{
    // In the first round the main window exists throughout; in the second it is made after the box
    // is gone, so the box's late release arrives without an older window to take it.
    for (const bool stays : {true, false}) {
        SCOPED_TRACE(stays ? "a window stays" : "the next window opens later");
        EventRecorder mainEvents;
        std::unique_ptr<NativeWindow> main;
        if (stays) {
            main = makeWindow(mainAt100(), mainEvents);
            ASSERT_NE(main, nullptr);
        }
        EventRecorder boxEvents;
        auto box = makeWindow(placed(NativeWindowKind::kUtility, 400, 100, 150, 100), boxEvents);
        ASSERT_NE(box, nullptr);
        run({"xdotool", "mousemove", "450", "130", "mousedown", "1"});
        // The press must have been taken in before the box goes, or the program would not know of
        // a held button.
        ASSERT_TRUE(pumpUntil([&] { return boxEvents.find(NativeEventType::kButton) != nullptr; }));
        // Released at the server while the box still is, then gone before
        // the pump takes the release in.
        run({"xdotool", "mouseup", "1"});
        // Nothing is pumped since the button was let go, so the release is still queued when its
        // window disappears.
        box->destroy();
        if (!stays) {
            main = makeWindow(mainAt100(), mainEvents);
            ASSERT_NE(main, nullptr);
        }
        const size_t start = mainEvents.events.size();
        // Away from the box's press: no double click.
        run({"xdotool", "mousemove", "250", "200", "click", "1"});
        // Waits for a release as the last event, so that the press before it, if reported, is
        // already in the list.
        ASSERT_TRUE(pumpUntil([&] {
            const auto buttons = ofType(mainEvents, NativeEventType::kButton, start);
            return !buttons.empty() && buttons.back().clicks == click::kUp;
        }));
        std::vector<int32_t> clicks;
        for (const NativeEvent& button : ofType(mainEvents, NativeEventType::kButton, start))
            clicks.push_back(button.clicks);
        // If the box's lost release left the button marked as held, the new press would change
        // nothing and its event would be missing, leaving a release alone.
        EXPECT_EQ(clicks, (std::vector<int32_t>{click::kDown, click::kUp})) << "the press was taken for no change";
    }
}

TEST_F(NativeWindowTest, KeysCarryScancodeKeysymAndRepeatAndTextComesApart)
{
    EventRecorder events;
    auto window = makeWindow(mainAt100(), events);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(focus(*window));
    const size_t start = events.events.size();
    // Held until the server repeats it.
    run({"xdotool", "keydown", "a"});
    // Two events are needed: the real press and at least one repeat made by the server while the
    // key is down.
    ASSERT_TRUE(pumpUntil([&] {
        const auto downs = ofType(events, NativeEventType::kKeyDown, start);
        return downs.size() >= 2 && downs.back().repeat;
    }));
    run({"xdotool", "keyup", "a"});
    run({"xdotool", "key", "shift+b"});
    // Three releases are due: a, b and the shift that goes with b.
    ASSERT_TRUE(pumpUntil([&] { return ofType(events, NativeEventType::kKeyUp, start).size() >= 3; }));
    const auto downs = ofType(events, NativeEventType::kKeyDown, start);
    EXPECT_EQ(downs[0].scancode, SDL_SCANCODE_A);
    EXPECT_EQ(downs[0].keysym, 0x61u);
    EXPECT_FALSE(downs[0].repeat);
    EXPECT_EQ(downs[1].scancode, SDL_SCANCODE_A);
    EXPECT_TRUE(downs[1].repeat);
    // Shift is pressed ahead of b, so the last key press is that of b itself.
    const NativeEvent& b = downs.back();
    EXPECT_EQ(b.scancode, SDL_SCANCODE_B);
    // 0x42 is "B"; without shift the keysym would be 0x62. The scancode names the key and is the
    // same either way.
    EXPECT_EQ(b.keysym, 0x42u) << "the shifted keysym";
    EXPECT_NE(b.keyModifiers & KMOD_SHIFT, 0);
    const auto texts = ofType(events, NativeEventType::kText, start);
    std::string typed;
    for (const NativeEvent& text : texts)
        typed += text.text;
    // How often the key repeats depends on the timing, so the text is compared at its ends: "aa"
    // from the press and the first repeat, and "B" last.
    EXPECT_EQ(typed.substr(0, 2), "aa");
    EXPECT_EQ(typed.back(), 'B');

    // On the German layout the key right of 0 is a dead acute; the
    // application hears the layout change.
    input_test::Sink sink;
    NativeWindow::setApplicationSink(&sink);
    // Changes the layout for the whole server; SetUp puts the US layout back before the next test.
    ASSERT_EQ(run({"setxkbmap", "de"}), 0);
    ASSERT_TRUE(pumpUntil([&] { return !sink.events.empty(); }));
    EXPECT_EQ(sink.events.front(), NativeEventType::kKeymapChanged);
    const size_t german = events.events.size();
    run({"xdotool", "key", "--clearmodifiers", "dead_acute"});
    ASSERT_TRUE(pumpUntil([&] { return events.find(NativeEventType::kKeyUp, german) != nullptr; }));
    const NativeEvent* dead = events.find(NativeEventType::kKeyDown, german);
    ASSERT_NE(dead, nullptr);
    // The scancode goes by the key's place, which is that of "=" on the US layout, while the
    // keysym follows the German one.
    EXPECT_EQ(dead->scancode, SDL_SCANCODE_EQUALS);
    EXPECT_EQ(dead->keysym, 0xfe51u) << "dead_acute";
    // The sink is a local of this test, so the pointer to it must be cleared before it goes out of
    // scope.
    NativeWindow::setApplicationSink(nullptr);
}

TEST_F(NativeWindowTest, ChildrenTakeThePointerOverThemAndTheKeysWithTheFocus)
{
    EventRecorder parentEvents;
    auto parent = makeWindow(mainAt100(), parentEvents);
    ASSERT_NE(parent, nullptr);
    EventRecorder childEvents;
    NativeWindowOptions options;
    options.kind = NativeWindowKind::kChild;
    options.owner = parent.get();
    options.positionGiven = true;
    options.x = 20;
    options.y = 30;
    options.width = 50;
    options.height = 40;
    auto child = makeWindow(options, childEvents);
    ASSERT_NE(child, nullptr);
    // A child is placed within its owner's client area: 100 + 20 + 1 = 121 and 100 + 30 + 2 = 132.
    EXPECT_EQ(child->clientToScreen({1, 2}), (OV::GP::Point{121, 132}));

    // Stops over the parent first, outside the child, so that the parent is entered and can then
    // report the pointer leaving.
    run({"xdotool", "mousemove", "105", "105"});
    run({"xdotool", "mousemove", "125", "135", "click", "1"});
    ASSERT_TRUE(pumpUntil([&] { return ofType(childEvents, NativeEventType::kButton).size() >= 2; }));
    const auto clicks = ofType(childEvents, NativeEventType::kButton);
    // The child's origin is at (120, 130) on the screen, so (125, 135) is (5, 5) in its own
    // pixels.
    EXPECT_EQ(clicks[0].x, 5);
    EXPECT_EQ(clicks[0].y, 5);
    EXPECT_TRUE(ofType(parentEvents, NativeEventType::kButton).empty());
    EXPECT_NE(parentEvents.find(NativeEventType::kLeave), nullptr) << "the pointer went from the parent to the child";
    EXPECT_NE(childEvents.find(NativeEventType::kEnter), nullptr);

    // The parent gets the focus first, so that giving it to the child is a real change with an
    // event of its own.
    ASSERT_TRUE(focus(*parent));
    const size_t before = childEvents.events.size();
    child->setFocus();
    // Not pumped for: between a parent and its child the focus has to change within the setFocus
    // call.
    EXPECT_TRUE(child->hasFocus());
    EXPECT_FALSE(parent->hasFocus());
    EXPECT_NE(childEvents.find(NativeEventType::kFocusGained, before), nullptr);
    run({"xdotool", "key", "x"});
    ASSERT_TRUE(pumpUntil([&] { return childEvents.find(NativeEventType::kKeyUp, before) != nullptr; }));
    EXPECT_EQ(parentEvents.find(NativeEventType::kKeyDown), nullptr);

    child->captureMouse(true);
    const size_t captured = childEvents.events.size();
    run({"xdotool", "mousemove", "290", "240"});
    ASSERT_TRUE(pumpUntil([&] {
        const auto moves = ofType(childEvents, NativeEventType::kMotion, captured);
        // 290 - 120 = 170 and 240 - 130 = 110, well beyond the child's 50 × 40.
        return !moves.empty() && moves.back().x == 170 && moves.back().y == 110;
    })) << "captured motion is in the child's pixels, outside it";
    child->captureMouse(false);
}

TEST_F(NativeWindowTest, RelativeModeHidesThePointerAndWarpPlacesIt)
{
    EventRecorder events;
    auto window = makeWindow(mainAt100(), events);
    ASSERT_NE(window, nullptr);
    run({"xdotool", "mousemove", "150", "150"});
    ASSERT_TRUE(focus(*window));
    window->warpMouse({40, 50});
    // Asks the server itself where the pointer is: 100 + 40 and 100 + 50. rfind from position 0
    // tests the start of the answer, and the blank at the end keeps a longer number such as 1500
    // from matching.
    ASSERT_TRUE(pumpUntil([&] { return x({"xdotool", "getmouselocation"}).rfind("x:140 y:150 ", 0) == 0; }));

    window->setRelativeMouse(true);
    EXPECT_TRUE(window->isRelativeMouse());
    // Relative mode takes the capture by itself, and ending it must give the capture back.
    EXPECT_TRUE(window->hasCapture());
    const size_t start = events.events.size();
    run({"xdotool", "mousemove_relative", "--", "10", "-20"});
    ASSERT_TRUE(pumpUntil([&] { return events.find(NativeEventType::kRelativeMotion, start) != nullptr; }));
    double dx = 0.0;
    double dy = 0.0;
    // Summed, because one move may arrive as several events.
    for (const NativeEvent& motion : ofType(events, NativeEventType::kRelativeMotion, start)) {
        dx += motion.dx;
        dy += motion.dy;
    }
    // The factor is about 1.061, so a move of (10, -20) is reported as roughly (10.61, -21.22):
    // scaled alike on both axes and not rounded to whole pixels.
    const double speed = 0.019 * std::pow(10.0, 1.747);
    EXPECT_NEAR(dx, 10 * speed, 1e-9);
    EXPECT_NEAR(dy, -20 * speed, 1e-9);
    window->setRelativeMouse(false);
    EXPECT_FALSE(window->isRelativeMouse());
    EXPECT_FALSE(window->hasCapture());

    const size_t after = events.events.size();
    run({"xdotool", "mousemove", "160", "170"});
    ASSERT_TRUE(pumpUntil([&] {
        const auto moves = ofType(events, NativeEventType::kMotion, after);
        // Once relative mode is off, motion comes as client positions again: (160, 170) on the
        // screen is (60, 70) here.
        return !moves.empty() && moves.back().x == 60 && moves.back().y == 70;
    }));
    window->setCursor(platform::kCursorHidden);
    // SDL_QUERY returns the state without changing it. SDL keeps one such state for the whole
    // program, so the window's choice shows there while the pointer is over it.
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE) << "the pointer is over the window";
    // Choosing any cursor but the hidden one has to bring the pointer back.
    window->setCursor(3);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
}

} // namespace native_window_test

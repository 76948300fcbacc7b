// Forms of the controls' own resource set in real windows, worked by xdotool:
// switches of each click mode, sliders by drag, wheel, keys and double
// clicks, and strips that show a frame by their value. The UI thread's timers
// are stepped, so ticks are counted; where a case is about frames, the frame
// is read back from the X server.

#include "RecordingOpener.h"
#include "SteppedTimers.h"
#include "WindowTestServer.h"
#include "XServerReadBack.h"

#include "uia/Picture.h"
#include "uia/ShellHelpers.h"
#include "vux/core/src/ControlFactory.h"
#include "vux/core/src/containers/FormManager.h"
#include "vux/core/src/controls/LevelMonitorControl.h"
#include "vux/core/src/controls/SelectorControl.h"
#include "vux/core/src/controls/SwitchControl.h"
#include "vux/core/src/forms/Form.h"
#include "vux/core/src/frames/Window.h"
#include "vux/resource/ResourceManager.h"

#include <functional>
#include <initializer_list>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace control_form_window_test {

using namespace window_tests;
using MainFrame = OV::VUX::Window<OV::UIA::StandaloneWindow>;
using OV::GP::Rect;
using OV::VUX::LevelMonitorControl;
using OV::VUX::SelectorControl;
using OV::VUX::SwitchControl;
namespace Notice = OV::VUX::ControlNotice;

// Control ids are counted per form: id 1 is a toggle switch on the first, a slider on the second
// and a level monitor on the third.
constexpr int32_t kSwitchForm = 1;
constexpr int32_t kSelectorForm = 2;
constexpr int32_t kStripForm = 3;
// A plain switch far from the others on the switch and selector forms.
constexpr int32_t kMarker = 9;
// Expected values of Heard::trigger for notices caused by input; notices sent from a timer are
// compared with ToolkitEvent::kTick instead.
constexpr int32_t kPointer = 1000;
constexpr int32_t kWheel = 1003;
constexpr int32_t kKey = 1100;
// Written without an alpha byte, because it is compared with pixels read back from the server,
// whose top byte is zero.
constexpr uint32_t kTrackColour = 0xB0B0B0;

// A notice flattened to plain values, so a test can examine it after the callback has returned.
// Fields that do not apply to the notice stay 0, so a zero state or value means something only for
// a value change of the matching control type.
struct Heard {
    int32_t id;
    int32_t code;
    int32_t trigger;
    // The switch's state or the selector's value after the change.
    int32_t state;
    float value;
};

// Keeps the notices in order of arrival and is not cleared during a test, so tests compare with a
// count taken earlier or know the running total. Set form before adding the log as a listener.
class NoticeLog : public OV::VUX::ControlListener {
public:
    bool onControlEvent(int32_t id, int32_t code, void* data) override
    {
        // The trigger is read whatever the code is, so data must point to a record that can be
        // read as a NoticeTrigger.
        Heard heard{id, code, static_cast<const OV::VUX::NoticeTrigger*>(data)->code, 0, 0.0f};
        const OV::VUX::Control* control = form != nullptr ? form->findControl(id) : nullptr;
        // Switches and selectors send the same code with different records behind the void
        // pointer, so the control's type decides the cast. Without a form, control is null, both
        // casts give null, and id, code and trigger are still logged.
        if (code == Notice::kValueChanged && dynamic_cast<const SwitchControl*>(control) != nullptr)
            heard.state = static_cast<const OV::VUX::SwitchNoticeRecord*>(data)->state;
        if (code == Notice::kValueChanged && dynamic_cast<const SelectorControl*>(control) != nullptr)
            heard.value = static_cast<const OV::VUX::SelectorNoticeRecord*>(data)->value;
        heard_.push_back(heard);
        // True marks the notice as taken. With handles = {4}, switch 4's value notices are taken
        // and its link stays closed, while switch 5's are logged but left to the switch.
        return code == Notice::kValueChanged && handles.count(id) != 0;
    }
    // Returns copies, oldest first, so the result stays valid while more notices arrive. Wait for
    // a count before calling back() or front(), as the result may be empty.
    std::vector<Heard> of(int32_t id, int32_t code) const
    {
        std::vector<Heard> result;
        for (const Heard& heard : heard_)
            if (heard.id == id && heard.code == code) result.push_back(heard);
        return result;
    }
    size_t count(int32_t id, int32_t code) const { return of(id, code).size(); }

    const OV::VUX::Form* form = nullptr;
    // The controls whose value notices the listener takes.
    std::set<int32_t> handles;

private:
    std::vector<Heard> heard_;
};

// The links the switches asked to open, passed on to the layer's opener.
std::vector<std::string>& askedLinks()
{
    // The list lives as long as the process, not the test, so a test that reads it has to clear it
    // first.
    static std::vector<std::string> links;
    return links;
}

// A plain function has no object to hold the links, hence the shared list. The link is noted
// before it is opened, so the request is on record whatever openUrl returns.
bool forwardingOpener(const char* url)
{
    askedLinks().emplace_back(url);
    return OV::UIA::openUrl(url);
}

// A test calls open() first; control(), moveTo(), settle() and the frame readers depend on the
// window and form it sets up. Input sent through xdotool arrives as X events, so a test waits for
// its effect before judging it.
class ControlFormWindowTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // A skip in the base class leaves only that SetUp, so it is checked again here before the
        // toolkit is started.
        if (IsSkipped()) return;
        ASSERT_TRUE(OV::VUX::isToolkitInitialised() || OV::VUX::initToolkit());
        ASSERT_TRUE(resources.load(1, 1));
        // The pointer starts outside every window.
        run({"xdotool", "mousemove", "1200", "1000"});
    }
    void TearDown() override
    {
        // The window goes first, and with it the form its manager owns, while the resources and
        // the toolkit they use still exist. After a skipped test frame_ is null and this does
        // nothing.
        frame_.reset();
        resources.unload();
        if (OV::VUX::isToolkitInitialised()) OV::VUX::exitToolkit();
        // The opener is set for the whole class of switches, so leaving it in place would carry
        // forwardingOpener into the next test.
        SwitchControl::setUrlOpener(nullptr);
        WindowTest::TearDown();
    }

    void run(const std::vector<std::string>& command) { server().run(command); }

    // The form loaded from its record into a window of its size, shown and
    // focused; the log hears the listed controls.
    void open(int32_t formId, std::initializer_list<int32_t> heard)
    {
        frame_ = std::make_unique<MainFrame>(nullptr, nullptr, true);
        auto loaded = std::make_unique<OV::VUX::Form>();
        loaded->setResourceManager(&resources);
        // A failed assertion returns from open() alone, which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE. Until the hand-over below, the unique_ptr frees the form on
        // such a return.
        ASSERT_TRUE(loaded->loadFromResource(formId));
        OV::VUX::Form* form = loaded.get();
        auto& manager = *dynamic_cast<OV::VUX::FormManager*>(frame_->getFormManager());
        // Set before the form is appended, since release() leaves the manager as its sole owner.
        manager.setOwnsForms(true);
        manager.appendForm(loaded.release(), true);
        // Set before the listeners are added, so that the log can tell the control's type from the
        // first notice on.
        log.form = form;
        // An id the form lacks is passed over here. An empty list is fine for tests that look at
        // frames and not at notices.
        for (const int32_t id : heard)
            if (OV::VUX::Control* control = form->findControl(id)) control->addListener(&log);
        // With the window as large as the form, a control's rectangle serves both as the target of
        // pointer moves and as the area to read back.
        const OV::UIA::Size size = form->getSize();
        frame_->create(sizedProperties(40, 40, size.width, size.height));
        frame_->show(true);
        ASSERT_TRUE(server().pumpUntil([&] { return frame_->isVisible(); }));
        frame_->setFocus();
        // Handles what showing and focusing have queued before the test sends input of its own.
        server().pumpPending();
        window_ = std::to_string(xWindowOf(*frame_));
        // Assigned last, so after an early return it is still null and control() throws.
        form_ = form;
    }
    // A control of another type is treated like a missing one, because the cast gives null for
    // both. The reference is valid until TearDown destroys the window.
    template <typename T> T& control(int32_t id)
    {
        auto* found = dynamic_cast<T*>(form_ != nullptr ? form_->findControl(id) : nullptr);
        // The test fails with it.
        if (found == nullptr) throw std::runtime_error("the form has no such control " + std::to_string(id));
        return *found;
    }

    // Coordinates are relative to the window, so they do not depend on where it stands on the
    // screen.
    void moveTo(int32_t x, int32_t y)
    {
        run({"xdotool", "mousemove", "--window", window_, std::to_string(x), std::to_string(y)});
    }
    void press() { run({"xdotool", "mousedown", "1"}); }
    void release() { run({"xdotool", "mouseup", "1"}); }
    // X reports wheel notches as button clicks: 4 is a notch up, which the slider tests pass here.
    void clickAt(int32_t x, int32_t y, int32_t button = 1)
    {
        moveTo(x, y);
        run({"xdotool", "click", std::to_string(button)});
    }
    // Each of the two clicks is a gesture of its own, so tests wait for two kGestureEnded notices.
    void doubleClickAt(int32_t x, int32_t y)
    {
        moveTo(x, y);
        run({"xdotool", "click", "--repeat", "2", "--delay", "20", "1"});
    }
    // The key goes to the window with the X focus, which open() has requested; within the window
    // the control needs the focus too.
    void key(const std::string& name) { run({"xdotool", "key", name}); }
    bool waitFor(const std::function<bool()>& done) { return server().pumpUntil(done); }

    // A click on the marker: once it is heard, every event sent before has
    // been handled, so what did not happen did not.
    void settle()
    {
        // The log keeps earlier marker clicks, so the wait is for one more than now. The marker
        // must be among the ids given to open(), or its click is not heard.
        const size_t before = log.count(kMarker, Notice::kGestureEnded);
        const Rect& marker = form_->findControl(kMarker)->getRect();
        clickAt((marker.left + marker.right) / 2, (marker.top + marker.bottom) / 2);
        ASSERT_TRUE(waitFor([&] { return log.count(kMarker, Notice::kGestureEnded) > before; }));
    }

    // The frame of the strip the server shows over the rectangle, −1 for none.
    int32_t shownFrame(const OV::UIA::Picture& strip, const Rect& rect) const
    {
        const std::vector<uint32_t> shown = native_window_test::readPixels(xWindowOf(*frame_), rect);
        const auto frames = static_cast<int32_t>(strip.effectiveFrameCount());
        for (int32_t frame = 0; frame < frames; ++frame) {
            OV::UIA::Picture one;
            if (!one.setSize(rect.width(), rect.height(), true)) return -1;
            OV::UIA::Picture::copyPicture(one, 0, 0, strip, frame);
            // The size check also guards the loop below: if the read gave too few or too many
            // pixels, no index is used and the frame does not match.
            bool same = shown.size() == size_t(rect.width()) * size_t(rect.height());
            for (size_t i = 0; same && i < shown.size(); ++i)
                same = shown[i] == (one.pixels()[i] & 0x00FFFFFFu);
            if (same) return frame;
        }
        return -1;
    }
    // Paints what is dirty (one tick) and waits until the server shows the frame.
    ::testing::AssertionResult showsFrame(const OV::UIA::Picture* strip, const Rect& rect, int32_t expected)
    {
        if (strip == nullptr) return ::testing::AssertionFailure() << "no picture";
        timers.passes(1);
        if (waitFor([&] { return shownFrame(*strip, rect) == expected; })) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the server shows frame " << shownFrame(*strip, rect) << ", not "
                                             << expected;
    }
    MainFrame& frame() { return *frame_; }
    // Reads a rectangle one pixel wide and high; at(0) throws if the server returned nothing.
    uint32_t shownPixel(int32_t x, int32_t y) const
    {
        return native_window_test::readPixels(xWindowOf(*frame_), {x, y, x + 1, y + 1}).at(0);
    }

    // Declared before the window, so the stepped timers are in place before it is created and
    // outlast it.
    testing_support::SteppedTimers timers;
    OV::VUX::ResourceManager resources;
    NoticeLog log;

private:
    std::unique_ptr<MainFrame> frame_;
    // Not owned: the manager in frame_ deletes the form, so this dangles once TearDown has reset
    // the window.
    OV::VUX::Form* form_ = nullptr;
    std::string window_;
};

const OV::UIA::Picture* pictureOf(SwitchControl& button) { return button.getPanelItem().picture(); }

// Two rounds cover both directions, 0 to 1 and back. One baseline serves both notice codes because
// each round adds exactly one of each: before the second round all counts are 1, after it they are
// 2.
TEST_F(ControlFormWindowTest, AToggleSwitchFlipsOnThePressAndTheReleaseSendsNothing)
{
    ASSERT_NO_FATAL_FAILURE(open(kSwitchForm, {1}));
    auto& button = control<SwitchControl>(1);
    const Rect rect = button.getRect();
    for (const int32_t state : {1, 0}) {
        const size_t before = log.count(1, Notice::kValueChanged);
        moveTo(20, 18);
        press();
        ASSERT_TRUE(waitFor([&] { return log.count(1, Notice::kValueChanged) == before + 1; }));
        EXPECT_EQ(button.getState(), state);
        EXPECT_EQ(log.of(1, Notice::kValueChanged).back().state, state);
        EXPECT_EQ(log.of(1, Notice::kValueChanged).back().trigger, kPointer);
        // Checked while the button is still down: the look changes with the press, and the state
        // is itself the frame index.
        EXPECT_TRUE(showsFrame(pictureOf(button), rect, state));
        release();
        ASSERT_TRUE(waitFor([&] { return log.count(1, Notice::kGestureEnded) == before + 1; }));
        EXPECT_EQ(log.count(1, Notice::kValueChanged), before + 1) << "the release sends nothing";
        EXPECT_EQ(log.count(1, Notice::kGestureBegan), before + 1);
        EXPECT_EQ(button.getState(), state);
    }
}

// With two frames per state, the frame is the start of the look's pair plus the state: normal
// starts at 0, pressed at 2, hover at 4. Pressed and on is 2 + 1 = 3.
TEST_F(ControlFormWindowTest, AMomentarySwitchShowsItsPressedAndHoverLooksFromSevenFrames)
{
    ASSERT_NO_FATAL_FAILURE(open(kSwitchForm, {2}));
    auto& button = control<SwitchControl>(2);
    const Rect rect = button.getRect();
    // Off, on; pressed off, on; hover off, on; disabled.
    EXPECT_EQ(button.getFramesPerState(), 2);
    // Frame 0 and not 4, because SetUp parked the pointer outside the window.
    EXPECT_TRUE(showsFrame(pictureOf(button), rect, 0));

    moveTo(60, 18);
    ASSERT_TRUE(waitFor([&] { return button.getHoverCount() == 1; }));
    EXPECT_TRUE(showsFrame(pictureOf(button), rect, 4)) << "hover, off";
    press();
    ASSERT_TRUE(waitFor([&] { return log.count(2, Notice::kValueChanged) == 1; }));
    EXPECT_EQ(log.of(2, Notice::kValueChanged)[0].state, 1);
    // The pointer is still over the switch, so this also shows that the pressed look takes
    // precedence over the hover look.
    EXPECT_TRUE(showsFrame(pictureOf(button), rect, 3)) << "pressed, on";
    release();
    ASSERT_TRUE(waitFor([&] { return log.count(2, Notice::kGestureEnded) == 1; }));
    ASSERT_EQ(log.count(2, Notice::kValueChanged), 2u) << "one notice for the press, one for the release";
    EXPECT_EQ(log.of(2, Notice::kValueChanged)[1].state, 0);
    EXPECT_EQ(button.getState(), 0);
    EXPECT_TRUE(showsFrame(pictureOf(button), rect, 4)) << "hover, off again";

    moveTo(60, 60);
    // Waiting for the hover count matters: painted before the pointer's leaving is handled, the
    // switch would still show frame 4.
    ASSERT_TRUE(waitFor([&] { return button.getHoverCount() == 0; }));
    EXPECT_TRUE(showsFrame(pictureOf(button), rect, 0));
    button.setEnabled(false);
    EXPECT_TRUE(showsFrame(pictureOf(button), rect, 6)) << "the last frame is the disabled look";
}

TEST_F(ControlFormWindowTest, AClickOnReleaseSwitchActsOnlyOnAReleaseInside)
{
    ASSERT_NO_FATAL_FAILURE(open(kSwitchForm, {3, kMarker}));
    auto& button = control<SwitchControl>(3);
    const Rect rect = button.getRect();

    // Pressed, then let go outside: no toggle, no notice.
    moveTo(100, 18);
    press();
    ASSERT_TRUE(waitFor([&] { return log.count(3, Notice::kGestureBegan) == 1; }));
    EXPECT_TRUE(showsFrame(pictureOf(button), rect, 2)) << "pressed, still off";
    moveTo(100, 60);
    release();
    ASSERT_TRUE(waitFor([&] { return log.count(3, Notice::kGestureEnded) == 1; }));
    // A count of zero proves nothing while events may be pending, so the marker click comes first.
    // It also moves the pointer well away, so no hover look is expected below.
    settle();
    EXPECT_EQ(log.count(3, Notice::kValueChanged), 0u);
    EXPECT_EQ(button.getState(), 0);
    EXPECT_TRUE(showsFrame(pictureOf(button), rect, 0));

    // Let go inside: the release toggles and notifies, once.
    moveTo(100, 18);
    press();
    ASSERT_TRUE(waitFor([&] { return log.count(3, Notice::kGestureBegan) == 2; }));
    EXPECT_EQ(log.count(3, Notice::kValueChanged), 0u) << "nothing on the press";
    release();
    ASSERT_TRUE(waitFor([&] { return log.count(3, Notice::kGestureEnded) == 2; }));
    // The abandoned press added nothing, so the total over both rounds is 1.
    ASSERT_EQ(log.count(3, Notice::kValueChanged), 1u);
    EXPECT_EQ(log.of(3, Notice::kValueChanged)[0].state, 1);
    EXPECT_EQ(button.getState(), 1);
}

// Switches 4 and 5 are clicked alike and both send two value notices; the difference lies in what
// the listener returns. The link is nevertheless asked for once, not once per notice.
TEST_F(ControlFormWindowTest, ALinkSwitchOpensItsLinkOnlyWhenNoListenerTakesTheNotice)
{
    testing_support::RecordingOpener browser;
    askedLinks().clear();
    SwitchControl::setUrlOpener(&forwardingOpener);
    ASSERT_NO_FATAL_FAILURE(open(kSwitchForm, {4, 5}));
    log.handles = {4};

    clickAt(140, 18);
    ASSERT_TRUE(waitFor([&] { return log.count(4, Notice::kGestureEnded) == 1; }));
    EXPECT_EQ(log.count(4, Notice::kValueChanged), 2u);
    EXPECT_TRUE(askedLinks().empty()) << "the listener took the notice";

    clickAt(180, 18);
    ASSERT_TRUE(waitFor([&] { return log.count(5, Notice::kGestureEnded) == 1; }));
    EXPECT_EQ(log.count(5, Notice::kValueChanged), 2u);
    // Checks what the switch asked for; the next line checks what was really started, after
    // passing through openUrl.
    EXPECT_EQ(askedLinks(), std::vector<std::string>{"https://example.com/opened"});
    EXPECT_EQ(browser.arguments(), "https://example.com/opened\n") << "the desktop's opener started with the link";
    EXPECT_EQ(control<SwitchControl>(5).getState(), 0) << "a link switch with pressed frames springs back";
}

// Frames are not checked here, because showsFrame steps a tick that would upset the count.
TEST_F(ControlFormWindowTest, AnAutoRepeatSwitchRepeatsOnTheTicksAfterItsDelayWhileHeld)
{
    ASSERT_NO_FATAL_FAILURE(open(kSwitchForm, {6}));
    moveTo(220, 18);
    press();
    ASSERT_TRUE(waitFor([&] { return log.count(6, Notice::kValueChanged) == 1; }));
    EXPECT_EQ(log.of(6, Notice::kValueChanged)[0].trigger, kPointer);
    // Repeat delay 3: the fourth tick after the press is the first repeat.
    timers.passes(3);
    EXPECT_EQ(log.count(6, Notice::kValueChanged), 1u);
    timers.passes(1);
    ASSERT_EQ(log.count(6, Notice::kValueChanged), 2u);
    EXPECT_EQ(log.of(6, Notice::kValueChanged)[1].trigger, OV::VUX::ToolkitEvent::kTick);
    EXPECT_EQ(log.of(6, Notice::kValueChanged)[1].state, 1);
    timers.passes(2);
    // Two notices so far, plus one for each of the two ticks, with no further delay between
    // repeats.
    EXPECT_EQ(log.count(6, Notice::kValueChanged), 4u) << "then every tick while held";
    release();
    ASSERT_TRUE(waitFor([&] { return log.count(6, Notice::kGestureEnded) == 1; }));
    // Ten ticks are well past the delay of 3, so a repeat still running would show up in the
    // count.
    timers.passes(10);
    EXPECT_EQ(log.count(6, Notice::kValueChanged), 4u) << "the release stops them";
}

TEST_F(ControlFormWindowTest, ARawButtonSwitchTellsEveryButtonEventAndKeepsItsState)
{
    ASSERT_NO_FATAL_FAILURE(open(kSwitchForm, {7, kMarker}));
    clickAt(260, 18);
    // This mode sends no gesture notices to wait for, so the marker click is what shows that no
    // third value notice is coming.
    settle();
    const std::vector<Heard> heard = log.of(7, Notice::kValueChanged);
    ASSERT_EQ(heard.size(), 2u) << "the press and the release";
    for (const Heard& h : heard) {
        EXPECT_EQ(h.trigger, kPointer);
        EXPECT_EQ(h.state, 0);
    }
    EXPECT_EQ(log.count(7, Notice::kGestureBegan), 0u) << "no press is tracked";
    EXPECT_EQ(control<SwitchControl>(7).getState(), 0);
}

// The pointer grabs the handle at its middle and travels from x = 15 to 70. During the drag the
// position follows freely, about 55 / 109 = 0.505; the release brings it to 0.5.
TEST_F(ControlFormWindowTest, ADraggedSliderFollowsThePointerAndSnapsToItsStepsOnRelease)
{
    ASSERT_NO_FATAL_FAILURE(open(kSelectorForm, {1}));
    auto& slider = control<SelectorControl>(1);
    // The handle (10 pixels wide) sits at the start of the 110-pixel track.
    moveTo(15, 20);
    press();
    ASSERT_TRUE(waitFor([&] { return slider.hasCapture(); }));
    moveTo(70, 20);
    // The threshold is loose because the position is not yet snapped and the motion may arrive in
    // more than one event.
    ASSERT_TRUE(waitFor([&] { return slider.getPosition() > 0.45f; }));
    release();
    ASSERT_TRUE(waitFor([&] { return log.count(1, Notice::kGestureEnded) == 1; }));
    // 55 of 109 pixels, snapped to the nearest tenth.
    EXPECT_FLOAT_EQ(slider.getPosition(), 0.5f);
    EXPECT_FLOAT_EQ(slider.getValue(), 0.5f);
    EXPECT_EQ(log.count(1, Notice::kGestureBegan), 1u);
    const std::vector<Heard> changes = log.of(1, Notice::kValueChanged);
    // One notice for the press, one or more for the motion and one for the release. The number of
    // motion events is not fixed, so there is no upper limit.
    ASSERT_GE(changes.size(), 3u);
    EXPECT_EQ(changes.front().trigger, kPointer);
    EXPECT_EQ(changes[1].trigger, 1002);
    EXPECT_EQ(changes.back().trigger, kPointer);
    EXPECT_FLOAT_EQ(changes.back().value, 0.5f);

    // Drawn at 10 + (110 − 10 − 1) × 0.5; the track shows where it was.
    EXPECT_TRUE(showsFrame(slider.getHandle().get(), {59, 10, 69, 30}, 0));
    // This spot was under the handle at the start, so the track colour shows that the old place
    // was repainted.
    EXPECT_EQ(shownPixel(15, 20), kTrackColour);
}

// The second notch comes after 25 ticks and another 25 follow without an end, which shows that
// each notch starts the count anew.
TEST_F(ControlFormWindowTest, WheelNotchesAreOneGestureUntilTwentyFiveTicksHavePassedSinceTheLast)
{
    ASSERT_NO_FATAL_FAILURE(open(kSelectorForm, {2, 6}));
    auto& slider = control<SelectorControl>(2);
    // The wheel timer skips one form tick between its ticks.
    constexpr int32_t kPassesPerTick = 2;
    constexpr int32_t kWheelTicks = 25;

    clickAt(65, 50, 4);
    ASSERT_TRUE(waitFor([&] { return log.count(2, Notice::kValueChanged) == 1; }));
    EXPECT_NEAR(slider.getPosition(), 0.1f, 1e-6f);
    EXPECT_EQ(log.of(2, Notice::kValueChanged)[0].trigger, kWheel);
    timers.passes(kWheelTicks * kPassesPerTick);
    EXPECT_EQ(log.count(2, Notice::kGestureEnded), 0u) << "25 ticks keep the gesture open";

    clickAt(65, 50, 4);
    ASSERT_TRUE(waitFor([&] { return log.count(2, Notice::kValueChanged) == 2; }));
    EXPECT_NEAR(slider.getPosition(), 0.2f, 1e-6f);
    timers.passes(kWheelTicks * kPassesPerTick);
    EXPECT_EQ(log.count(2, Notice::kGestureEnded), 0u);
    // Two passes make one wheel tick, the 26th since the second notch.
    timers.passes(kPassesPerTick);
    EXPECT_EQ(log.count(2, Notice::kGestureEnded), 1u) << "the tick after the 25th ends it";
    // Another 200 passes show that the gesture ends once and does not begin again by itself.
    timers.passes(4 * kWheelTicks * kPassesPerTick);
    EXPECT_EQ(log.count(2, Notice::kGestureBegan), 1u);
    EXPECT_EQ(log.count(2, Notice::kGestureEnded), 1u);
    EXPECT_EQ(log.of(2, Notice::kGestureEnded)[0].trigger, OV::VUX::ToolkitEvent::kTick);

    // A notch worth less than 0.0001 is told but does not move the position.
    auto& fine = control<SelectorControl>(6);
    clickAt(205, 20, 4);
    ASSERT_TRUE(waitFor([&] { return log.count(6, Notice::kValueChanged) == 1; }));
    // An exact comparison is right here: the position must be untouched, not merely close to zero.
    EXPECT_EQ(fine.getPosition(), 0.0f);
    EXPECT_EQ(log.of(6, Notice::kValueChanged)[0].value, 0.0f);
}

TEST_F(ControlFormWindowTest, KeysStepTheFocusedSliderWithinItsRange)
{
    ASSERT_NO_FATAL_FAILURE(open(kSelectorForm, {3, kMarker}));
    auto& slider = control<SelectorControl>(3);
    // A click gives it the focus.
    clickAt(15, 80);
    ASSERT_TRUE(waitFor([&] { return log.count(3, Notice::kGestureEnded) == 1; }));
    ASSERT_TRUE(slider.isFocused());
    // The click may itself change the value, so the keys are counted from here.
    const size_t clicked = log.count(3, Notice::kValueChanged);

    struct Case {
        const char* key;
        float value;
    };
    // The order matters, because the loop waits for one notice per key and so each key must change
    // the value. Home goes to the maximum of 10 and End to the minimum of 0. The last Up leaves 1
    // for the step down to 0 that follows.
    const Case cases[] = {{"Home", 10.0f}, {"Down", 9.0f}, {"End", 0.0f},      {"Up", 1.0f},
                          {"Page_Up", 10.0f}, {"Page_Down", 0.0f}, {"Up", 1.0f}};
    size_t heard = clicked;
    for (const Case& c : cases) {
        key(c.key);
        ++heard;
        ASSERT_TRUE(waitFor([&] { return log.count(3, Notice::kValueChanged) == heard; })) << c.key;
        const Heard last = log.of(3, Notice::kValueChanged).back();
        EXPECT_EQ(last.trigger, kKey) << c.key;
        EXPECT_FLOAT_EQ(last.value, c.value) << c.key;
        EXPECT_FLOAT_EQ(slider.getValue(), c.value) << c.key;
    }
    // Down to 0, then a step below the minimum: no change, no notice.
    key("Down");
    ASSERT_TRUE(waitFor([&] { return log.count(3, Notice::kValueChanged) == heard + 1; }));
    key("Down");
    // The marker click comes last, after all keys have been sent to the slider.
    settle();
    EXPECT_EQ(log.count(3, Notice::kValueChanged), heard + 1);
    EXPECT_FLOAT_EQ(slider.getValue(), 0.0f);
}

TEST_F(ControlFormWindowTest, ADoubleClickResetsToZeroOnlyWhenTheRangeHoldsIt)
{
    ASSERT_NO_FATAL_FAILURE(open(kSelectorForm, {4, 5, kMarker}));
    auto& around = control<SelectorControl>(4);
    auto& above = control<SelectorControl>(5);
    around.setValue(0.5f);
    above.setValue(0.5f);

    doubleClickAt(65, 110);
    // The value alone is not enough: the second click's release may still be pending when it
    // reaches 0.
    ASSERT_TRUE(waitFor([&] { return around.getValue() == 0.0f && log.count(4, Notice::kGestureEnded) == 2; }));
    // Zero lies in the middle of this slider's range, so a value of 0 is position 0.5 and not the
    // start of the track.
    EXPECT_FLOAT_EQ(around.getPosition(), 0.5f);
    EXPECT_EQ(log.of(4, Notice::kValueChanged).back().trigger, kPointer);

    doubleClickAt(205, 110);
    settle();
    EXPECT_FLOAT_EQ(above.getValue(), 0.5f) << "minimum 0: nothing";
    // The clicks may send notices of their own, so their number is left open; what counts is that
    // each still reports 0.5.
    for (const Heard& heard : log.of(5, Notice::kValueChanged))
        EXPECT_FLOAT_EQ(heard.value, 0.5f);
}

TEST_F(ControlFormWindowTest, AMaximumBelowTheDefaultLowersTheDefaultAndKeepsThePosition)
{
    ASSERT_NO_FATAL_FAILURE(open(kSelectorForm, {7}));
    auto& slider = control<SelectorControl>(7);
    ASSERT_FLOAT_EQ(slider.getDefaultValue(), 0.8f);
    slider.setValue(0.4f);
    slider.setMaximum(0.5f);
    EXPECT_FLOAT_EQ(slider.getDefaultValue(), 0.5f);
    EXPECT_FLOAT_EQ(slider.getPosition(), 0.4f);
    // The position is kept and the value follows from the new range: 0.4 × 0.5 = 0.2.
    EXPECT_FLOAT_EQ(slider.getValue(), 0.2f);

    // Its reset gesture now restores the lowered default.
    doubleClickAt(205, 50);
    ASSERT_TRUE(waitFor([&] { return log.count(7, Notice::kGestureEnded) == 2; }));
    EXPECT_FLOAT_EQ(slider.getValue(), 0.5f);
    EXPECT_FLOAT_EQ(log.of(7, Notice::kValueChanged).back().value, 0.5f);
}

TEST_F(ControlFormWindowTest, AValueWithinATenThousandthNeitherMovesNorRepaints)
{
    ASSERT_NO_FATAL_FAILURE(open(kSelectorForm, {}));
    auto& slider = control<SelectorControl>(1);
    // Paints the handle at its start and leaves nothing dirty, so a later repaint can come only
    // from setValue.
    EXPECT_TRUE(showsFrame(slider.getHandle().get(), {10, 10, 20, 30}, 0));
    // A mark in the window's picture stays until that spot is painted again.
    frame().backBuffer().fillRect(12, 12, 4, 4, 0xFFFF00FF);
    // Half of the 0.0001 threshold. The tick that follows would paint the handle's area, and with
    // it the mark, if this had made it dirty.
    slider.setValue(0.00005f);
    timers.passes(1);
    EXPECT_EQ(frame().backBuffer().pixels()[12 * frame().backBuffer().width() + 12], 0xFFFF00FFu);
    EXPECT_EQ(slider.getPosition(), 0.0f);
    // The counter-check: a real move does repaint the spot, so the surviving mark above was a
    // valid sign of no repaint.
    slider.setValue(0.5f);
    timers.passes(1);
    EXPECT_NE(frame().backBuffer().pixels()[12 * frame().backBuffer().width() + 12], 0xFFFF00FFu);
}

TEST_F(ControlFormWindowTest, ALevelMonitorShowsTheFrameOfItsLevel)
{
    ASSERT_NO_FATAL_FAILURE(open(kStripForm, {}));
    auto& monitor = control<LevelMonitorControl>(1);
    ASSERT_EQ(monitor.getLevelFrames(), 10);
    const Rect rect = monitor.getRect();
    ASSERT_EQ(rect.width(), 16);
    struct Case {
        int32_t level;
        int32_t frame;
    };
    // Range 100 over 10 frames; the full level shows the last frame, not an 11th.
    for (const Case c : {Case{9, 0}, Case{10, 1}, Case{50, 5}, Case{99, 9}, Case{100, 9}, Case{1000, 9}, Case{0, 0}}) {
        monitor.setLevel(c.level);
        EXPECT_TRUE(showsFrame(monitor.getPictureRef().get(), rect, c.frame)) << "level " << c.level;
    }
}

TEST_F(ControlFormWindowTest, AFixedHandleStripShowsItsPositionFrameAndTheDisabledLook)
{
    ASSERT_NO_FATAL_FAILURE(open(kStripForm, {}));
    auto& knob = control<SelectorControl>(2);
    const Rect rect = knob.getRect();
    ASSERT_EQ(rect.width(), 20);
    // 11 frames: 10 positions and the disabled look.
    struct Case {
        float value;
        int32_t frame;
    };
    // 0.5 × 10 is frame 5; 1.0 × 10 would be 10, the disabled look, so it is held at 9.
    for (const Case c : {Case{0.5f, 5}, Case{1.0f, 9}, Case{0.0f, 0}, Case{0.5f, 5}}) {
        knob.setValue(c.value);
        EXPECT_TRUE(showsFrame(knob.getHandle().get(), rect, c.frame)) << "value " << c.value;
    }
    knob.setEnabled(false);
    EXPECT_TRUE(showsFrame(knob.getHandle().get(), rect, 10));
    knob.setEnabled(true);
    // Back to frame 5 without a new setValue, so disabling changes the look and leaves the value
    // alone.
    EXPECT_TRUE(showsFrame(knob.getHandle().get(), rect, 5));
}

} // namespace control_form_window_test

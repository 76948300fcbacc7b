/*
 * Sends mouse, hover, capture and tick events to a switch and checks its state, the frame it
 * shows, its notices, and its use of capture and timers. The fixture attaches the switch to a
 * recording parent and adds a log as listener; a test picks a click mode, presses and releases
 * through mouse(), then reads the log. Tests that look at frames call usePicture() first, since
 * the looks enabled there decide how the seven frames are shared out. The link test also replaces
 * the URL opener and the message box handler, which live outside the fixture, and must put both
 * back.
 */
#include "vux/core/src/controls/SwitchControl.h"

#include "RecordingParent.h"
#include "StripPictures.h"

#include "gp/MessageBox.h"
#include "uia/WindowEvents.h"
#include "vux/resource/tests/StockResources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace switch_control_test {

using control_test::RecordingParent;
using OV::UIA::MouseButtonRecord;
using OV::VUX::SwitchControl;
using OV::VUX::SwitchNoticeRecord;
namespace Notice = OV::VUX::ControlNotice;
namespace WindowEvent = OV::UIA::WindowEvent;

struct Heard {
    int32_t code;
    int32_t trigger;
    // Holds -1 for a notice other than kValueChanged, whose data is not read as a switch record.
    int32_t state;
};

class SwitchLog : public OV::VUX::ControlListener {
public:
    bool onControlEvent(int32_t /*id*/, int32_t code, void* data) override
    {
        // Data is read as a NoticeTrigger whatever the code, without a null check, so a notice
        // must bring a record that starts with its trigger.
        const auto* trigger = static_cast<const OV::VUX::NoticeTrigger*>(data);
        const int32_t state = code == Notice::kValueChanged ? static_cast<const SwitchNoticeRecord*>(data)->state : -1;
        heard.push_back({code, trigger->code, state});
        // Gesture notices are reported as not handled even while handles is set; a test can claim
        // the value change alone.
        return handles && code == Notice::kValueChanged;
    }
    int32_t count(int32_t code) const
    {
        int32_t n = 0;
        for (const Heard& h : heard) n += h.code == code ? 1 : 0;
        return n;
    }
    std::vector<int32_t> states() const
    {
        std::vector<int32_t> out;
        for (const Heard& h : heard)
            if (h.code == Notice::kValueChanged) out.push_back(h.state);
        return out;
    }
    std::vector<Heard> heard;
    bool handles = false;
};

// The fields the switch record fills, open to the tests.
class TestSwitch : public SwitchControl {
public:
    void setUrl(std::string url) { url_ = std::move(url); }
    void setDisabledFont(int32_t id) { disabledFontId_ = id; }
    void setRepeat(int32_t delay, int32_t period)
    {
        repeatDelay_ = delay;
        repeatPeriod_ = period;
    }
};

// A switch on a form with a 7-frame strip: two states, pressed, hover, disabled.
class SwitchTest : public ::testing::Test {
protected:
    static constexpr uint32_t kStrip = 3;

    // The listener is added last, so notices from attaching, enabling or showing the switch do not
    // reach the log.
    void SetUp() override
    {
        pictures.add(kStrip, control_test::makeStrip(7, 20, 10));
        parent.pictures = &pictures;
        button.setRect({10, 10, 30, 20});
        button.attach(&parent);
        button.setEnabled(true);
        button.setVisible(true);
        button.addListener(&log);
    }
    // Detaches while the log, the parent and the pictures still exist. Members die in reverse
    // order of declaration, so the switch also goes before the parent and pictures it was given.
    void TearDown() override { button.detach(); }

    // The frames left after the disabled one are divided by looks and rounded down: with all flags
    // (7 - 1) / 3 = 2 per state, with one extra look 7 / 2 = 3 and the seventh frame unused.
    void usePicture(bool pressed, bool hover, bool disabled)
    {
        button.setHasPressedFrames(pressed);
        button.setHasHoverFrames(hover);
        button.setHasDisabledFrame(disabled);
        button.setBackgroundMode(OV::VUX::DETAIL::PanelItem::kPictureFill);
        button.setPictureId(kStrip);
    }
    // The default point (15, 15) lies inside the switch's rectangle, which spans 10 to 30 across
    // and 10 to 20 down.
    bool mouse(int32_t click, int32_t x = 15, int32_t y = 15, int32_t buttonNumber = OV::UIA::kLeftButton)
    {
        MouseButtonRecord record{x, y, 0, buttonNumber, click};
        return button.handleEvent(WindowEvent::kMouseButton, &record);
    }

    OV::VUX::TESTS::StockPictures pictures;
    RecordingParent parent;
    TestSwitch button;
    SwitchLog log;
};

TEST_F(SwitchTest, ModeZeroTogglesOnThePressAndNotifiesOnce)
{
    EXPECT_TRUE(mouse(OV::UIA::kButtonDown));
    EXPECT_EQ(button.getState(), 1);
    EXPECT_TRUE(button.hasCapture());
    EXPECT_TRUE(mouse(OV::UIA::kButtonUp));
    EXPECT_FALSE(button.hasCapture());
    EXPECT_EQ(log.states(), std::vector<int32_t>{1}) << "the release sends nothing";
    EXPECT_EQ(log.count(Notice::kGestureBegan), 1);
    EXPECT_EQ(log.count(Notice::kGestureEnded), 1);

    mouse(OV::UIA::kButtonDown);
    mouse(OV::UIA::kButtonUp);
    EXPECT_EQ(log.states(), (std::vector<int32_t>{1, 0}));

    // A right press on a left-only switch is not handled and changes nothing.
    log.heard.clear();
    EXPECT_FALSE(mouse(OV::UIA::kButtonDown, 15, 15, OV::UIA::kRightButton));
    EXPECT_EQ(button.getState(), 0);
    EXPECT_TRUE(log.heard.empty());
}

TEST_F(SwitchTest, SevenFramesWithEveryLookGiveTwoPerState)
{
    usePicture(true, true, true);
    EXPECT_EQ(button.getFramesPerState(), 2);
    EXPECT_EQ(button.getRect(), (OV::GP::Rect{10, 10, 30, 20})) << "the switch takes the frame's size";
    struct Case {
        int32_t state;
        bool pressed;
        bool hovered;
        bool enabled;
        int32_t frame;
    };
    // The frame is look * 2 + state, with the looks in the order normal, pressed, hover: state 1
    // pressed gives 1 * 2 + 1 = 3. Pressed wins over hover, disabled wins over both with the last
    // frame, 6, and state 5 shows the frame of state 1.
    const Case cases[] = {
        {0, false, false, true, 0}, {1, false, false, true, 1}, {5, false, false, true, 1},
        {0, true, false, true, 2},  {1, true, true, true, 3},   {0, false, true, true, 4},
        {1, false, true, true, 5},  {1, true, true, false, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << " frame " << c.frame);
        // Comes before the looks are set because disabling ends a running press, as a later test
        // checks; the last case needs pressed and disabled together.
        button.setEnabled(c.enabled);
        button.setState(c.state);
        if (c.pressed) button.setPressed(true);
        if (c.hovered) button.setHovered(true);
        EXPECT_EQ(button.currentFrame(), c.frame);
        OV::UIA::Picture canvas;
        ASSERT_TRUE(canvas.setSize(40, 30, true));
        button.draw(canvas);
        // Samples the middle of the switch on the canvas, so the drawn frame is checked apart from
        // what currentFrame() answers.
        EXPECT_EQ(control_test::frameOfColour(control_test::pixelAt(canvas, 20, 15)), c.frame);
        // Runs for cases that set no look as well, so a surplus false must not leave a debt that
        // swallows the next true.
        button.setPressed(false);
        button.setHovered(false);
        button.setEnabled(true);
    }
}

// State 1 lasts as long as the button is held, so press and release both send a value change,
// where the toggling mode sends one for the pair.
TEST_F(SwitchTest, ModeOneShowsThePressedLookAndReturnsOnARelease)
{
    usePicture(true, false, false);
    button.setClickMode(SwitchControl::kMomentary);
    mouse(OV::UIA::kButtonDown);
    EXPECT_EQ(button.getState(), 1);
    EXPECT_EQ(button.getPressedCount(), 1);
    // Seven frames in two looks: three per state, the pressed ones from frame 3.
    EXPECT_EQ(button.currentFrame(), 4);
    mouse(OV::UIA::kButtonUp);
    EXPECT_EQ(button.getState(), 0);
    EXPECT_EQ(button.getPressedCount(), 0);
    EXPECT_EQ(log.states(), (std::vector<int32_t>{1, 0}));
}

// The release at x 50 is past the right edge at 30 and drops the click without a notice. The one
// at (29, 19) is the last pixel inside the rectangle and counts.
TEST_F(SwitchTest, ModeFourClicksOnlyOnAReleaseInside)
{
    usePicture(true, false, false);
    button.setClickMode(SwitchControl::kClickOnRelease);
    mouse(OV::UIA::kButtonDown);
    EXPECT_EQ(button.getState(), 0);
    EXPECT_EQ(button.currentFrame(), 3) << "pressed look of state 0";
    mouse(OV::UIA::kButtonUp, 50, 15);
    EXPECT_EQ(button.getState(), 0);
    EXPECT_TRUE(log.states().empty());

    mouse(OV::UIA::kButtonDown);
    mouse(OV::UIA::kButtonUp, 29, 19);
    EXPECT_EQ(button.getState(), 1);
    EXPECT_EQ(log.states(), std::vector<int32_t>{1});
}

namespace link {
std::vector<std::string> opened;
bool opens = true;
// Records the address before answering, so a failed opening is listed too. The variables outlive a
// test, which is why the test clears the list and restores the answer.
bool open(const char* url)
{
    opened.emplace_back(url);
    return opens;
}
} // namespace link

TEST_F(SwitchTest, ModeFiveOpensItsLinkWhenNoListenerTakesTheClick)
{
    SwitchControl::setUrlOpener(&link::open);
    std::vector<std::string> boxes;
    // The handler holds a reference to the local boxes, so it has to be removed before the test
    // returns. The test uses EXPECT throughout, which does not leave early and skip that.
    OV::GP::setMessageBoxHandler([&](std::string_view text, int32_t, int32_t, int32_t, const char*) {
        boxes.emplace_back(text);
        return int32_t(OV::GP::kButtonOK);
    });
    link::opened.clear();
    button.setClickMode(SwitchControl::kLink);
    button.setUrl("https://example.org/");

    mouse(OV::UIA::kButtonDown);
    EXPECT_TRUE(link::opened.empty()) << "the press only notifies";
    mouse(OV::UIA::kButtonUp);
    EXPECT_EQ(link::opened, std::vector<std::string>{"https://example.org/"});
    EXPECT_TRUE(boxes.empty());

    // The listener now returns true for the value change, which keeps the opener from being
    // called: the list stays at one entry.
    log.handles = true;
    mouse(OV::UIA::kButtonDown);
    mouse(OV::UIA::kButtonUp);
    EXPECT_EQ(link::opened.size(), 1u) << "a listener took it";

    log.handles = false;
    link::opens = false;
    mouse(OV::UIA::kButtonDown);
    mouse(OV::UIA::kButtonUp);
    EXPECT_EQ(boxes, std::vector<std::string>{SwitchControl::kBrowserFailedText});

    link::opens = true;
    SwitchControl::setUrlOpener(nullptr);
    OV::GP::setMessageBoxHandler(nullptr);
}

TEST_F(SwitchTest, AutoRepeatNotifiesFromTheFourthTickUntilTheRelease)
{
    button.setClickMode(SwitchControl::kAutoRepeat);
    // With a delay of 3 and a period of 0, ticks 1 to 3 are silent, and ticks 4 and 5 send one
    // value change apiece.
    button.setRepeat(3, 0);
    mouse(OV::UIA::kButtonDown);
    ASSERT_TRUE(parent.timers.contains(&button, 0));
    // Drops the notices of the press itself, whose trigger is not a tick and would fail the loop
    // below.
    log.heard.clear();
    for (int32_t tick = 1; tick <= 3; ++tick) parent.timers.tick(nullptr);
    EXPECT_TRUE(log.states().empty());
    parent.timers.tick(nullptr);
    parent.timers.tick(nullptr);
    EXPECT_EQ(log.states().size(), 2u);
    for (const Heard& h : log.heard) EXPECT_EQ(h.trigger, OV::VUX::ToolkitEvent::kTick);
    mouse(OV::UIA::kButtonUp);
    EXPECT_FALSE(parent.timers.contains(&button, 0));
}

TEST_F(SwitchTest, APressEndsQuietlyWhenTheCaptureIsLostOrTheSwitchDisabled)
{
    usePicture(true, false, false);
    button.setClickMode(SwitchControl::kMomentary);
    mouse(OV::UIA::kButtonDown);
    log.heard.clear();
    control_test::TestControl other;
    // The capture moves before the switch is told, so a switch that released it blindly on
    // kCaptureLost would take it from the new holder.
    parent.capture = &other;
    EXPECT_TRUE(button.handleEvent(OV::VUX::ToolkitEvent::kCaptureLost, nullptr));
    EXPECT_EQ(parent.capture, &other) << "the new holder keeps the capture";
    EXPECT_TRUE(log.states().empty());
    EXPECT_EQ(log.count(Notice::kGestureEnded), 1);
    EXPECT_EQ(button.getPressedCount(), 0);

    mouse(OV::UIA::kButtonDown);
    log.heard.clear();
    button.setEnabled(false);
    EXPECT_EQ(button.getPressedCount(), 0);
    EXPECT_TRUE(log.states().empty());
    EXPECT_FALSE(mouse(OV::UIA::kButtonUp)) << "no press is left to end";
}

TEST_F(SwitchTest, HoverCountsEnterAndLeaveAndADisabledFontStandsInWhileDisabled)
{
    usePicture(false, true, false);
    EXPECT_TRUE(button.handleEvent(WindowEvent::kMouseEnter, nullptr));
    EXPECT_EQ(button.getHoverCount(), 1);
    EXPECT_EQ(button.currentFrame(), 3) << "hover look of state 0 among 7 frames in two looks";
    // The second leave has no matching enter; the count stays at 0 instead of going negative, so
    // the next enter would still show the hover look.
    button.handleEvent(WindowEvent::kMouseLeave, nullptr);
    button.handleEvent(WindowEvent::kMouseLeave, nullptr);
    EXPECT_EQ(button.getHoverCount(), 0);

    button.setFontId(3);
    button.setDisabledFont(7);
    button.setEnabled(false);
    // The disabled font replaces the answer, not the stored id: 3 is back once the switch is
    // enabled.
    EXPECT_EQ(button.getFontId(), 7u);
    button.setEnabled(true);
    EXPECT_EQ(button.getFontId(), 3u);
}

} // namespace switch_control_test

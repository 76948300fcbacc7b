#include "vux/core/src/controls/SelectorControl.h"

#include "RecordingParent.h"
#include "StripPictures.h"

#include "uia/KeyCodes.h"
#include "uia/WindowEvents.h"
#include "vux/resource/tests/StockResources.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace selector_control_test {

using control_test::RecordingParent;
using OV::VUX::SelectorControl;
using OV::VUX::SelectorNoticeRecord;
namespace Notice = OV::VUX::ControlNotice;
namespace WindowEvent = OV::UIA::WindowEvent;

struct Heard {
    int32_t code;
    int32_t trigger;
    float value;
};

class SelectorLog : public OV::VUX::ControlListener {
public:
    bool onControlEvent(int32_t /*id*/, int32_t code, void* data) override
    {
        const auto* trigger = static_cast<const OV::VUX::NoticeTrigger*>(data);
        const float value = code == Notice::kValueChanged ? static_cast<const SelectorNoticeRecord*>(data)->value : 0.0f;
        heard.push_back({code, trigger->code, value});
        return false;
    }
    int32_t count(int32_t code) const
    {
        int32_t n = 0;
        for (const Heard& h : heard) n += h.code == code ? 1 : 0;
        return n;
    }
    std::vector<Heard> heard;
};

// The fields the selector record fills, open to the tests.
class TestSelector : public SelectorControl {
public:
    void setFixedHandle(bool fixed) { fixedHandle_ = fixed; }
    void setHasDisabledFrame(bool has) { disabledFrame_ = has; }
    void setKeyboard(bool keyboard) { keyboard_ = keyboard; }
    void setDragMode(int32_t mode) { dragMode_ = mode; }
    void setResetMode(int32_t mode) { resetMode_ = mode; }
    void setWrap(bool wrap) { wrap_ = wrap; }
};

class SelectorTest : public ::testing::Test {
protected:
    static constexpr uint32_t kHandle = 4;
    static constexpr uint32_t kKnob = 5;

    void SetUp() override
    {
        pictures.add(kHandle, control_test::makeStrip(1, 10, 20));
        pictures.add(kKnob, control_test::makeStrip(11, 32, 32));
        parent.pictures = &pictures;
        selector.addListener(&log);
    }
    void TearDown() override { selector.detach(); }

    // A horizontal slider of 110 x 20 at (0, 0) with a 10-pixel handle.
    void attachSlider()
    {
        selector.setVertical(false);
        selector.setRect({0, 0, 110, 5});
        selector.getHandle().setId(kHandle);
        attach();
    }
    void attach()
    {
        selector.attach(&parent);
        selector.setEnabled(true);
        selector.setVisible(true);
    }
    void button(int32_t click, int32_t x, int32_t y, int32_t number = OV::UIA::kLeftButton)
    {
        OV::UIA::MouseButtonRecord record{x, y, 0, number, click};
        selector.handleEvent(WindowEvent::kMouseButton, &record);
    }
    void move(int32_t x, int32_t y, uint32_t modifiers = 0)
    {
        OV::UIA::MouseMoveRecord record{x, y, modifiers};
        selector.handleEvent(WindowEvent::kMouseMove, &record);
    }
    void wheel(int32_t delta, uint32_t modifiers = 0)
    {
        OV::UIA::WheelRecord record{5, 5, modifiers, delta, 1};
        selector.handleEvent(WindowEvent::kMouseWheel, &record);
    }
    void ticks(int32_t count)
    {
        for (int32_t i = 0; i < count; ++i) selector.handleEvent(OV::VUX::ToolkitEvent::kTick, nullptr);
    }

    OV::VUX::TESTS::StockPictures pictures;
    RecordingParent parent;
    TestSelector selector;
    SelectorLog log;
};

TEST_F(SelectorTest, TheValueFollowsTheStepGrid)
{
    struct Case {
        float minimum;
        float maximum;
        int32_t steps;
        float position;
        float value;
        int32_t step;
    };
    const Case cases[] = {
        {0, 10, 1, 0.49f, 0, 0},   {0, 10, 1, 0.5f, 10, 1},  {0, 1, 4, 0.3f, 0.25f, 1},
        {0, 1, 4, 0.9f, 1, 4},     {-1, 1, 2, 0.5f, 0, 1},   {0, 10, 1, 2.0f, 10, 2},
        // Degenerate ranges give a finite value, never a division by zero.
        {5, 5, 1, 0.7f, 5, 1},     {0, 10, 0, 0.7f, 10, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.minimum << ".." << c.maximum << " /" << c.steps << " at " << c.position);
        SelectorControl plain;
        plain.setMinimum(c.minimum);
        plain.setMaximum(c.maximum);
        plain.setSteps(c.steps);
        plain.setValue(c.minimum + c.position * (c.maximum - c.minimum));
        if (c.minimum == c.maximum) {
            EXPECT_EQ(plain.getPosition(), 0.0f);
        } else {
            EXPECT_EQ(plain.getStepIndex(), c.step);
        }
        EXPECT_FLOAT_EQ(plain.getValue(), c.value);
        EXPECT_TRUE(std::isfinite(plain.getValue()));
    }
}

TEST_F(SelectorTest, ATinyChangeNeitherMovesTheHandleNorRepaints)
{
    attachSlider();
    selector.setValue(0.5f);
    const OV::GP::Point handle = selector.getHandlePosition();
    EXPECT_EQ(handle.x, 49);
    parent.invalidated = OV::GP::Region();
    selector.validate();
    selector.setValue(0.50009f);
    EXPECT_EQ(selector.getPosition(), 0.5f);
    EXPECT_TRUE(parent.invalidated.isEmpty());
    EXPECT_EQ(selector.dirtyFlags(), 0u);

    // A real move repaints the strip from the old handle to the end of the new one.
    selector.setValue(0.6f);
    EXPECT_EQ(selector.getHandlePosition().x, 59);
    EXPECT_EQ(parent.invalidated.bounds(), (OV::GP::Rect{49, 0, 69, 20}));
    EXPECT_EQ(selector.getRect().height(), 20) << "sized across the track to the handle";
}

TEST_F(SelectorTest, ADragIsOneGestureAndTheReleaseSnapsToAStep)
{
    attachSlider();
    selector.setSteps(4);
    button(OV::UIA::kButtonDown, 5, 5);
    EXPECT_TRUE(selector.hasCapture());
    move(50, 5);
    move(1000, 5);
    EXPECT_FLOAT_EQ(selector.getPosition(), 1.0f) << "beyond the end gives the end";
    move(30, 5);
    EXPECT_NEAR(selector.getPosition(), 25.0f / 109.0f, 1e-5f) << "moving back counts from the last place in range";
    move(35, 5, OV::UIA::kKeyShift);
    EXPECT_NEAR(selector.getPosition(), 26.0f / 109.0f, 1e-5f) << "Shift drags by the fine factor";
    button(OV::UIA::kButtonUp, 35, 5);
    EXPECT_FALSE(selector.hasCapture());
    EXPECT_FLOAT_EQ(selector.getPosition(), 0.25f);
    EXPECT_EQ(log.count(Notice::kGestureBegan), 1);
    EXPECT_EQ(log.count(Notice::kGestureEnded), 1);
    EXPECT_EQ(log.heard.front().trigger, WindowEvent::kMouseButton);
    EXPECT_EQ(log.heard[2].trigger, WindowEvent::kMouseMove);
    EXPECT_FLOAT_EQ(log.heard[log.heard.size() - 2].value, 0.25f);
}

TEST_F(SelectorTest, TheWheelGestureEndsOnceAfterTheLastNotch)
{
    attachSlider();
    wheel(120);
    EXPECT_NEAR(selector.getPosition(), 0.1f, 1e-6f);
    EXPECT_TRUE(parent.timers.contains(&selector, 0));
    ticks(25);
    wheel(120, OV::UIA::kKeyShift);
    EXPECT_FLOAT_EQ(selector.getPosition(), 1.0f) << "Shift moves a whole sensitivity, clamped";
    ticks(25);
    EXPECT_EQ(log.count(Notice::kGestureBegan), 1);
    EXPECT_EQ(log.count(Notice::kGestureEnded), 0) << "each notch keeps it open";
    ticks(1);
    EXPECT_EQ(log.count(Notice::kGestureEnded), 1);
    ticks(30);
    EXPECT_EQ(log.count(Notice::kGestureEnded), 1);
    EXPECT_EQ(log.count(Notice::kValueChanged), 2);
    selector.detach();
    EXPECT_FALSE(parent.timers.contains(&selector, 0));
}

TEST_F(SelectorTest, KeysMoveTheFocusedSelectorByItsSteps)
{
    selector.setMinimum(0);
    selector.setMaximum(10);
    selector.setSteps(10);
    selector.setKeyboard(true);
    attach();
    auto key = [&](uint32_t code) {
        OV::UIA::KeyRecord record;
        record.key = code;
        return selector.handleEvent(WindowEvent::kKeyDown, &record);
    };
    EXPECT_FALSE(key(OV::UIA::kKeyHome)) << "not focused";
    selector.setFocused(true);
    struct Case {
        uint32_t key;
        float value;
    };
    const Case cases[] = {{OV::UIA::kKeyHome, 10}, {OV::UIA::kKeyDown, 9},   {OV::UIA::kKeyPageDown, 0},
                          {OV::UIA::kKeyUp, 1},    {OV::UIA::kKeyPageUp, 10}, {OV::UIA::kKeyEnd, 0}};
    for (const Case& c : cases) {
        EXPECT_TRUE(key(c.key));
        EXPECT_FLOAT_EQ(selector.getValue(), c.value) << c.key;
    }
    log.heard.clear();
    EXPECT_TRUE(key(OV::UIA::kKeyDown | OV::UIA::kKeyShift)) << "already at the minimum";
    EXPECT_TRUE(log.heard.empty());
    key(OV::UIA::kKeyUp);
    ASSERT_EQ(log.heard.size(), 3u);
    EXPECT_EQ(log.heard[0].code, Notice::kGestureBegan);
    EXPECT_EQ(log.heard[1].trigger, WindowEvent::kKeyDown);
    EXPECT_EQ(log.heard[2].code, Notice::kGestureEnded);
}

TEST_F(SelectorTest, ADoubleClickResetsToZeroOnlyWhenTheRangeSpansIt)
{
    for (const float minimum : {-1.0f, 0.0f}) {
        SCOPED_TRACE(minimum);
        TestSelector plain;
        plain.setMinimum(minimum);
        plain.setSteps(100);
        plain.setValue(0.5f);
        SelectorLog heard;
        plain.addListener(&heard);
        OV::UIA::MouseButtonRecord record{0, 0, 0, OV::UIA::kLeftButton, OV::UIA::kDoubleClick};
        plain.handleEvent(WindowEvent::kMouseButton, &record);
        EXPECT_FLOAT_EQ(plain.getValue(), minimum < 0 ? 0.0f : 0.5f);
        EXPECT_EQ(heard.count(Notice::kValueChanged), minimum < 0 ? 1 : 0);
    }
}

TEST_F(SelectorTest, ANewRangeKeepsThePositionAndPullsTheDefaultIn)
{
    selector.setMinimum(0);
    selector.setMaximum(10);
    selector.setSteps(10);
    selector.setDefaultValue(8);
    selector.setValue(6);
    selector.setMaximum(5);
    EXPECT_FLOAT_EQ(selector.getDefaultValue(), 5);
    EXPECT_FLOAT_EQ(selector.getPosition(), 0.6f);
    EXPECT_FLOAT_EQ(selector.getValue(), 3);
    selector.setMinimum(7);
    EXPECT_FLOAT_EQ(selector.getDefaultValue(), 7);
}

TEST_F(SelectorTest, AFixedHandleStripShowsThePositionsFrame)
{
    selector.setFixedHandle(true);
    selector.setHasDisabledFrame(true);
    selector.setRect({4, 4, 10, 10});
    selector.getHandle().setId(kKnob);
    attach();
    EXPECT_EQ(selector.getRect(), (OV::GP::Rect{4, 4, 36, 36}));
    struct Case {
        float position;
        bool enabled;
        int32_t frame;
    };
    const Case cases[] = {{0.0f, true, 0}, {0.5f, true, 5}, {1.0f, true, 9}, {0.5f, false, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        selector.setValue(c.position);
        selector.validate();
        selector.setEnabled(c.enabled);
        EXPECT_EQ(selector.dirtyFlags() != 0, !c.enabled) << "only a change of the look repaints";
        OV::UIA::Picture canvas;
        ASSERT_TRUE(canvas.setSize(40, 40, true));
        selector.draw(canvas);
        EXPECT_EQ(control_test::frameOfColour(control_test::pixelAt(canvas, 20, 20)), c.frame);
    }
}

TEST_F(SelectorTest, TheRotaryDragFollowsTheDirectionFromTheCentre)
{
    selector.setDragMode(SelectorControl::kRotaryDrag);
    selector.setRect({0, 0, 32, 32});
    attach();
    // The centre lies at (14, 14).
    selector.setWrap(true);
    struct Case {
        int32_t x;
        int32_t y;
        float position;
    };
    const Case cases[] = {{14, 30, 0.0f}, {0, 14, 0.25f}, {14, 0, 0.5f}, {28, 14, 0.75f}, {14, 14, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_NEAR(selector.positionFromAngle(c.x, c.y), c.position, 1e-6f);
    }
    selector.setWrap(false);
    button(OV::UIA::kButtonDown, 24, 4);
    EXPECT_NEAR(selector.getPosition(), 0.625f, 1e-6f);
    move(28, 14);
    move(30, 20);
    EXPECT_GT(selector.getPosition(), 0.8f);
    const float before = selector.getPosition();
    move(4, 24);
    EXPECT_EQ(selector.getPosition(), before) << "no crossing of the seam without wrap";
    button(OV::UIA::kButtonUp, 4, 24);
}

TEST_F(SelectorTest, TheDirectDragPutsTheHandleUnderThePointerInsideTheInsets)
{
    selector.setDragMode(SelectorControl::kDirectDrag);
    selector.setVertical(false);
    selector.setRect({0, 0, 110, 20});
    attach();
    // 109 pixels less an 8-pixel inset at each end.
    struct Case {
        int32_t x;
        float position;
    };
    const Case cases[] = {{0, 0.0f}, {8, 0.0f}, {54, 46.0f / 93.0f}, {101, 1.0f}, {200, 1.0f}};
    for (const Case& c : cases) EXPECT_NEAR(selector.positionFromPoint(c.x, 5, true), c.position, 1e-6f) << c.x;
    selector.setVertical(true);
    selector.setRect({0, 0, 20, 110});
    EXPECT_NEAR(selector.positionFromPoint(5, 8, true), 1.0f, 1e-6f) << "vertical counts from the bottom";
}

TEST_F(SelectorTest, EachResetModeAnswersItsOwnGesture)
{
    using OV::UIA::kButtonDown;
    using OV::UIA::kDoubleClick;
    using OV::UIA::kLeftButton;
    using OV::UIA::kRightButton;
    struct Case {
        int32_t mode;
        int32_t button;
        int32_t click;
        uint32_t modifiers;
        bool resets;
    };
    const Case cases[] = {
        {SelectorControl::kNoReset, kLeftButton, kDoubleClick, 0, false},
        {SelectorControl::kResetOnDoubleClick, kLeftButton, kDoubleClick, 0, true},
        {SelectorControl::kResetOnDoubleClick, kRightButton, kDoubleClick, 0, false},
        {SelectorControl::kResetOnCtrlPress, kRightButton, kButtonDown, OV::UIA::kKeyCtrl, true},
        {SelectorControl::kResetOnCtrlPress, kLeftButton, kButtonDown, 0, false},
        {SelectorControl::kResetOnRightButton, kRightButton, kButtonDown, 0, true},
        {SelectorControl::kResetOnRightButton, kRightButton, kDoubleClick, 0, true},
        {SelectorControl::kResetOnRightButton, kLeftButton, kDoubleClick, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " button " << c.button << " click " << c.click);
        TestSelector plain;
        plain.setSteps(100);
        plain.setResetMode(c.mode);
        plain.setDefaultValue(0.3f);
        plain.setValue(0.8f);
        OV::UIA::MouseButtonRecord record{0, 0, c.modifiers, c.button, c.click};
        plain.handleEvent(WindowEvent::kMouseButton, &record);
        EXPECT_FLOAT_EQ(plain.getValue(), c.resets ? 0.3f : 0.8f);
    }
}

} // namespace selector_control_test

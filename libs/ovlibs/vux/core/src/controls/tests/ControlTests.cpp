#include "RecordingParent.h"

#include "uia/WindowEvents.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace control_test {

using OV::GP::Rect;
using OV::GP::Region;
using OV::VUX::ControlListener;
namespace Notice = OV::VUX::ControlNotice;
namespace ToolkitEvent = OV::VUX::ToolkitEvent;

struct Heard {
    int32_t controlId;
    int32_t code;
    OV::VUX::NoticeTrigger trigger;
    uint8_t focused;
};

// Records what it hears and runs an optional action while hearing it.
class RecordingListener : public ControlListener {
public:
    explicit RecordingListener(bool answer = false) : answer(answer) {}
    bool onControlEvent(int32_t controlId, int32_t code, void* data) override
    {
        Heard entry{controlId, code, {}, 0};
        if (code == Notice::kGestureBegan || code == Notice::kGestureEnded)
            entry.trigger = *static_cast<OV::VUX::NoticeTrigger*>(data);
        if (code == Notice::kFocus) entry.focused = static_cast<OV::VUX::FocusNoticeRecord*>(data)->focused;
        heard.push_back(entry);
        if (action) action();
        return answer;
    }
    std::vector<int32_t> codes() const
    {
        std::vector<int32_t> result;
        for (const Heard& entry : heard)
            result.push_back(entry.code);
        return result;
    }
    bool answer;
    std::vector<Heard> heard;
    std::function<void()> action;
};

// The area of a region as its list of rectangles.
std::vector<Rect> rectsOf(const Region& region)
{
    std::vector<Rect> result;
    if (region.first() == nullptr && !region.bounds().isEmpty()) result.push_back(region.bounds());
    for (const OV::GP::RegionNode* node = region.first(); node != nullptr; node = node->next)
        result.push_back(node->rect);
    return result;
}

TEST(ControlLayer, OutOfRangeLayersGoToSixAndOnlyAChangeReSorts)
{
    struct Case {
        int32_t layer;
        int32_t stored;
    };
    for (const Case& c : {Case{9, 6}, Case{-1, 6}, Case{7, 7}, Case{0, 0}, Case{3, 3}}) {
        RecordingParent parent;
        TestControl control(&parent);
        control.setLayer(c.layer);
        EXPECT_EQ(control.getLayer(), c.stored) << c.layer;
        EXPECT_EQ(parent.layerChanges.size(), c.stored == 3 ? 0u : 1u) << c.layer;
    }
}

TEST(ControlInvalidation, BitsAccumulateAndZeroMeansEverything)
{
    struct Case {
        std::vector<uint32_t> calls;
        uint32_t flags;
    };
    for (const Case& c : {Case{{0}, 0xFFFF}, Case{{4, 1}, 5}, Case{{4, 0}, 0xFFFF}}) {
        TestControl control;
        for (uint32_t bits : c.calls)
            control.invalidate(bits);
        EXPECT_EQ(control.dirtyFlags(), c.flags);
        Region region;
        EXPECT_TRUE(control.getDirtyRegion(region, control.dirtyFlags()));
        EXPECT_EQ(rectsOf(region), std::vector<Rect>{control.getRect()});
        control.validate();
        EXPECT_EQ(control.dirtyFlags(), 0u);
        EXPECT_FALSE(control.getDirtyRegion(region, 0));
    }
}

TEST(ControlGeometry, AMoveRepaintsWhatItUncoversAndAnUnchangedRectNothing)
{
    RecordingParent parent;
    TestControl control(&parent, {0, 0, 10, 10});
    control.setRect({0, 0, 10, 10});
    EXPECT_TRUE(parent.invalidated.isEmpty());
    EXPECT_TRUE(parent.moves.empty());
    EXPECT_EQ(control.dirtyFlags(), 0u);

    control.setRect({5, 0, 15, 10});
    EXPECT_EQ(rectsOf(parent.invalidated), (std::vector<Rect>{Rect{0, 0, 5, 10}}));
    EXPECT_EQ(parent.moves.size(), 1u);
    EXPECT_EQ(control.dirtyFlags(), 0xFFFFu);

    // Hidden, the control tells nobody but still marks itself.
    TestControl hidden(&parent, {0, 0, 10, 10});
    hidden.setVisible(false);
    parent.invalidated = Region();
    parent.moves.clear();
    hidden.validate();
    hidden.setRect({20, 20, 30, 30});
    EXPECT_TRUE(parent.invalidated.isEmpty());
    EXPECT_TRUE(parent.moves.empty());
    EXPECT_EQ(hidden.dirtyFlags(), 0xFFFFu);
}

TEST(ControlGeometry, HidingRepaintsTheFormAndShowingTheControl)
{
    RecordingParent parent;
    TestControl control(&parent, {2, 3, 8, 9});
    control.setVisible(false);
    EXPECT_EQ(rectsOf(parent.invalidated), (std::vector<Rect>{Rect{2, 3, 8, 9}}));
    EXPECT_EQ(control.dirtyFlags(), 0u);
    control.setVisible(true);
    EXPECT_EQ(control.dirtyFlags(), 0xFFFFu);
    control.setVisible(true);
    EXPECT_EQ(parent.visibilityChanges.size(), 2u);

    control.setEnabled(false);
    control.setEnabled(false);
    EXPECT_EQ(parent.enabledChanges.size(), 1u);
}

TEST(ControlGeometry, AnchorsFollowTheFormsNewSize)
{
    struct Case {
        int32_t anchors;
        int32_t oldWidth, newWidth, oldHeight, newHeight;
        Rect expected;
    };
    const Rect start{10, 20, 110, 70};
    const Case cases[] = {
        {0x03, 300, 301, 200, 200, start}, // centred: half of one pixel is none
        {0x03, 300, 302, 200, 200, {11, 20, 111, 70}},
        {0x01, 300, 320, 200, 200, {10, 20, 130, 70}},
        {0x02, 300, 280, 200, 200, {-10, 20, 90, 70}},
        {0x10, 300, 300, 200, 250, {10, 20, 110, 120}},
        {0x20, 300, 300, 200, 250, {10, 70, 110, 120}},
        {0x32, 300, 310, 200, 203, {20, 21, 120, 71}},
        {0x00, 300, 400, 200, 300, start},
    };
    for (const Case& c : cases) {
        RecordingParent parent;
        TestControl control(&parent, start);
        control.setAnchors(c.anchors);
        control.applyAnchors({c.oldWidth, c.oldHeight}, {c.newWidth, c.newHeight});
        EXPECT_EQ(control.getRect(), c.expected) << std::hex << c.anchors << std::dec << " " << c.newWidth;
    }
}

TEST(ControlGestures, NestedGesturesNotifyOnlyAtTheOutermostBeginAndEnd)
{
    TestControl control;
    control.setId(42);
    RecordingListener listener;
    control.addListener(&listener);
    OV::UIA::MouseButtonRecord press, release;

    control.endGesture(1000, &release);
    EXPECT_TRUE(listener.heard.empty());

    control.beginGesture(1000, &press);
    control.beginGesture(1000, &press);
    control.endGesture(1000, &release);
    EXPECT_EQ(listener.codes(), std::vector<int32_t>{Notice::kGestureBegan});
    control.endGesture(1000, &release);
    ASSERT_EQ(listener.codes(), (std::vector<int32_t>{Notice::kGestureBegan, Notice::kGestureEnded}));
    EXPECT_EQ(listener.heard[0].controlId, 42);
    EXPECT_EQ(listener.heard[0].trigger.event, &press);
    EXPECT_EQ(listener.heard[1].trigger.event, &release);
    EXPECT_EQ(control.gestureDepth(), 0u);

    control.cancelGesture(0, nullptr);
    EXPECT_EQ(listener.heard.size(), 2u);
    control.beginGesture(1000, &press);
    control.beginGesture(1000, &press);
    control.cancelGesture(0, nullptr);
    EXPECT_EQ(control.gestureDepth(), 0u);
    EXPECT_EQ(listener.codes().back(), Notice::kGestureEnded);
    EXPECT_EQ(listener.heard.size(), 4u);
}

TEST(ControlFocus, OnlyALeftPressAsksForTheFocusAndStaysUnhandled)
{
    struct Case {
        int32_t button;
        int32_t click;
        bool asks;
    };
    const Case cases[] = {
        {OV::UIA::kLeftButton, OV::UIA::kButtonDown, true},
        {OV::UIA::kLeftButton, OV::UIA::kDoubleClick, true},
        {OV::UIA::kLeftButton, OV::UIA::kButtonUp, false},
        {OV::UIA::kRightButton, OV::UIA::kButtonDown, false},
        {OV::UIA::kMiddleButton, OV::UIA::kButtonDown, false},
    };
    for (bool canFocus : {false, true}) {
        for (const Case& c : cases) {
            RecordingParent parent;
            TestControl control(&parent);
            control.setCanFocus(canFocus);
            OV::UIA::MouseButtonRecord record{3, 4, 0, c.button, c.click};
            EXPECT_FALSE(control.handleEvent(OV::UIA::WindowEvent::kMouseButton, &record));
            ASSERT_EQ(parent.focusRequests.size(), c.asks ? 1u : 0u) << c.button << " " << c.click;
            if (c.asks) {
                EXPECT_EQ(parent.focusRequests[0].first, &control);
                EXPECT_EQ(parent.focusRequests[0].second, canFocus);
            }
        }
    }
}

TEST(ControlFocus, AFocusEventNamingAnotherControlClearsTheFlagOnce)
{
    TestControl control, other;
    control.setCanFocus(true);
    RecordingListener listener;
    control.addListener(&listener);

    EXPECT_TRUE(control.handleEvent(ToolkitEvent::kFocusChanged, &control));
    EXPECT_TRUE(control.handleEvent(ToolkitEvent::kFocusChanged, &control));
    EXPECT_TRUE(control.isFocused());
    EXPECT_EQ(control.dirtyFlags(), 0xFFFFu);
    EXPECT_TRUE(control.handleEvent(ToolkitEvent::kFocusChanged, &other));
    EXPECT_TRUE(control.handleEvent(ToolkitEvent::kFocusChanged, nullptr));
    EXPECT_FALSE(control.isFocused());
    ASSERT_EQ(listener.codes(), (std::vector<int32_t>{Notice::kFocus, Notice::kFocus}));
    EXPECT_EQ(listener.heard[0].focused, 1);
    EXPECT_EQ(listener.heard[1].focused, 0);

    // A control that cannot take the focus never holds it, yet the event is taken.
    TestControl unfocusable;
    unfocusable.addListener(&listener);
    EXPECT_TRUE(unfocusable.handleEvent(ToolkitEvent::kFocusChanged, &unfocusable));
    unfocusable.setFocused(true);
    EXPECT_FALSE(unfocusable.isFocused());
    EXPECT_EQ(listener.heard.size(), 2u);
}

TEST(ControlHints, OnlyAControlWithAHintAnswersTheQuery)
{
    TestControl control;
    OV::VUX::HintQueryRecord query;
    query.text = "form's own";
    EXPECT_FALSE(control.handleEvent(ToolkitEvent::kHintQuery, &query));
    EXPECT_EQ(query.text, "form's own");
    EXPECT_EQ(query.hasText, 0);

    control.setHint("Cutoff");
    EXPECT_TRUE(control.handleEvent(ToolkitEvent::kHintQuery, &query));
    EXPECT_EQ(query.text, "Cutoff");
    EXPECT_EQ(query.hasText, 1);
    EXPECT_EQ(query.translate, 1);

    RecordingParent parent;
    TestControl attached(&parent);
    attached.hideHint();
    EXPECT_EQ(parent.hintClears, 1);
}

TEST(ControlCapture, TakingTheCaptureEndsTheOtherHoldersFirst)
{
    RecordingParent parent;
    TestControl first(&parent), second(&parent);
    first.captureMouse();
    first.captureMouse();
    EXPECT_TRUE(first.hasCapture());
    EXPECT_EQ(parent.captureLog, std::vector<OV::VUX::Control*>{&first});

    second.captureMouse();
    EXPECT_FALSE(first.hasCapture());
    EXPECT_TRUE(second.hasCapture());
    EXPECT_EQ(parent.captureLog, (std::vector<OV::VUX::Control*>{&first, nullptr, &second}));

    // Any control ends the form's capture, whoever holds it.
    first.releaseMouse();
    EXPECT_EQ(parent.capture, nullptr);
    first.releaseMouse();
    EXPECT_EQ(parent.captureLog.size(), 4u);

    TestControl detached;
    detached.captureMouse();
    EXPECT_FALSE(detached.hasCapture());
}

// What a text operation throws on text it cannot read ends at the control
// whose event it was: counted, logged on the toolkit's channel, the capture
// given up, and the event taken as handled.
TEST(ControlEvents, AnOutOfRangeFailureEndsAtItsControlCountedAndLogged)
{
    struct Failing : TestControl {
        using TestControl::TestControl;
        bool onEvent(int32_t, void*, intptr_t) override
        {
            captureMouse();
            throw std::out_of_range("no such text");
        }
    };
    RecordingParent parent;
    Failing control(&parent);
    control.setId(7);
    control.setTypeName("Failing");
    const uint32_t failedBefore = OV::VUX::Control::failedEventCount();
    testing::internal::CaptureStderr();
    EXPECT_TRUE(control.handleEvent(1000, nullptr, 0));
    const std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_EQ(OV::VUX::Control::failedEventCount(), failedBefore + 1);
    EXPECT_NE(logged.find("Toolkit: event 1000 to control 7 (Failing) failed: no such text"), std::string::npos)
        << logged;
    EXPECT_EQ(parent.capture, nullptr);
}

TEST(ControlMarkers, ClearingTheMarkerClearsItsHighlight)
{
    TestControl control;
    EXPECT_FALSE(control.hasMarkers());
    EXPECT_FALSE(control.ownsMarker(-1));
    control.setMarker(5);
    EXPECT_TRUE(control.hasMarkers());
    EXPECT_TRUE(control.ownsMarker(5));
    EXPECT_FALSE(control.ownsMarker(4));
    EXPECT_EQ(control.getMarker(1), -1);
    EXPECT_EQ(control.getMarkerAt({1, 1}), 5);
    control.setMarkerHighlight(2);
    EXPECT_EQ(control.dirtyFlags(), 0xFFFFu);
    control.validate();
    control.setMarkerHighlight(2);
    EXPECT_EQ(control.dirtyFlags(), 0u);
    control.setMarker(-1);
    EXPECT_EQ(control.getMarkerHighlight(), 0);
    EXPECT_EQ(control.dirtyFlags(), 0xFFFFu);
}

TEST(ControlListeners, StopAtFirstEndsTheWalkAtTheFirstTrueAnswer)
{
    for (bool stopAtFirst : {false, true}) {
        TestControl control;
        RecordingListener a(false), b(true), c(true);
        for (RecordingListener* l : {&a, &b, &c})
            control.addListener(l);
        EXPECT_TRUE(control.notifyListeners(100001, nullptr, stopAtFirst));
        EXPECT_EQ(a.heard.size(), 1u);
        EXPECT_EQ(b.heard.size(), 1u);
        EXPECT_EQ(c.heard.size(), stopAtFirst ? 0u : 1u);
    }
    TestControl control;
    RecordingListener a;
    control.addListener(&a);
    control.addListener(&a);
    control.removeListener(&a);
    EXPECT_FALSE(control.notifyListeners(100001, nullptr, false));
    EXPECT_EQ(a.heard.size(), 1u);
}

// A listener changing the listeners, or deleting the control, while it hears it.
TEST(ControlListeners, ChangesDuringANotificationBreakNoWalkAndSkipNoOne)
{
    TestControl control;
    RecordingListener a, b, c, d, late;
    for (RecordingListener* l : {&a, &b, &c, &d})
        control.addListener(l);
    a.action = [&] { control.removeListener(&a); };
    b.action = [&] {
        control.removeListener(&c);
        control.addListener(&late);
    };
    control.notifyChange(1, 2);
    EXPECT_EQ(a.heard.size(), 1u);
    EXPECT_EQ(b.heard.size(), 1u);
    EXPECT_EQ(c.heard.size(), 0u);
    EXPECT_EQ(d.heard.size(), 1u);
    EXPECT_EQ(late.heard.size(), 0u);

    b.action = nullptr;
    control.notifyChange(1, 2);
    EXPECT_EQ(a.heard.size(), 1u);
    EXPECT_EQ(b.heard.size(), 2u);
    EXPECT_EQ(c.heard.size(), 0u);
    EXPECT_EQ(d.heard.size(), 2u);
    EXPECT_EQ(late.heard.size(), 1u);

    // A notification raised inside another reaches everyone too.
    bool nested = false;
    d.action = [&] {
        if (std::exchange(nested, true)) return;
        control.removeListener(&b);
        control.notifyChange(3, 4);
    };
    control.notifyChange(1, 2);
    EXPECT_EQ(b.heard.size(), 3u);
    EXPECT_EQ(d.heard.size(), 4u);
    EXPECT_EQ(late.heard.size(), 3u);

    auto* doomed = new TestControl;
    RecordingListener closer, after;
    closer.action = [&] { delete doomed; };
    doomed->addListener(&closer);
    doomed->addListener(&after);
    doomed->beginGesture(1000, nullptr);
    EXPECT_EQ(closer.heard.size(), 1u);
    EXPECT_EQ(after.heard.size(), 0u);
}

TEST(ControlTimers, ControlsTickThroughTheirFormsTimerList)
{
    RecordingParent parent;
    struct Ticked : TestControl {
        using TestControl::TestControl;
        bool onEvent(int32_t event, void* record, intptr_t extra) override
        {
            if (event == ToolkitEvent::kTick) ticks.push_back(tick);
            return TestControl::onEvent(event, record, extra);
        }
        std::vector<int32_t> ticks;
        int32_t tick = 0;
    };
    Ticked control(&parent);
    control.startTimer(7, 2);
    for (control.tick = 1; control.tick <= 9; ++control.tick)
        parent.timers.tick(nullptr);
    EXPECT_EQ(control.ticks, (std::vector<int32_t>{3, 6, 9}));
    control.cancelTimer(7);
    EXPECT_FALSE(parent.timers.contains(&control, 7));

    OV::GP::Point point{1, 2};
    control.pointToWindow(point);
    EXPECT_EQ(point, (OV::GP::Point{101, 202}));
    TestControl detached;
    detached.startTimer(1, 0);
    detached.pointToWindow(point);
    EXPECT_EQ(point, (OV::GP::Point{101, 202}));
}

} // namespace control_test

/*
 * Sends events to a form and checks from a shared log which controls received them and in what
 * order. A test calls press, move, send or handleEvent; the form walks its controls from the top
 * down, and a probe writes its name and the event code, may run an action and may answer the
 * event. The container keeps what the form reports about capture, focus, cursor and keyboard, so
 * both sides can be compared. Later tests delete controls during such a walk, count notices and
 * ticks, and remove a control that holds all the pointer state.
 */
#include "FormTestParts.h"

#include "vux/core/src/controls/ControlEvents.h"

#include <gtest/gtest.h>

#include <memory>

namespace form_routing_test {

using form_test::Probe;
using form_test::TestContainer;
using OV::GP::Point;
using OV::GP::Rect;
using OV::UIA::MouseButtonRecord;
using OV::UIA::MouseMoveRecord;
namespace Ev = OV::UIA::WindowEvent;
namespace ToolkitEvent = OV::VUX::ToolkitEvent;
using Log = std::vector<std::string>;
using Form = OV::VUX::Form;

// A lower control A and an upper control B overlapping it, on an active form.
struct TwoControls {
    TwoControls()
    {
        OV::GP::initRegionNodeAllocator();
        form.setOwner(&container);
        // A and B share the square from 40 to 60: (50, 50) hits both, (10, 10) A alone and (90,
        // 90) B alone.
        a = new Probe("A", {0, 0, 60, 60});
        b = new Probe("B", {40, 40, 100, 100});
        form.addControl(a);
        form.addControl(b);
        form.initialize();
        form.setActive(true);
        // Attached after initialising and activating, so whatever those steps send to the probes
        // stays out of the expected logs.
        a->log = &log;
        b->log = &log;
    }
    // A press and a release travel as the same event; the click value tells them apart.
    bool press(int32_t x, int32_t y, int32_t button = OV::UIA::kLeftButton, int32_t click = OV::UIA::kButtonDown)
    {
        MouseButtonRecord record{x, y, 0, button, click};
        return form.handleEvent(Ev::kMouseButton, &record);
    }
    bool move(int32_t x, int32_t y)
    {
        MouseMoveRecord record{x, y, 0};
        return form.handleEvent(Ev::kMouseMove, &record);
    }
    bool send(int32_t code)
    {
        // The same key record goes along with whatever code is sent, commands included.
        OV::UIA::KeyRecord key{65};
        return form.handleEvent(code, &key);
    }
    // Declared first and so destroyed last: the probes write through a pointer to it as long as
    // the form keeps them.
    Log log;
    TestContainer container;
    Form form;
    Probe* a;
    Probe* b;
};

TEST(FormRouting, EventsReachTheControlsTheRulesName)
{
    struct Case {
        const char* name;
        std::function<void(TwoControls&)> run;
        Log expected;
    };
    // An entry is the probe's name and the event code: 1000 button, 1002 move, 1003 wheel, 1004
    // enter, 1005 leave, 1100 key, 1200 command. In the first case B does not answer the press, so
    // A gets it too, and afterwards B alone is entered as the topmost control under the pointer.
    const std::vector<Case> cases = {
        {"an unhandled press falls to the control below",
         [](TwoControls& t) { t.press(50, 50); }, {"B:1000", "A:1000", "B:1004"}},
        {"a handled press stops at the top",
         [](TwoControls& t) {
             // Codes in this set are answered as handled, which ends the walk before it reaches A.
             t.b->answers.insert(Ev::kMouseButton);
             t.press(50, 50);
         },
         {"B:1000", "B:1004"}},
        {"a disabled control is passed over",
         [](TwoControls& t) {
             t.b->setEnabled(false);
             t.press(50, 50);
         },
         {"A:1000", "A:1004"}},
        {"a hidden control is passed over",
         [](TwoControls& t) {
             t.b->setVisible(false);
             t.press(50, 50);
         },
         {"A:1000", "A:1004"}},
        {"hover from A to B: leave A, enter B after B was offered the move",
         [](TwoControls& t) {
             // This first move makes A the hovered control, so that the second one has something
             // to leave.
             t.move(10, 10);
             t.move(90, 90);
         },
         {"A:1002", "A:1004", "B:1002", "A:1005", "B:1004"}},
        {"the capture gets moves and the release outside it, and hover stays",
         [](TwoControls& t) {
             t.a->actions[Ev::kMouseButton] = [&t] { t.a->captureMouse(); };
             t.press(10, 10);
             // The release has the same code as the press, so without this the action would run
             // again and take the capture a second time.
             t.a->actions.clear();
             t.move(90, 90);
             t.press(95, 95, OV::UIA::kLeftButton, OV::UIA::kButtonUp);
             // Until now the hover stayed with A although the pointer was over B. The move after
             // this brings the leave and the enter that were held back.
             t.a->releaseMouse();
             t.move(90, 90);
         },
         {"A:1000", "A:1004", "A:1002", "A:1000", "B:1002", "A:1005", "B:1004"}},
        {"the wheel goes to the control under the pointer",
         [](TwoControls& t) {
             OV::UIA::WheelRecord wheel{10, 10, 0, 120, 1};
             t.form.handleEvent(Ev::kMouseWheel, &wheel);
         },
         {"A:1003", "A:1004"}},
        {"a key goes to the topmost control that handles it, never to a disabled one",
         [](TwoControls& t) {
             // B is asked first and does not handle the key, so it goes on to A. Once A is
             // disabled the second key ends with B.
             t.a->answers.insert(Ev::kKeyDown);
             t.send(Ev::kKeyDown);
             t.a->setEnabled(false);
             t.send(Ev::kKeyDown);
         },
         {"B:1100", "A:1100", "B:1100"}},
        {"a command goes to every visible control, enabled or not, whatever they answer",
         [](TwoControls& t) {
             // B handles the command and A is disabled, yet A must receive it. The result is true
             // because one of them handled it.
             t.b->answers.insert(Ev::kCommand);
             t.a->setEnabled(false);
             EXPECT_TRUE(t.send(Ev::kCommand));
         },
         {"B:1200", "A:1200"}},
        {"the form's leave takes the hover away",
         [](TwoControls& t) {
             t.move(10, 10);
             t.form.handleEvent(Ev::kMouseLeave, nullptr);
             // Entering A a second time shows that the leave really emptied the hover; otherwise
             // this would log a move alone.
             t.move(10, 10);
         },
         {"A:1002", "A:1004", "A:1005", "A:1002", "A:1004"}},
        {"capture lost reaches the holder, which then holds nothing",
         [](TwoControls& t) {
             t.b->captureMouse();
             // Here the loss is announced to the form from outside, and both the form and the
             // container must end up without a holder.
             t.form.handleEvent(ToolkitEvent::kCaptureLost, nullptr);
             EXPECT_EQ(t.form.getCaptureControl(), nullptr);
             EXPECT_EQ(t.container.captureForm, nullptr);
         },
         {"B:100001"}},
        {"stop editing ends the keyboard input of the form's control; drops are not the plain form's",
         [](TwoControls& t) {
             // Set directly at the container, as if B were being edited, so that ending the input
             // can be seen in keyboardEnds.
             t.container.keyboard = t.b;
             EXPECT_TRUE(t.form.handleEvent(ToolkitEvent::kStopEditing, nullptr));
             EXPECT_EQ(t.container.keyboardEnds, std::vector<OV::VUX::Control*>{t.b});
             MouseMoveRecord at{50, 50, 0};
             EXPECT_FALSE(t.form.handleEvent(1301, &at));
             EXPECT_FALSE(t.form.handleEvent(1303, &at));
         },
         {}},
        {"deactivating the form leaves the hovered control",
         [](TwoControls& t) {
             t.move(90, 90);
             t.form.setActive(false);
             EXPECT_EQ(t.form.getHoverControl(), nullptr);
         },
         {"B:1002", "B:1004", "B:1005"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture per case, so no hover, capture or log entry carries over.
        TwoControls t;
        c.run(t);
        EXPECT_EQ(t.log, c.expected);
    }
}

// At (50, 50) both get the move before both are entered. At (90, 90) B is still hovered and gets a
// plain move while A is left. At (200, 200) no control is hit, so B is left without a move.
TEST(FormRouting, MultiHoverEntersAndLeavesEveryControlUnderThePointer)
{
    TwoControls t;
    t.form.setMultiHover(true);
    t.move(50, 50);
    t.move(90, 90);
    t.move(200, 200);
    EXPECT_EQ(t.log, (Log{"B:1002", "A:1002", "B:1004", "A:1004", "B:1002", "A:1005", "B:1005"}));
    EXPECT_TRUE(t.form.hoveredControls().empty());
}

TEST(FormRouting, TheCaptureIsReportedToTheContainerBothWays)
{
    TwoControls t;
    t.a->captureMouse();
    EXPECT_EQ(t.container.captureForm, &t.form);
    // The capture passes straight from A to B; the container sees the same form before and after.
    t.b->captureMouse();
    EXPECT_EQ(t.form.getCaptureControl(), t.b);
    EXPECT_EQ(t.container.captureForm, &t.form);
    // Hiding the holder ends its capture, at the container too.
    t.b->setVisible(false);
    EXPECT_EQ(t.form.getCaptureControl(), nullptr);
    EXPECT_EQ(t.container.captureForm, nullptr);
}

TEST(FormRouting, HintQueriesAskTheControlsUnderThePointThenTheForm)
{
    struct Case {
        std::string controlHint;
        std::string formHint;
        Point at;
        bool answered;
        std::string text;
    };
    // Expected results: B's own hint over B; the form's hint over A, which has none, and beside
    // both controls; no answer when neither has a text.
    for (const Case& c : {Case{"over B", "", {90, 90}, true, "over B"}, Case{"over B", "form", {10, 10}, true, "form"},
                          Case{"", "", {90, 90}, false, ""}, Case{"over B", "form", {200, 10}, true, "form"}}) {
        SCOPED_TRACE(c.controlHint + "/" + c.formHint);
        TwoControls t;
        t.b->setHint(c.controlHint);
        t.form.setHint(c.formHint);
        OV::VUX::HintQueryRecord query;
        query.point = c.at;
        EXPECT_EQ(t.form.handleEvent(ToolkitEvent::kHintQuery, &query), c.answered);
        EXPECT_EQ(query.text, c.text);
    }
}

TEST(FormRouting, AHandlerThatDeletesControlsKeepsTheWalkGoing)
{
    struct Case {
        const char* name;
        const char* deleter;
        int32_t deletedId;
        Log expected;
    };
    // Top to bottom: C, B, A.
    for (const Case& c : {Case{"the one after it", "C", 2, {"C:1200", "A:1200"}},
                          Case{"itself", "B", 2, {"C:1200", "B:1200", "A:1200"}},
                          Case{"the one before it", "B", 3, {"C:1200", "B:1200", "A:1200"}}}) {
        SCOPED_TRACE(c.name);
        TestContainer container;
        Form form;
        form.setOwner(&container);
        Log log;
        std::map<std::string, Probe*> probes;
        int32_t id = 1;
        // The ids follow the order of adding, A 1, B 2 and C 3. The last one added is on top, so
        // the walk goes C, B, A.
        for (const char* name : {"A", "B", "C"}) {
            auto* probe = new Probe(name, {0, 0, 10, 10});
            probe->setId(id++);
            probe->log = &log;
            form.addControl(probe);
            probes[name] = probe;
        }
        form.initialize();
        // The deletion happens in the middle of the walk. Deleting B from C must skip B and still
        // reach A; deleting C from B must neither skip A nor visit a control twice.
        probes[c.deleter]->actions[Ev::kCommand] = [&form, &c] { form.deleteControl(c.deletedId); };
        form.handleEvent(Ev::kCommand, nullptr);
        EXPECT_EQ(log, c.expected);
        EXPECT_EQ(form.controls().size(), 2u);
    }
}

TEST(FormRouting, ADeletionInANestedWalkMovesTheOuterWalkOn)
{
    TestContainer container;
    Form form;
    Log log;
    std::vector<Probe*> probes;
    int32_t id = 1;
    for (const char* name : {"A", "B", "C"}) {
        auto* probe = new Probe(name, {0, 0, 10, 10});
        probe->setId(id++);
        probe->log = &log;
        form.addControl(probe);
        probes.push_back(probe);
    }
    form.initialize();
    // C's command sends a key; B's key handler deletes B, which the outer walk was to visit next.
    probes[2]->actions[Ev::kCommand] = [&form] { form.handleEvent(Ev::kKeyDown, nullptr); };
    // Two walks are under way when B goes. The inner one must still reach A, and the outer one,
    // standing at C, must go on to A without touching B.
    probes[1]->actions[Ev::kKeyDown] = [&form] { form.deleteControl(2); };
    form.handleEvent(Ev::kCommand, nullptr);
    EXPECT_EQ(log, (Log{"C:1200", "C:1100", "B:1100", "A:1100", "A:1200"}));
}

TEST(FormRouting, DeletingEveryControlFromAHandlerEndsTheWalk)
{
    TwoControls t;
    // B is the topmost control, so A is still to be visited when both are deleted; the walk has to
    // stop instead of reaching for it.
    t.b->actions[Ev::kCommand] = [&t] { t.form.deleteAllControls(); };
    t.form.handleEvent(Ev::kCommand, nullptr);
    EXPECT_TRUE(t.form.controls().empty());
}

TEST(FormFocus, OnlyALeftPressMovesTheFocus)
{
    TwoControls t;
    t.a->setCanFocus(true);
    t.b->setCanFocus(true);
    // Neither another button nor a release may even ask the container for the focus, which is why
    // the requests are checked and not just the result.
    t.press(10, 10, OV::UIA::kRightButton);
    t.press(10, 10, OV::UIA::kLeftButton, OV::UIA::kButtonUp);
    EXPECT_TRUE(t.container.focusRequests.empty());
    t.press(10, 10);
    EXPECT_EQ(t.container.focus, t.a);
    EXPECT_TRUE(t.a->isFocused());
    t.press(90, 90);
    EXPECT_EQ(t.container.focus, t.b);
    EXPECT_FALSE(t.a->isFocused());
    EXPECT_TRUE(t.b->isFocused());
}

struct NoticeCounter : OV::VUX::ControlListener {
    bool onControlEvent(int32_t /*controlId*/, int32_t code, void* /*data*/) override
    {
        codes.push_back(code);
        // Reports the notice as not handled; the listener merely writes down the codes in the
        // order they come.
        return false;
    }
    std::vector<int32_t> codes;
};

TEST(FormFocus, AFocusEventNamingAnotherControlClearsTheFocusOnce)
{
    TwoControls t;
    t.a->setCanFocus(true);
    t.press(10, 10);
    NoticeCounter heard;
    // Added after the press, so the notice of A gaining the focus is not among the codes.
    t.a->addListener(&heard);
    t.form.handleEvent(ToolkitEvent::kFocusChanged, t.b);
    // The first event took the focus from A. This repetition finds nothing to change and must not
    // send a second notice.
    t.form.handleEvent(ToolkitEvent::kFocusChanged, t.b);
    EXPECT_FALSE(t.a->isFocused());
    EXPECT_EQ(heard.codes, std::vector<int32_t>{OV::VUX::ControlNotice::kFocus});
}

TEST(FormFocus, NestedPressesBeginAndEndOneGesture)
{
    TwoControls t;
    NoticeCounter heard;
    t.a->addListener(&heard);
    // Each press down begins, each release ends.
    auto pressOrRelease = [&](int32_t button, int32_t click) {
        // Replaced on every call, so that the probe begins or ends a gesture according to the
        // click being sent.
        t.a->actions[Ev::kMouseButton] = [&t, click] {
            if (click == OV::UIA::kButtonDown)
                t.a->beginGesture(Ev::kMouseButton, nullptr);
            else
                t.a->endGesture(Ev::kMouseButton, nullptr);
        };
        t.press(10, 10, button, click);
    };
    pressOrRelease(OV::UIA::kLeftButton, OV::UIA::kButtonDown);
    pressOrRelease(OV::UIA::kRightButton, OV::UIA::kButtonDown);
    pressOrRelease(OV::UIA::kRightButton, OV::UIA::kButtonUp);
    pressOrRelease(OV::UIA::kLeftButton, OV::UIA::kButtonUp);
    // The depth goes 1, 2, 1, 0. A notice is sent when it leaves 0 and when it returns to 0, not
    // for the inner pair.
    EXPECT_EQ(heard.codes,
              (std::vector<int32_t>{OV::VUX::ControlNotice::kGestureBegan, OV::VUX::ControlNotice::kGestureEnded}));
    EXPECT_EQ(t.a->gestureDepth(), 0u);
}

TEST(FormTimers, ControlsTickOnEverySkipPlusOnethTickUntilRemoved)
{
    TwoControls t;
    t.a->startTimer(1, 0);
    // A skip of 2 means a tick on every third one, so six ticks give B two and A, with a skip of
    // 0, all six.
    t.b->startTimer(1, 2);
    for (int32_t tick = 0; tick < 6; ++tick) EXPECT_TRUE(t.form.handleEvent(ToolkitEvent::kTick, nullptr));
    EXPECT_EQ(std::count(t.log.begin(), t.log.end(), "A:2"), 6);
    EXPECT_EQ(std::count(t.log.begin(), t.log.end(), "B:2"), 2);
    // A removed control is the caller's, and the form ticks it no more.
    t.b->setId(7);
    // Removing hands the control to the caller, so the pointer takes care of deleting it.
    std::unique_ptr<OV::VUX::Control> removed(t.form.removeControl(7));
    t.log.clear();
    for (int32_t tick = 0; tick < 6; ++tick) t.form.handleEvent(ToolkitEvent::kTick, nullptr);
    EXPECT_EQ(t.log, Log(6, "A:2"));
}

TEST(FormControls, RemovingTheHolderOfPointerStateHandsItAllBack)
{
    TwoControls t;
    t.b->setCanFocus(true);
    t.b->setId(5);
    // The press makes B both hovered and focused. Capture, cursor and keyboard are added below, so
    // B holds all five when it is removed.
    t.press(90, 90);
    t.b->captureMouse();
    t.form.setCursorOwner(t.b, 3);
    t.container.keyboard = t.b;
    ASSERT_EQ(t.form.getHoverControl(), t.b);
    // Removal must undo each of these while B is still alive, or the form and the container would
    // keep pointers to a control they no longer have.
    std::unique_ptr<OV::VUX::Control> removed(t.form.removeControl(5));
    EXPECT_EQ(removed.get(), t.b);
    EXPECT_EQ(removed->getParent(), nullptr);
    EXPECT_EQ(t.form.getHoverControl(), nullptr);
    EXPECT_EQ(t.form.getCaptureControl(), nullptr);
    EXPECT_EQ(t.container.captureForm, nullptr);
    EXPECT_EQ(t.container.cursorForm, nullptr);
    EXPECT_EQ(t.container.keyboardEnds, std::vector<OV::VUX::Control*>{t.b});
    EXPECT_FALSE(removed->isFocused());
    // The id is gone with the control, so removing it again yields null.
    EXPECT_EQ(t.form.removeControl(5), nullptr);
}

} // namespace form_routing_test

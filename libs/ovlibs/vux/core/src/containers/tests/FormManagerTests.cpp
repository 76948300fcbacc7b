/*
 * Sends window events and ticks to a form manager that is joined to a recording frame in place of
 * a real window, and checks focus, capture, text editing, hints, popups, window size and
 * repainting. Records carry window coordinates; the manager finds the form, the form finds the
 * control, and each probe logs what reaches it. The frame and the manager's hint records show the
 * other direction, what the manager asks of the window. Counters are often read before a step and
 * compared after it, since earlier steps may already have raised them.
 */
#include "ContainerTestParts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace container_test;

namespace {

using OV::UIA::WindowEvent::kMouseButton;
using OV::UIA::WindowEvent::kMouseMove;
using OV::VUX::ToolkitEvent::kStopEditing;
using OV::VUX::ToolkitEvent::kTick;

// Forms first: they outlive the manager that releases them, and the frame
// goes before the manager it is registered with.
struct ManagerFixture : testing::Test {
    ProbeForm top{UIA::Size{100, 50}};
    ProbeForm bottom{UIA::Size{100, 50}};
    HintRecordingManager manager;
    RecordingFrame frame{&manager};

    // The rectangle is in the form's own coordinates. The pointer returned is for the checks; no
    // test deletes it.
    ProbeControl* addTo(ProbeForm& form, UIA::Rect rect)
    {
        auto* control = new ProbeControl(rect);
        form.addControl(control);
        return control;
    }
    // Stacks the forms, top on rows 0 to 50 and bottom on rows 50 to 100, so the window point (20,
    // 70) is (20, 20) on bottom.
    void placeBoth()
    {
        top.initialize();
        bottom.initialize();
        manager.appendForm(&top, true);
        manager.appendForm(&bottom, true);
    }
    // Takes the record by value, so a temporary such as press(20, 20) can be passed and the
    // manager works on a copy of its own.
    bool send(int32_t code, auto record) { return manager.handleEvent(code, &record); }
    void tick() { manager.handleEvent(kTick, nullptr); }
};

TEST_F(ManagerFixture, ClickOnControlThatCannotFocusClearsEveryFocusedFlag)
{
    ProbeControl* focusable = addTo(top, {10, 10, 40, 40});
    focusable->setFocusable(true);
    ProbeControl* otherFocusable = addTo(bottom, {50, 10, 90, 40});
    otherFocusable->setFocusable(true);
    // This control stays unfocusable and is the one hit by the second press, at (20, 20) on
    // bottom.
    addTo(bottom, {10, 10, 40, 40});
    placeBoth();

    send(kMouseButton, press(20, 20));
    EXPECT_TRUE(focusable->isFocused());
    EXPECT_EQ(manager.getFocusControl(), focusable);
    EXPECT_EQ(manager.getFocusForm(), &top);
    EXPECT_EQ(frame.keyboardFocusTaken, 1);
    // A flag left set elsewhere drops too.
    otherFocusable->setFocused(true);

    send(kMouseButton, press(20, 70));
    EXPECT_FALSE(focusable->isFocused());
    EXPECT_FALSE(otherFocusable->isFocused());
    EXPECT_EQ(manager.getFocusControl(), nullptr);
    EXPECT_EQ(manager.getFocusForm(), nullptr);
}

TEST_F(ManagerFixture, PressOutsideAnythingEndsTheTextEdit)
{
    ProbeControl* editor = addTo(top, {10, 10, 40, 40});
    top.initialize();
    // Only top is placed, so (20, 70) further down lies on no form at all.
    manager.appendForm(&top, true);
    manager.setKeyboardControl(editor, true);
    EXPECT_TRUE(frame.textInput);
    EXPECT_EQ(manager.getKeyboardControl(), editor);

    // A press that the editor handles keeps the edit going.
    send(kMouseButton, press(20, 20));
    EXPECT_EQ(editor->count(kStopEditing), 0);
    send(kMouseButton, press(20, 70));
    EXPECT_EQ(editor->count(kStopEditing), 1);
    EXPECT_EQ(manager.getKeyboardControl(), nullptr);
}

TEST_F(ManagerFixture, WindowLosingCaptureOrFocusEndsCaptureOrEditing)
{
    ProbeControl* holder = addTo(top, {10, 10, 40, 40});
    holder->capturesOnPress = true;
    ProbeControl* editor = addTo(bottom, {10, 10, 40, 40});
    placeBoth();
    send(kMouseButton, press(20, 20));
    ASSERT_EQ(manager.getCaptureForm(), &top);

    // The window's event and the toolkit's share the name kCaptureLost but are two codes: the
    // manager receives the first, without a record, and the holder hears the second. Both levels
    // must let go, the form's capture control and the manager's capture form, or later mouse
    // events would still go to the holder.
    EXPECT_TRUE(manager.handleEvent(OV::UIA::WindowEvent::kCaptureLost, nullptr));
    EXPECT_EQ(holder->count(OV::VUX::ToolkitEvent::kCaptureLost), 1);
    EXPECT_EQ(top.getCaptureControl(), nullptr);
    EXPECT_EQ(manager.getCaptureForm(), nullptr);

    manager.setKeyboardControl(editor, true);
    // The window losing the focus ends an edit the same way as a press outside: one stop event,
    // then no keyboard control.
    EXPECT_TRUE(manager.handleEvent(OV::UIA::WindowEvent::kFocusLost, nullptr));
    EXPECT_EQ(editor->count(kStopEditing), 1);
    EXPECT_EQ(manager.getKeyboardControl(), nullptr);
}

TEST_F(ManagerFixture, KeysGoToTheEditingControlFirstThenTheFocusForm)
{
    // A probe whose answer to a key can be switched, so a test can see where a refused key goes
    // next.
    struct KeyControl : ProbeControl {
        using ProbeControl::ProbeControl;
        bool onEvent(int32_t event, void* record, intptr_t extra) override
        {
            // The base runs first so that the key is logged even when the answer below refuses it.
            const bool handled = ProbeControl::onEvent(event, record, extra);
            return event == OV::UIA::WindowEvent::kKeyDown ? takesKeys : handled;
        }
        bool takesKeys = true;
    };
    auto* editor = new KeyControl({10, 10, 40, 40});
    auto* focused = new KeyControl({10, 10, 40, 40});
    focused->setFocusable(true);
    top.addControl(editor);
    bottom.addControl(focused);
    placeBoth();
    // The press gives the focus to bottom while the edit is on top. With the two on different
    // forms, the counts tell which one was asked first.
    send(kMouseButton, press(20, 70));
    ASSERT_EQ(manager.getFocusForm(), &bottom);
    manager.setKeyboardControl(editor, true);

    UIA::KeyRecord key{65};
    send(OV::UIA::WindowEvent::kKeyDown, key);
    EXPECT_EQ(editor->count(OV::UIA::WindowEvent::kKeyDown), 1);
    EXPECT_EQ(focused->count(OV::UIA::WindowEvent::kKeyDown), 0);

    // The refused key goes on to the focus form, whose focused control takes it, so top as a form
    // is not asked.
    editor->takesKeys = false;
    // Counts the keys that reached the form itself, not those sent straight to one of its
    // controls.
    auto keysOf = [](const ProbeForm& form) {
        const std::vector<int32_t> codes = form.codes();
        return std::count(codes.begin(), codes.end(), OV::UIA::WindowEvent::kKeyDown);
    };
    send(OV::UIA::WindowEvent::kKeyDown, key);
    EXPECT_EQ(focused->count(OV::UIA::WindowEvent::kKeyDown), 1);
    EXPECT_EQ(keysOf(top), 0);

    // Nobody takes it: the focus form is asked once, then the others.
    focused->takesKeys = false;
    send(OV::UIA::WindowEvent::kKeyDown, key);
    // One key from the send before and one from this send; asking the focus form again among the
    // others would make it 3.
    EXPECT_EQ(keysOf(bottom), 2);
    EXPECT_EQ(keysOf(top), 1);
}

TEST_F(ManagerFixture, HintAppearsOnTheTwelfthTickAndGoesAtOnce)
{
    ProbeControl* withHint = addTo(top, {10, 10, 40, 40});
    withHint->setHintText("Level");
    // The control leaves the press unhandled, and the click at the end must hide the hint all the
    // same.
    withHint->handlesPress = false;
    addTo(top, {50, 10, 90, 40});
    top.initialize();
    manager.appendForm(&top, true);
    manager.setHintsEnabled(true);

    send(kMouseMove, moveTo(20, 30));
    // The delay runs in ticks: eleven show nothing and the twelfth shows the hint.
    for (int i = 0; i < 11; ++i) tick();
    EXPECT_TRUE(manager.shown.empty());
    tick();
    ASSERT_EQ(manager.shown.size(), 1u);
    EXPECT_EQ(manager.shown[0], (ShownHint{{30, 20}, "Level", true}));

    // Over a control without a hint it goes with the move itself.
    const int32_t hidesBefore = manager.hides;
    send(kMouseMove, moveTo(60, 20));
    EXPECT_EQ(manager.hides, hidesBefore + 1);
    // -1 means that no delay is running. The 30 ticks that follow are more than two full delays,
    // so a delay still counting would show up in the list.
    EXPECT_EQ(manager.getHintDelay(), -1);
    for (int i = 0; i < 30; ++i) tick();
    EXPECT_EQ(manager.shown.size(), 1u);

    // A shown hint is asked again every 12 ticks, and a click hides it.
    send(kMouseMove, moveTo(20, 30));
    // Tick 12 shows the hint again as the second entry and tick 24 refreshes it as the third. The
    // last field tells the two apart: true for a first showing, false for a refresh.
    for (int i = 0; i < 24; ++i) tick();
    ASSERT_EQ(manager.shown.size(), 3u);
    EXPECT_EQ(manager.shown[2], (ShownHint{{30, 20}, "Level", false}));
    const int32_t hidesBeforeClick = manager.hides;
    send(kMouseButton, press(20, 30));
    EXPECT_EQ(manager.hides, hidesBeforeClick + 1);
    EXPECT_EQ(manager.getHintDelay(), -1);
    // The click stops the refresh as well as the delay, otherwise the hint would come back 12
    // ticks later.
    EXPECT_EQ(manager.getHintRefresh(), -1);
}

// A control that takes every move of the pointer still has its hint shown.
TEST_F(ManagerFixture, AControlTakingThePointersMovesStillShowsItsHint)
{
    ProbeControl* shield = addTo(top, {10, 10, 40, 40});
    shield->setHintText("Cutoff");
    shield->handlesMoves = true;
    top.initialize();
    manager.appendForm(&top, true);
    manager.setHintsEnabled(true);
    // Two moves, so that one arrives when the pointer is already on the control and is taken by
    // it.
    send(kMouseMove, moveTo(19, 30));
    send(kMouseMove, moveTo(20, 30));
    for (int i = 0; i < 12; ++i) tick();
    ASSERT_EQ(manager.shown.size(), 1u);
    EXPECT_EQ(manager.shown[0].text, "Cutoff");
}

TEST_F(ManagerFixture, SecondPopupClosesTheFirstAndGivesItsControlBack)
{
    placeBoth();
    // The test goes on owning the popup controls: closing clears their parent and does not delete
    // them. The last popup is closed before the unique_ptrs go out of scope, so the popup form
    // holds no dead control.
    auto first = std::make_unique<ProbeControl>(UIA::Rect{0, 0, 30, 30});
    first->setId(7);
    auto second = std::make_unique<ProbeControl>(UIA::Rect{0, 0, 30, 30});
    second->setId(8);
    // Lies on the same spot as the popup, so it would get the press at (10, 10) if the popup layer
    // were not asked first.
    ProbeControl* below = addTo(top, {0, 0, 30, 30});

    EXPECT_TRUE(manager.showPopup(first.get()));
    EXPECT_TRUE(manager.isPopupShown());
    EXPECT_EQ(first->getParent(), &manager.getPopupForm());
    EXPECT_TRUE(manager.showPopup(second.get()));
    // The first popup is closed through the frame before the second goes up, so the popup form
    // holds one control at a time.
    EXPECT_EQ(frame.popupClosings, 1);
    EXPECT_EQ(first->getParent(), nullptr);
    EXPECT_EQ(manager.getPopupForm().findControl(7), nullptr);
    EXPECT_EQ(manager.getPopupForm().findControl(8), second.get());
    EXPECT_EQ(manager.getPopupControlId(), 8);

    // The popup layer is asked first.
    send(kMouseButton, press(10, 10));
    EXPECT_EQ(second->count(kMouseButton), 1);
    EXPECT_EQ(below->count(kMouseButton), 0);

    // Painted above the forms where the popup layer lies.
    OV::GP::Region whole(UIA::Rect{0, 0, 100, 100});
    UIA::Picture picture;
    ASSERT_TRUE(picture.setSize(100, 100, true));
    picture.clear(0);
    manager.paintWindow(picture, whole, VUX::FormManager::kPaintPopup);
    // The index is row * width + column. (10, 10) is inside the 30 by 30 popup and has the probe
    // control's colour; (60, 60) keeps the cleared 0, as this pass leaves the forms out.
    EXPECT_EQ(picture.pixels()[10 * 100 + 10], 0xFF3060C0u);
    EXPECT_EQ(picture.pixels()[60 * 100 + 60], 0u);

    EXPECT_TRUE(manager.closePopup());
    EXPECT_EQ(second->getParent(), nullptr);
    EXPECT_FALSE(manager.closePopup());
}

TEST_F(ManagerFixture, OneSizeLimitedFormFollowsTheWindowTwoDoNot)
{
    ProbeForm limited({200, 100});
    limited.setMinimumSize(true, {50, 40});
    limited.initialize();
    manager.appendForm(&limited, true);
    // With fitting on, the first form sets the client size. From here on the window leads and the
    // form follows.
    EXPECT_EQ(frame.clientSize, (UIA::Size{200, 100}));
    const int32_t sets = frame.clientSizeSets;

    // The record stays as it was made; the new size is read from the frame, as the different
    // results for the same record show.
    UIA::SizeChangeRecord resized;
    frame.clientSize = {400, 300};
    send(OV::UIA::WindowEvent::kSizeChanged, resized);
    EXPECT_EQ(limited.getSize(), (UIA::Size{400, 300}));
    EXPECT_EQ(*manager.getFormRect(&limited), (UIA::Rect{0, 0, 400, 300}));
    // Following the window must not set its client size in turn, or each resize would cause
    // another.
    EXPECT_EQ(frame.clientSizeSets, sets);

    // Not below its minimum: the entry records what the form became.
    frame.clientSize = {20, 20};
    send(OV::UIA::WindowEvent::kSizeChanged, resized);
    // Both sides are held at the minimum: 20 becomes 50 in width and 40 in height.
    EXPECT_EQ(limited.getSize(), (UIA::Size{50, 40}));
    EXPECT_EQ(*manager.getFormRect(&limited), (UIA::Rect{0, 0, 50, 40}));

    // With a second form placed, neither follows the window: 500 by 500 leaves both sizes alone.
    top.initialize();
    manager.appendForm(&top, true);
    frame.clientSize = {500, 500};
    send(OV::UIA::WindowEvent::kSizeChanged, resized);
    EXPECT_EQ(limited.getSize(), (UIA::Size{50, 40}));
    EXPECT_EQ(top.getSize(), (UIA::Size{100, 50}));
    // limited is a local and dies before the fixture's manager, so it is taken out here.
    manager.removeAllForms();
}

TEST_F(ManagerFixture, WindowFitsItsFormsUnlessClosedOrNotFitting)
{
    placeBoth();
    EXPECT_EQ(frame.clientSize, (UIA::Size{100, 100}));
    manager.removeAllForms();

    // A closed window keeps its 1 by 1 although a 100 by 50 form was added.
    frame.closed = true;
    frame.clientSize = {1, 1};
    manager.appendForm(&top, true);
    EXPECT_EQ(frame.clientSize, (UIA::Size{1, 1}));

    frame.closed = false;
    manager.setFitWindowToForms(false);
    const int32_t invalidations = frame.windowInvalidations;
    manager.appendForm(&bottom, true);
    EXPECT_EQ(frame.clientSize, (UIA::Size{1, 1}));
    // Without fitting, the window keeps its size and is only asked to repaint.
    EXPECT_GT(frame.windowInvalidations, invalidations);
}

TEST_F(ManagerFixture, RepaintGathersDirtyAreasInWindowCoordinates)
{
    addTo(top, {10, 10, 30, 30});
    ProbeControl* lower = addTo(bottom, {20, 5, 40, 25});
    placeBoth();

    OV::GP::Region dirty;
    manager.collectWindowDirtyRegion(dirty);
    // Freshly placed forms are dirty as a whole: 100 wide and 50 + 50 high.
    EXPECT_EQ(dirty.bounds(), (UIA::Rect{0, 0, 100, 100}));
    UIA::Picture picture;
    ASSERT_TRUE(picture.setSize(100, 100, true));
    picture.clear(0);
    manager.paintWindow(picture, dirty, VUX::FormManager::kPaintForms);
    // Column 15, row 15 is in top's control. Column 25, row 60 is in the lower one, which starts
    // at row 50 + 5. The last point is on bottom beside its control and shows the form's own
    // colour.
    EXPECT_EQ(picture.pixels()[15 * 100 + 15], 0xFF3060C0u);
    EXPECT_EQ(picture.pixels()[60 * 100 + 25], 0xFF3060C0u);
    EXPECT_EQ(picture.pixels()[80 * 100 + 80], 0xFFB0B0B0u);

    // Gathering takes the marks away and replaces what the region held: it comes in with the whole
    // window and goes out empty.
    manager.collectWindowDirtyRegion(dirty);
    EXPECT_TRUE(dirty.isEmpty());
    lower->invalidate(0);
    manager.collectWindowDirtyRegion(dirty);
    // The control's rows 5 to 25 move down by the 50 rows of top, giving 55 to 75.
    EXPECT_EQ(dirty.bounds(), (UIA::Rect{20, 55, 40, 75}));
    manager.collectWindowDirtyRegion(dirty);
    EXPECT_TRUE(dirty.isEmpty());
}

// A control hidden leaves its area marked on the form itself: gathered for
// the next paint and then gone, never repainted again on every tick after.
TEST_F(ManagerFixture, AnAreaMarkedOnAFormIsGatheredOnce)
{
    ProbeControl* lower = addTo(bottom, {20, 5, 40, 25});
    placeBoth();
    OV::GP::Region dirty;
    // The first call takes what the placing marked; the second proves that nothing is left before
    // the control is hidden.
    manager.collectWindowDirtyRegion(dirty);
    manager.collectWindowDirtyRegion(dirty);
    ASSERT_TRUE(dirty.isEmpty());

    lower->setVisible(false);
    manager.collectWindowDirtyRegion(dirty);
    EXPECT_EQ(dirty.bounds(), (UIA::Rect{20, 55, 40, 75}));
    for (int tick = 0; tick < 3; ++tick) {
        manager.collectWindowDirtyRegion(dirty);
        EXPECT_TRUE(dirty.isEmpty()) << "tick " << tick << ": " << dirty.bounds().left << "," << dirty.bounds().top
                                     << "-" << dirty.bounds().right << "," << dirty.bounds().bottom;
    }
}

TEST(FormManagerFrame, FrameRegistersWhileItLivesAndOwnsItsManagerOnRequest)
{
    VUX::FormManager kept;
    {
        RecordingFrame frame(&kept);
        EXPECT_EQ(kept.getWindowingFrame(), &frame);
    }
    // The manager outlives the frame and must not call it.
    EXPECT_EQ(kept.getWindowingFrame(), nullptr);

    struct OwningFrame : RecordingFrame {
        // The true hands the manager over, so the frame deletes it and the test must not.
        OwningFrame() : RecordingFrame(nullptr) { setFormManager(new VUX::FormManager(), true); }
    };
    ProbeForm form;
    OwningFrame owning;
    auto* owned = dynamic_cast<VUX::FormManager*>(owning.getFormManager());
    ASSERT_NE(owned, nullptr);
    EXPECT_EQ(owned->getWindowingFrame(), &owning);
    owned->appendForm(&form, true);
    EXPECT_EQ(owning.clientSize, (UIA::Size{100, 50}));
    // Giving the same manager again keeps it alive.
    owning.setFormManager(owned, true);
    EXPECT_EQ(owning.getFormManager(), owned);
    owned->removeForm(&form);
}

} // namespace

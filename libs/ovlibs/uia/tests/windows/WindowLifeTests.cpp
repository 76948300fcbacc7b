// Closing, destroying and deleting windows, and modal dialogs.

#include "WindowTestServer.h"

#include "ChildProcess.h"

#include "uia/WindowImpl.h"

#include "platform/NativeWindow.h"

#include <atomic>
#include <cstdlib>
#include <thread>

namespace window_life_tests {

using namespace window_tests;
using OV::UIA::WindowProperties;
namespace WindowEvent = OV::UIA::WindowEvent;
namespace ApplicationEvent = OV::UIA::ApplicationEvent;

// Adds nothing to WindowTest; the dialog cases use DialogTest, which also provides an owner
// window.
class WindowLifeTests : public WindowTest { };

// What the window manager's close box sends.
void requestClose(OV::UIA::WindowBase& window)
{
    // The event is built by hand and given straight to the impl as listener, so no window manager
    // is needed. Handlers run inside this call, and a window that agrees to close may be gone on
    // return. The window must have been created, as its native window is dereferenced.
    auto* native = static_cast<platform::NativeWindow*>(window.getNativeHandle());
    platform::NativeEvent event;
    event.type = platform::NativeEventType::kCloseRequested;
    static_cast<platform::NativeWindowListener*>(static_cast<OV::UIA::DETAIL::WindowImplBase*>(window.impl()))
        ->onNativeEvent(*native, event);
}

// Follows one main window through a refused and then an accepted close, with TestApplication
// recording each question and giving the answer.
TEST_F(WindowLifeTests, ClosingTheMainWindowAsksTheApplicationAndDestroyingItQuits)
{
    // Declared before the window, so it is destroyed after it and is there for the events the
    // window sends while it goes.
    TestApplication application;
    RecordingWindow<OV::UIA::StandaloneWindow> main;
    main.create(sizedProperties(40, 40, 200, 100));
    ASSERT_NE(main.getNativeHandle(), nullptr);
    EXPECT_EQ(application.getMainWindow(), &main);

    // TestApplication copies this into the close query's mayClose.
    application.allowClose = false;
    requestClose(main);
    ASSERT_EQ(application.received.size(), 1u);
    EXPECT_EQ(application.received[0].code, ApplicationEvent::kMainWindowCloseQuery);
    EXPECT_EQ(application.received[0].window, &main);
    EXPECT_NE(main.getNativeHandle(), nullptr) << "a refused close keeps the window";
    // Drag events go on to the application with the window.
    main.handleEvent(WindowEvent::kDragFirst, nullptr, 0);
    ASSERT_EQ(application.received.size(), 2u);
    EXPECT_EQ(application.received[1].code, WindowEvent::kDragFirst);
    EXPECT_EQ(application.received[1].window, &main);

    application.allowClose = true;
    requestClose(main);
    // Checked without pumping: an accepted close destroys the native window before requestClose
    // returns.
    EXPECT_EQ(main.getNativeHandle(), nullptr);
    EXPECT_TRUE(main.received(WindowEvent::kDestroyed));
    EXPECT_TRUE(application.quitRequested());
    EXPECT_EQ(application.getMainWindow(), nullptr);
    // Gone but valid: the neutral answers.
    EXPECT_EQ(main.getSize(true), (OV::UIA::Size{0, 0}));
    EXPECT_EQ(main.getPosition(false), (OV::UIA::Point{-1, -1}));
}

// Counts its deletion; destroys its own native window from a handler.
class SelfDestroyingWindow : public OV::UIA::PopupWindow {
public:
    // Keeps a reference to the caller's counter, which has to outlive the window because the
    // destructor still writes to it.
    explicit SelfDestroyingWindow(int& deleted) : deleted_(deleted) { }
    ~SelfDestroyingWindow() override { ++deleted_; }
    bool onEvent(int32_t code, void*, intptr_t) override
    {
        if (code != WindowEvent::kCloseQuery) return false;
        auto* impl = static_cast<OV::UIA::DETAIL::WindowImplBase*>(this->impl());
        // Called from inside an event, so the deletion that auto-delete asks for must wait. Until
        // the handler returns, the counter stays 0, the impl is marked as pending and its nesting
        // depth is above 0.
        impl->destroyNative();
        // Still here while the handler runs.
        aliveAfterDestroy = deleted_ == 0 && impl->pendingDelete() && impl->nesting() > 0;
        // Copied to the static because the member is gone with the window by the time the test can
        // look.
        observed = aliveAfterDestroy;
        return true;
    }
    bool aliveAfterDestroy = false;
    static inline bool observed = false;

private:
    int& deleted_;
};

TEST_F(WindowLifeTests, DestroyingAWindowFromItsOwnHandlerDeletesItOnlyAfterTheHandler)
{
    int deleted = 0;
    auto* window = new SelfDestroyingWindow(deleted);
    // Hands the object's lifetime to the window itself, which is why the test has no delete of its
    // own.
    window->setAutoDelete(true);
    window->create(sizedProperties(40, 40, 100, 100));
    ASSERT_NE(window->getNativeHandle(), nullptr);
    // The static keeps its value when the test is repeated in one process, so it is cleared before
    // each use.
    SelfDestroyingWindow::observed = false;
    requestClose(*window); // the window is gone when this returns
    EXPECT_TRUE(SelfDestroyingWindow::observed);
    // Exactly one: 0 would mean the window was kept, and 2 that it was deleted twice.
    EXPECT_EQ(deleted, 1);
}

// Harder than the case before: here the C++ object itself goes while its impl is still delivering
// the event, and the impl has to notice that on the way out.
TEST_F(WindowLifeTests, DeletingAWindowObjectFromItsOwnHandlerIsSafe)
{
    struct DeletesItself : OV::UIA::PopupWindow {
        bool onEvent(int32_t code, void*, intptr_t) override
        {
            if (code == WindowEvent::kCloseQuery) delete this;
            // After delete this, just the parameter is read; touching a member here would read
            // freed memory.
            return code == WindowEvent::kCloseQuery;
        }
    };
    auto* window = new DeletesItself;
    window->create(sizedProperties(40, 40, 100, 100));
    auto* native = static_cast<platform::NativeWindow*>(window->getNativeHandle());
    ASSERT_NE(native, nullptr);
    requestClose(*window); // under the sanitizers: nothing touches the freed objects
    // Delivers whatever the server still sends for the destroyed window, so a late event that
    // reached the freed object would show up in this test.
    server().pumpPending();
}

TEST_F(WindowLifeTests, DestroyingAParentEndsItsChildren)
{
    RecordingWindow<OV::UIA::StandaloneWindow> main;
    main.create(sizedProperties(40, 40, 200, 100));
    RecordingWindow<OV::UIA::ChildWindow> child;
    WindowProperties properties;
    properties.flags = WindowProperties::kParentGiven;
    properties.parent = &main;
    child.create(properties);
    ASSERT_NE(child.getNativeHandle(), nullptr);
    // Destroys the parent directly, with no close query. The child is not touched by the test, so
    // its kDestroyed can come from the parent alone.
    main.impl()->destroyNative();
    EXPECT_TRUE(child.received(WindowEvent::kDestroyed));
    // Both C++ objects are still in scope; what ends is the impl behind each, which impl() reports
    // as null.
    EXPECT_EQ(child.impl(), nullptr);
    EXPECT_EQ(main.impl(), nullptr);
}

// Gives each dialog test a visible owner and the properties of a 160 by 120 dialog that belongs to
// it.
class DialogTest : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // A skip in the base SetUp returns from that function alone, so without this check the
        // owner would be created with no display to put it on.
        if (IsSkipped()) return;
        owner.create(sizedProperties(30, 30, 400, 300));
        owner.show(true);
        ASSERT_TRUE(server().pumpUntil([&] { return owner.isVisible(); }));
        properties = sizedProperties(0, 0, 160, 120);
        // Assigned, not added: this drops the position bits from sizedProperties, so the 0, 0
        // passed above is not a requested position.
        properties.flags =
            WindowProperties::kSizeGiven | WindowProperties::kClientSize | WindowProperties::kParentGiven;
        properties.parent = &owner;
    }
    RecordingWindow<OV::UIA::StandaloneWindow> owner;
    WindowProperties properties;
};

// runModal holds the test's thread, so the close has to come from another one, and it must get
// through although the flags forbid closing.
TEST_F(DialogTest, CloseFromAWorkerEndsADialogThatAllowsNothing)
{
    RecordingWindow<OV::UIA::Dialog> dialog;
    dialog.setCloseFlags(0);
    std::thread worker;
    // Atomic because the worker writes it.
    std::atomic<bool> closed{false};
    dialog.handler = [&](int32_t code, void*) {
        // Started from kCreated, so the dialog already has its native window when the worker calls
        // close.
        if (code == WindowEvent::kCreated) worker = std::thread([&] { closed = dialog.close(); });
        return false;
    };
    EXPECT_TRUE(dialog.runModal(properties));
    // Joined before the result is read and before dialog, which the thread uses, goes out of
    // scope.
    worker.join();
    EXPECT_TRUE(closed.load());
    // Set to 0 at the start, so the 3 comes from close, which lifts the restriction in order to
    // get through.
    EXPECT_EQ(dialog.closeFlags(), 3u);
    EXPECT_EQ(dialog.result(), 1);
    EXPECT_TRUE(dialog.received(WindowEvent::kDestroyed));
    EXPECT_EQ(dialog.getNativeHandle(), nullptr);
}

// Three threads take part: the test's thread runs the dialog, worker sends the key and the click,
// and closer ends the dialog once both have been sent.
TEST_F(DialogTest, EscapeIsRefusedWithoutTheCancelBitAndTheOwnerTakesNoInputMeanwhile)
{
    RecordingWindow<OV::UIA::Dialog> dialog;
    dialog.setCloseFlags(OV::UIA::Dialog::kCloseAllowed);
    std::thread worker;
    std::atomic<bool> escapeRefused{false};
    dialog.handler = [&](int32_t code, void*) {
        if (code == WindowEvent::kCreated) {
            // The search below blocks until the dialog is visible, which needs this thread to go
            // on pumping, so the input is sent from a thread of its own.
            worker = std::thread([&] {
                server().run({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^Modal$"});
                server().run({"xdotool", "key", "Escape"});
                // Clicks on the owner while the dialog runs.
                server().run(
                    {"xdotool", "mousemove", "--window", std::to_string(xWindowOf(owner)), "10", "10", "click", "1"});
            });
        }
        // Recording the query and returning false leaves the refusal to the dialog's own flags,
        // which hold kCloseAllowed and no cancel bit.
        if (code == WindowEvent::kCancelQuery) {
            escapeRefused = true;
            escapeRefused.notify_one();
        }
        return false;
    };
    properties.setTitle("Modal");
    // A plain bool is enough: closer writes it, and it is read after closer has been joined.
    bool openAfterEscape = false;
    std::thread closer([&] {
        // Sleeps while the value is false. worker was assigned in kCreated, before the flag is
        // set, so the join that follows finds a started thread and returns after the click has
        // been sent.
        escapeRefused.wait(false);
        worker.join();
        // A round trip to the server after the click, so the click has been handled there before
        // the dialog closes and the owner takes input again.
        server().run({"xdotool", "getmouselocation"});
        openAfterEscape = true;
        dialog.close();
    });
    EXPECT_TRUE(dialog.runModal(properties));
    closer.join();
    EXPECT_TRUE(openAfterEscape);
    EXPECT_EQ(dialog.of(WindowEvent::kCancelQuery).size(), 1u);
    EXPECT_FALSE(owner.received(WindowEvent::kMouseButton)) << "the owner is blocked while the dialog runs";
}

// Each dialog is ended from its own creation handler, so runModal must also return true when the
// end is asked for that early.
TEST_F(DialogTest, ADialogOpenedFromAnotherOnesCreationRunsAndEndsFirst)
{
    RecordingWindow<OV::UIA::Dialog> dialog;
    std::vector<std::string> order;
    dialog.handler = [&](int32_t code, void*) {
        if (code == WindowEvent::kCreated) {
            RecordingWindow<OV::UIA::Dialog> nested;
            nested.handler = [&](int32_t nestedCode, void*) {
                if (nestedCode == WindowEvent::kCreated) nested.endDialog();
                return false;
            };
            // Blocks inside the outer handler until the nested dialog has ended. Both use the same
            // properties, so the nested one belongs to owner too, not to the outer dialog.
            order.push_back(nested.runModal(properties) ? "nested ended" : "nested refused");
            dialog.endDialog();
        }
        return false;
    };
    EXPECT_TRUE(dialog.runModal(properties));
    EXPECT_EQ(order, (std::vector<std::string>{"nested ended"}));
}

TEST_F(WindowLifeTests, AWindowDestroyedByItsCreationHandlerIsLeftWithoutNativeWindow)
{
    struct DestroysAtCreation : OV::UIA::PopupWindow {
        bool onEvent(int32_t code, void*, intptr_t) override
        {
            // Runs while create is still at work, which then has to return without using the
            // window it was making.
            if (code == WindowEvent::kCreated) impl()->destroyNative();
            return false;
        }
    } window;
    window.create(sizedProperties(40, 40, 50, 50));
    EXPECT_EQ(window.getNativeHandle(), nullptr);
    EXPECT_EQ(window.impl(), nullptr);
}

} // namespace window_life_tests

namespace window_life_tests {

// Keeps the activation codes in order of arrival and drops the rest, so tests can compare the
// exact sequence whatever else the application received.
std::vector<int32_t> activationsOf(const TestApplication& application)
{
    std::vector<int32_t> codes;
    for (const TestApplication::Received& received : application.received)
        if (received.code == ApplicationEvent::kActivated || received.code == ApplicationEvent::kDeactivated)
            codes.push_back(received.code);
    return codes;
}

TEST_F(WindowLifeTests, TheApplicationIsActiveWhileOneOfItsWindowsHasTheFocus)
{
    TestApplication application;
    RecordingWindow<OV::UIA::PopupWindow> first;
    RecordingWindow<OV::UIA::PopupWindow> second;
    first.create(sizedProperties(20, 20, 120, 80));
    second.create(sizedProperties(300, 20, 120, 80));
    ASSERT_NE(first.getNativeHandle(), nullptr);
    ASSERT_NE(second.getNativeHandle(), nullptr);
    first.show(true);
    second.show(true);
    ASSERT_TRUE(server().pumpUntil([&] { return first.isVisible() && second.isVisible(); }));

    first.setFocus();
    ASSERT_TRUE(server().pumpUntil([&] { return first.received(WindowEvent::kFocusGained); }));
    // Gives a late second activation or a deactivation time to arrive before the list is compared.
    server().pumpPending();
    EXPECT_EQ(activationsOf(application), std::vector<int32_t>{ApplicationEvent::kActivated});

    // From one of its windows to the other: still active.
    second.setFocus();
    ASSERT_TRUE(server().pumpUntil([&] { return second.received(WindowEvent::kFocusGained); }));
    // If the first window's loss of focus were passed on as a deactivation, the list would hold
    // three codes by now instead of one.
    server().pumpPending();
    EXPECT_EQ(activationsOf(application), std::vector<int32_t>{ApplicationEvent::kActivated});

    // Another program's window takes it.
    struct OtherProgram {
        int pid = testing_support::spawn({"xlogo", "-geometry", "100x100+600+300"},
                                         testing_support::environmentWith("DISPLAY", std::getenv("DISPLAY")));
        // Stops the program on each way out of the test, including the early return of a failed
        // ASSERT.
        ~OtherProgram() { testing_support::stopChild(pid); }
    } otherProgram;
    ASSERT_GT(otherProgram.pid, 0);
    // Only once it is mapped: a window not viewable yet refuses the focus.
    ASSERT_EQ(
        server().run({"xdotool", "search", "--sync", "--onlyvisible", "--class", "xlogo", "windowfocus", "--sync"}),
        0);
    // Two codes are waited for, then compared, so a wrong order fails the comparison and a missing
    // deactivation fails here.
    EXPECT_TRUE(server().pumpUntil([&] { return activationsOf(application).size() == 2; }));
    EXPECT_EQ(activationsOf(application),
              (std::vector<int32_t>{ApplicationEvent::kActivated, ApplicationEvent::kDeactivated}));
}

} // namespace window_life_tests

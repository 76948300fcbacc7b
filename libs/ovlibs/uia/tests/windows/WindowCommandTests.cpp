// Keys by xdotool, accelerators and menus shown by a presenter.

#include "WindowTestServer.h"

#include "uia/KeyCodes.h"
#include "uia/Menu.h"
#include "uia/MenuPresenter.h"
#include "uia/WindowImpl.h"

#include "platform/NativeWindow.h"

#include <algorithm>
#include <string>

namespace window_command_tests {

using namespace window_tests;
namespace WindowEvent = OV::UIA::WindowEvent;

// Gives each test a visible window that has the focus and the pointer over it, then drives it with
// xdotool and checks what the window's handler and its event list recorded. Input takes the way
// through the X server, so a test first waits with pumpUntil for a closing event, mostly a key-up,
// and only then compares lists.
class WindowCommandTests : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // A skip inside the base SetUp returns only from that function, so it has to be asked for
        // here before a window is created.
        if (IsSkipped()) return;
        // The tests compare key codes and typed text, which depend on the keyboard layout.
        server().run({"setxkbmap", "us"});
        window.create(sizedProperties(100, 100, 200, 150));
        ASSERT_NE(window.getNativeHandle(), nullptr);
        window.show(true);
        ASSERT_TRUE(server().pumpUntil([&] { return window.isVisible(); }));
        // Keys go to the window under the pointer and to the focused one.
        server().run({"xdotool", "mousemove", "--window", std::to_string(xWindowOf(window)), "20", "20"});
        window.setFocus();
        server().pumpPending();
        // Showing, pointing and focusing leave events behind; without this the counts in the tests
        // would include them.
        window.events.clear();
    }
    RecordingWindow<OV::UIA::StandaloneWindow> window;
    // The handler's answer to text input: true means the text was consumed, false that it was
    // declined.
    bool takeText = false;
    std::vector<OV::UIA::KeyRecord> keyDowns_;
    std::vector<int32_t> commands_;
    std::vector<std::string> texts_;

    // Takes the place of window.handler. Key-downs and commands are recorded but answered with
    // false, so only text input can be reported as handled.
    void recordRecords()
    {
        window.handler = [this](int32_t code, void* data) {
            // Copied by value, so the list does not depend on the record after the handler
            // returns.
            if (code == WindowEvent::kKeyDown) keyDowns_.push_back(*static_cast<OV::UIA::KeyRecord*>(data));
            if (code == WindowEvent::kCommand) commands_.push_back(static_cast<OV::UIA::CommandRecord*>(data)->command);
            if (code == WindowEvent::kTextInput) {
                texts_.push_back(static_cast<const char*>(data));
                return takeText;
            }
            return false;
        };
    }
};

TEST_F(WindowCommandTests, AHeldKeyRepeatsWithFirstPressClear)
{
    recordRecords();
    server().run({"xdotool", "keydown", "a"});
    // The result is kept and asserted only after the keyup below; an assertion here would return
    // with the key still held down in the server.
    const bool repeated = server().pumpUntil([&] { return keyDowns_.size() >= 3; });
    server().run({"xdotool", "keyup", "a"});
    ASSERT_TRUE(repeated);
    EXPECT_EQ(keyDowns_[0].key, uint32_t('A'));
    EXPECT_EQ(keyDowns_[0].firstPress, 1);
    EXPECT_EQ(keyDowns_[1].firstPress, 0);
    EXPECT_EQ(keyDowns_[2].firstPress, 0);
    ASSERT_TRUE(server().pumpUntil([&] { return window.received(WindowEvent::kKeyUp); }));
}

// Presses P three times: taken as text, declined as text, and with Ctrl. commands_ is not cleared
// in between, so its size runs 0, 1, 2 over the steps.
TEST_F(WindowCommandTests, ALetterTakenAsTextFiresNoAcceleratorButWithCtrlItFiresAtKeyDown)
{
    // The application's accelerators come from its menu bar's shortcuts.
    constexpr int32_t kPrint = 4711;
    TestApplication application;
    OV::UIA::HMenuBar bar;
    bar.createMenuBar();
    OV::UIA::HMenu file;
    file.createPopupMenu();
    file.insertItem(-1, "Print", kPrint, 0, 'P');
    file.insertItem(-1, "Print all", kPrint + 1, 0, OV::UIA::kKeyCtrl | 'P');
    bar.insertSubMenu(-1, "File", file);
    application.setMenuBar(bar);
    recordRecords();

    takeText = true;
    server().run({"xdotool", "key", "p"});
    // The key-up ends the key press, so an empty command list means something only after it.
    ASSERT_TRUE(server().pumpUntil([&] { return window.received(WindowEvent::kKeyUp); }));
    EXPECT_EQ(texts_, (std::vector<std::string>{"p"}));
    EXPECT_TRUE(commands_.empty()) << "the text field took the letter";

    takeText = false;
    // The old key-up must go, or the next wait would succeed at once.
    window.events.clear();
    server().run({"xdotool", "key", "p"});
    ASSERT_TRUE(server().pumpUntil([&] { return window.received(WindowEvent::kKeyUp); }));
    ASSERT_EQ(commands_.size(), 1u);
    EXPECT_EQ(commands_[0], kPrint) << "declined as text, the letter is the accelerator";

    window.events.clear();
    server().run({"xdotool", "key", "ctrl+p"});
    // Two keys are released, P and Ctrl, so one key-up would not yet end the chord.
    ASSERT_TRUE(server().pumpUntil([&] { return window.of(WindowEvent::kKeyUp).size() >= 2; }));
    ASSERT_EQ(commands_.size(), 2u);
    EXPECT_EQ(commands_[1], kPrint + 1);
    // At key-down: the command comes before the letter's key-up.
    const auto codes = window.codes();
    // If no command was recorded, find returns the end, which is not before the first key-up, so
    // the comparison fails in that case too.
    const auto command = std::find(codes.begin(), codes.end(), WindowEvent::kCommand);
    const auto firstUp = std::find(codes.begin(), codes.end(), WindowEvent::kKeyUp);
    EXPECT_LT(command, firstUp);
}

// Sends the same chord twice. The first time the window has not been told to allow it and neither
// text nor command may come; after setSysCharAccelerators(true) it must give command 815 exactly
// once.
TEST_F(WindowCommandTests, AnAltChordTypesNoTextAndFiresOnlyWhereTheWindowAllowsIt)
{
    constexpr int32_t kPlay = 815;
    TestApplication application;
    OV::UIA::HMenuBar bar;
    bar.createMenuBar();
    OV::UIA::HMenu transport;
    transport.createPopupMenu();
    transport.insertItem(-1, "Play", kPlay, 0, OV::UIA::kKeyAlt | 'P');
    bar.insertSubMenu(-1, "Transport", transport);
    application.setMenuBar(bar);
    recordRecords();

    server().run({"xdotool", "key", "alt+p"});
    ASSERT_TRUE(server().pumpUntil([&] { return window.of(WindowEvent::kKeyUp).size() >= 2; }));
    EXPECT_TRUE(texts_.empty());
    EXPECT_TRUE(commands_.empty());
    // Alt down, then all up again.
    const auto changes = window.of(WindowEvent::kModifiersChanged);
    // Guards front() and back() below. Only the first and last change are compared, so further
    // changes in between do no harm.
    ASSERT_GE(changes.size(), 2u);
    EXPECT_EQ(changes.front().fields, (std::vector<int64_t>{OV::UIA::kKeyAlt}));
    EXPECT_EQ(changes.back().fields, (std::vector<int64_t>{0}));

    window.impl()->setSysCharAccelerators(true);
    // Two key-ups from the first chord are still listed and would satisfy the wait below.
    window.events.clear();
    server().run({"xdotool", "key", "alt+p"});
    ASSERT_TRUE(server().pumpUntil([&] { return window.of(WindowEvent::kKeyUp).size() >= 2; }));
    EXPECT_TRUE(texts_.empty());
    EXPECT_EQ(commands_, (std::vector<int32_t>{kPlay}));
}

TEST_F(WindowCommandTests, AKeyTheWindowFiltersIsNotTranslated)
{
    struct Filtering : RecordingWindow<OV::UIA::StandaloneWindow> {
        // The key that types 'a' on a US keyboard (its USB usage).
        bool filterMessage(const platform::NativeEvent& event) override { return event.scancode == 4; }
    } filtering;
    filtering.create(sizedProperties(400, 100, 100, 80));
    filtering.show(true);
    ASSERT_TRUE(server().pumpUntil([&] { return filtering.isVisible(); }));
    // SetUp left pointer and focus on the fixture's window, so both have to move to this one.
    server().run({"xdotool", "mousemove", "--window", std::to_string(xWindowOf(filtering)), "10", "10"});
    filtering.setFocus();
    server().pumpPending();
    filtering.events.clear();
    server().run({"xdotool", "key", "a", "b"});
    // The release of a is filtered too, so the first key-up to arrive is that of b, and both keys
    // are done by then.
    ASSERT_TRUE(server().pumpUntil([&] { return filtering.received(WindowEvent::kKeyUp); }));
    ASSERT_EQ(filtering.of(WindowEvent::kKeyDown).size(), 1u) << "only b";
    ASSERT_EQ(filtering.of(WindowEvent::kTextInput).size(), 1u);
}

// Shows nothing; hands the tests the host a menu bar was given to.
class TestMenuPresenter : public OV::UIA::MenuPresenter {
public:
    void showMenuBar(OV::UIA::MenuHost& shownHost, const OV::UIA::HMenuBar& menuBar) override
    {
        // Keeps a plain pointer to a host it does not own; forgetHost has to clear it before the
        // host goes away.
        host = &shownHost;
        bar = menuBar;
    }
    void openPopup(OV::UIA::MenuHost&, const OV::UIA::HMenu&, OV::UIA::Point) override { }
    void forgetHost(OV::UIA::MenuHost& gone) override
    {
        // Another host's farewell must not drop the one being held.
        if (host == &gone) host = nullptr;
    }
    OV::UIA::MenuHost* host = nullptr;
    OV::UIA::HMenuBar bar;
};

// Plays the presenter's part by hand: it calls menuOpening and menuCommand on the host that
// showMenuBar handed over, and checks what the window and then the application receive.
TEST_F(WindowCommandTests, AnOpeningMenuAsksForEveryItemAndItsCommandReachesTheApplication)
{
    TestApplication application;
    TestMenuPresenter presenter;
    // Has to come before setMenuBar, since the presenter learns its host only when a bar is shown.
    OV::UIA::setMenuPresenter(&presenter);
    OV::UIA::HMenuBar bar;
    bar.createMenuBar();
    OV::UIA::HMenu view;
    view.createPopupMenu();
    view.insertItem(-1, "Open", 100, 0, 0);
    view.insertSeparator(-1);
    OV::UIA::HMenu more;
    more.createPopupMenu();
    more.insertItem(-1, "Inner", 300, 0, 0);
    view.insertSubMenu(-1, "More", more);
    // Starts out grayed, so finding it enabled later proves that opening the menu updated it.
    view.insertItem(-1, "Zoom", OV::UIA::kZoomWindowCommand, OV::UIA::kMenuItemGrayed, 0);
    bar.insertSubMenu(-1, "View", view);
    window.impl()->setMenuBar(bar);
    ASSERT_NE(presenter.host, nullptr);

    std::vector<std::pair<int32_t, int32_t>> asked; // (event, command)
    window.handler = [&](int32_t code, void* data) {
        if (code == WindowEvent::kMenuOpening || code == WindowEvent::kUpdateMenuItem)
            asked.emplace_back(code, static_cast<OV::UIA::MenuRecord*>(data)->command);
        return false;
    };
    presenter.host->menuOpening(view);
    // The separator, the submenu entry and the submenu's own item 300 are not asked about; only
    // 100 and the zoom command follow the opening.
    const std::vector<std::pair<int32_t, int32_t>> expected{{WindowEvent::kMenuOpening, -1},
        {WindowEvent::kUpdateMenuItem, 100}, {WindowEvent::kUpdateMenuItem, OV::UIA::kZoomWindowCommand}};
    EXPECT_EQ(asked, expected);
    // Position -1 appends: Open is 0, the separator 1, More 2 and Zoom 3.
    EXPECT_TRUE(view.item(3)->isEnabled()) << "zooming is offered in normal state";
    // Offered to the application too, after the window.
    size_t offered = 0;
    for (const auto& received : application.received)
        if (received.code == WindowEvent::kUpdateMenuItem) ++offered;
    EXPECT_EQ(offered, 2u);

    // Leaves only what menuCommand causes, so back() below cannot be an older event.
    application.received.clear();
    presenter.host->menuCommand(100);
    ASSERT_FALSE(application.received.empty());
    EXPECT_EQ(application.received.back().code, WindowEvent::kCommand);
    EXPECT_TRUE(window.received(WindowEvent::kCommand));

    // Destroyed by hand while presenter and bar still exist, so that the effect on both can be
    // checked.
    window.impl()->destroyNative();
    EXPECT_EQ(presenter.host, nullptr) << "the presenter forgets a window that is gone";
    EXPECT_FALSE(bar.isValid()) << "the window destroys its menu bar";
    // The presenter is a local object, so it is unregistered before it goes out of scope.
    OV::UIA::setMenuPresenter(nullptr);
}

} // namespace window_command_tests

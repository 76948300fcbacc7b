// Each kind of window as the X server sees it, its geometry and state.

#include "WindowTestServer.h"

#include "uia/WindowImpl.h"

#include "platform/NativeWindow.h"

#include <memory>

namespace window_kind_tests {

using namespace window_tests;
using OV::UIA::Point;
using OV::UIA::Size;
using OV::UIA::WindowProperties;
namespace WindowOption = OV::UIA::WindowOption;
namespace WindowEvent = OV::UIA::WindowEvent;

// Adds nothing to WindowTest, so the cases below share its server() and are skipped with its
// reason when no test display could be opened.
class WindowKindTests : public WindowTest { };

// Plain substring search over what xprop and xwininfo print. A part that also begins a longer name
// matches that name too, so the title checks below include the printed quotes to pin both ends.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Reads the window manager properties back with xprop instead of asking the library, so the checks
// cover what other X clients see.
TEST_F(WindowKindTests, EveryKindCarriesItsTypeOwnerAndSizeHintsOnTheServer)
{
    OV::UIA::StandaloneWindow main;
    main.create(sizedProperties(50, 50, 400, 300));
    ASSERT_NE(main.getNativeHandle(), nullptr);
    const uint64_t owner = xWindowOf(main);
    EXPECT_TRUE(contains(server().property(owner, "_NET_WM_WINDOW_TYPE"), "_NET_WM_WINDOW_TYPE_NORMAL"));

    // One popup per row: the options it is created with, the window type expected, whether
    // _NET_WM_STATE must hold the above state, and whether the size hints must pin it to its
    // created size.
    struct Case {
        uint32_t options;
        const char* type;
        bool above;
        bool fixed;
    };
    // The row with options 0 is the base. kResizable changes just the hints, kNoActivate just the
    // type, and the two topmost options just the above state.
    const Case cases[] = {
        {0, "_NET_WM_WINDOW_TYPE_UTILITY", false, true},
        {WindowOption::kResizable, "_NET_WM_WINDOW_TYPE_UTILITY", false, false},
        {WindowOption::kNoActivate, "_NET_WM_WINDOW_TYPE_POPUP_MENU", false, true},
        {WindowOption::kTopmost, "_NET_WM_WINDOW_TYPE_UTILITY", true, true},
        {WindowOption::kTopmostPanel, "_NET_WM_WINDOW_TYPE_UTILITY", true, true},
    };
    for (const Case& c : cases) {
        // Puts the option bits into each failure message, as all rows run through the same checks.
        SCOPED_TRACE(c.options);
        OV::UIA::PopupWindow popup;
        WindowProperties properties = sizedProperties(80, 80, 120, 90);
        // Joined with |= so that the size and position bits set by sizedProperties stay in force
        // beside the parent.
        properties.flags |= WindowProperties::kParentGiven;
        properties.parent = &main;
        properties.options = c.options;
        popup.create(properties);
        ASSERT_NE(popup.getNativeHandle(), nullptr);
        const uint64_t window = xWindowOf(popup);
        EXPECT_TRUE(contains(server().property(window, "_NET_WM_WINDOW_TYPE"), c.type));
        char hex[32];
        // xprop prints window ids in lower-case hexadecimal, so an owner with id 4194311 is looked
        // for as 0x400007.
        std::snprintf(hex, sizeof hex, "0x%llx", static_cast<unsigned long long>(owner));
        EXPECT_TRUE(contains(server().property(window, "WM_TRANSIENT_FOR"), hex));
        popup.show(true);
        // The state is read after the events of show have been pumped, as the above state is
        // checked on a shown popup.
        server().pumpPending();
        EXPECT_EQ(contains(server().property(window, "_NET_WM_STATE"), "_NET_WM_STATE_ABOVE"), c.above);
        const std::string hints = server().property(window, "WM_NORMAL_HINTS");
        // Both limits must equal the client size of 120 by 90 to count as fixed. A resizable popup
        // passes as soon as one of them differs or is not set.
        EXPECT_EQ(contains(hints, "minimum size: 120 by 90") && contains(hints, "maximum size: 120 by 90"), c.fixed)
            << hints;
        if ((c.options & WindowOption::kNoActivate) != 0) {
            // False is how xprop prints the input field of WM_HINTS when a client does not want
            // the keyboard focus.
            EXPECT_TRUE(contains(server().property(window, "WM_HINTS"), "False")) << "never takes the focus";
        }
    }

    OV::UIA::StandaloneWindow fixed;
    WindowProperties properties = sizedProperties(60, 60, 200, 150);
    // A popup was fixed above without asking for it; here the standalone window gets the same pair
    // of equal limits through an explicit option.
    properties.options = WindowOption::kFixedSize;
    fixed.create(properties);
    const std::string hints = server().property(xWindowOf(fixed), "WM_NORMAL_HINTS");
    EXPECT_TRUE(contains(hints, "minimum size: 200 by 150") && contains(hints, "maximum size: 200 by 150")) << hints;
}

TEST_F(WindowKindTests, ChildWithoutSizeOrPositionFillsItsParent)
{
    OV::UIA::StandaloneWindow main;
    main.create(sizedProperties(40, 40, 333, 222));
    OV::UIA::ChildWindow child;
    WindowProperties properties;
    // With neither a size nor a position bit set, the rectangle left in properties must not count:
    // the child has to take 333 by 222 at 0, 0 from its parent's client area.
    properties.flags = WindowProperties::kParentGiven;
    properties.parent = &main;
    child.create(properties);
    ASSERT_NE(child.getNativeHandle(), nullptr);
    EXPECT_EQ(child.getSize(true), (Size{333, 222}));
    EXPECT_EQ(child.getPosition(true), (Point{0, 0}));
    EXPECT_EQ(child.parent(), &main);
}

// Two rules in one window: the notice before showing is sent for the first show alone, and limits
// given by a handler replace nothing but what its flags name.
TEST_F(WindowKindTests, AboutToShowComesOnceAndSizeLimitsReachTheHints)
{
    RecordingWindow<OV::UIA::StandaloneWindow> main;
    main.handler = [](int32_t code, void* data) {
        if (code != WindowEvent::kSizeLimits) return false;
        auto* limits = static_cast<OV::UIA::SizeLimitsRecord*>(data);
        // Marks the minimum as the one limit given. It is smaller than the 300 by 200 client size,
        // so the hint can be told apart from the window's own size.
        limits->flags = OV::UIA::SizeLimitsRecord::kMinimumGiven;
        limits->minWidth = 150;
        limits->minHeight = 100;
        return true;
    };
    main.create(sizedProperties(40, 40, 300, 200));
    main.show(true);
    ASSERT_TRUE(server().pumpUntil([&] { return main.isVisible(); }));
    // A repeated show and then a hide, neither of which may add a second kAboutToShow.
    main.show(true);
    main.show(false);
    EXPECT_EQ(main.of(WindowEvent::kAboutToShow).size(), 1u);
    EXPECT_TRUE(main.received(WindowEvent::kCreated));
    EXPECT_TRUE(contains(server().property(xWindowOf(main), "WM_NORMAL_HINTS"), "minimum size: 150 by 100"));
}

TEST_F(WindowKindTests, ModifiedTitleCarriesTheMark)
{
    OV::UIA::StandaloneWindow main;
    WindowProperties properties = sizedProperties(40, 40, 200, 100);
    properties.setTitle("Shown");
    main.create(properties);
    // The impl exists from create until the native window is destroyed, so this reference holds
    // for the rest of the test.
    OV::UIA::DETAIL::WindowImpl& impl = *main.impl();
    impl.setModified(true);
    EXPECT_TRUE(contains(server().property(xWindowOf(main), "_NET_WM_NAME"), "\"Shown*\""));
    // The new title is given without a mark while the window is still modified. The mark has to be
    // added to it, and clearing the state must then leave plain Song, not the earlier title.
    impl.setTitle("Song");
    EXPECT_TRUE(contains(server().property(xWindowOf(main), "_NET_WM_NAME"), "\"Song*\""));
    impl.setModified(false);
    EXPECT_TRUE(contains(server().property(xWindowOf(main), "_NET_WM_NAME"), "\"Song\""));
}

TEST_F(WindowKindTests, PositionPastTheWorkAreaStaysFourPixelsInside)
{
    OV::UIA::StandaloneWindow main;
    main.create(sizedProperties(40, 40, 200, 100));
    main.show(true);
    ASSERT_TRUE(server().pumpUntil([&] { return main.isVisible(); }));
    auto* native = static_cast<platform::NativeWindow*>(main.getNativeHandle());
    const OV::UIA::Rect work = native->workArea();
    // With an empty work area the expected corner, four pixels in from its right and bottom edges,
    // would have no meaning.
    ASSERT_FALSE(work.isEmpty());
    // Both coordinates lie outside. With work.right at 1000, x is asked for as 1500 and has to
    // come back as 996.
    main.setPosition({work.right + 500, work.bottom + 300}, false);
    ASSERT_TRUE(server().pumpUntil([&] { return main.getPosition(false).x == work.right - 4; }));
    EXPECT_EQ(main.getPosition(false), (Point{work.right - 4, work.bottom - 4}));
    const std::string info = server().output({"xwininfo", "-id", std::to_string(xWindowOf(main))});
    // Asks the server as well, so a position that was corrected just in the library's own record
    // would fail here. The two spaces belong to xwininfo's layout.
    EXPECT_TRUE(contains(info, "Absolute upper-left X:  " + std::to_string(work.right - 4))) << info;
}

TEST_F(WindowKindTests, SizeSetWhileMinimisedIsTheRestoredSize)
{
    RecordingWindow<OV::UIA::StandaloneWindow> main;
    main.create(sizedProperties(40, 40, 200, 100));
    main.show(true);
    ASSERT_TRUE(server().pumpUntil([&] { return main.isVisible(); }));
    OV::UIA::DETAIL::WindowImpl& impl = *main.impl();
    impl.minimise();
    ASSERT_TRUE(server().pumpUntil([&] { return impl.isMinimised(); }));
    // Drops the events of creating, showing and minimising, so the count below belongs to setSize
    // alone.
    main.events.clear();
    main.setSize({320, 240}, true);
    // No pump runs between setSize and these checks: the event and the new size must both come
    // from the call itself, while the window is still minimised.
    ASSERT_EQ(main.of(WindowEvent::kSizeChanged).size(), 1u);
    EXPECT_EQ(main.of(WindowEvent::kSizeChanged)[0].fields, (std::vector<int64_t>{0}));
    EXPECT_EQ(main.getSize(true), (Size{320, 240}));
    impl.restore();
    // State and size are tested together because they can arrive in separate events; a window that
    // is normal but still 200 by 100 is not done yet.
    ASSERT_TRUE(server().pumpUntil([&] { return impl.isNormal() && main.getSize(true) == Size{320, 240}; }));
    const std::string info = server().output({"xwininfo", "-id", std::to_string(xWindowOf(main))});
    EXPECT_TRUE(contains(info, "Width: 320") && contains(info, "Height: 240")) << info;
}

TEST_F(WindowKindTests, LeavingFullScreenRestoresTheClientRectangle)
{
    OV::UIA::StandaloneWindow main;
    main.create(sizedProperties(70, 60, 250, 150));
    main.show(true);
    ASSERT_TRUE(server().pumpUntil([&] { return main.isVisible(); }));
    OV::UIA::DETAIL::WindowImpl& impl = *main.impl();
    const OV::UIA::Rect before = impl.getRect(true);
    impl.enterFullScreen();
    // The flag has to change within the call, whereas the server's window follows later and is
    // waited for with xwininfo.
    EXPECT_TRUE(impl.isFullScreen());
    const std::string id = std::to_string(xWindowOf(main));
    ASSERT_TRUE(server().pumpUntil([&] {
        return contains(server().output({"xwininfo", "-id", id}),
            "Width: " + std::to_string(testing_support::XvfbServer::kWidth));
    }));
    impl.leaveFullScreen();
    EXPECT_FALSE(impl.isFullScreen());
    // The whole client rectangle is compared, so a window that gets its size back at a shifted
    // position does not pass.
    ASSERT_TRUE(server().pumpUntil([&] { return impl.getRect(true) == before; })) << impl.getRect(true).width();
}

TEST_F(WindowKindTests, ZoomTakesThePreferredSizeInNormalStateOnly)
{
    RecordingWindow<OV::UIA::StandaloneWindow> main;
    // Answers the preferred size query with 360 by 270, which differs from the created 200 by 100
    // so that zooming has a visible effect.
    main.handler = [](int32_t code, void* data) {
        if (code != WindowEvent::kPreferredSize) return false;
        *static_cast<OV::UIA::PreferredSizeRecord*>(data) = {360, 270};
        return true;
    };
    main.create(sizedProperties(40, 40, 200, 100));
    main.show(true);
    ASSERT_TRUE(server().pumpUntil([&] { return main.isVisible(); }));
    OV::UIA::DETAIL::WindowImpl& impl = *main.impl();
    // Being zoomed means having the preferred size in the normal state: false at 200 by 100, true
    // at 360 by 270, and false again once maximised.
    EXPECT_FALSE(impl.isZoomed());
    impl.zoom();
    ASSERT_TRUE(server().pumpUntil([&] { return main.getSize(true) == Size{360, 270}; }));
    EXPECT_TRUE(impl.isZoomed());
    impl.maximise();
    ASSERT_TRUE(server().pumpUntil([&] { return impl.isMaximised(); }));
    EXPECT_FALSE(impl.isZoomed());
    // Counted right before the call, so earlier queries do not matter and the test depends on the
    // difference alone.
    const size_t asked = main.of(WindowEvent::kPreferredSize).size();
    impl.zoom();
    EXPECT_EQ(main.of(WindowEvent::kPreferredSize).size(), asked) << "not asked while maximised";
}

TEST_F(WindowKindTests, PlacementRoundTripsAndAnOversizedOneKeepsTheSize)
{
    OV::UIA::StandaloneWindow main;
    main.create(sizedProperties(100, 120, 300, 200));
    main.show(true);
    ASSERT_TRUE(server().pumpUntil([&] { return main.isVisible(); }));
    OV::UIA::DETAIL::WindowImpl& impl = *main.impl();
    OV::UIA::WindowPlacement placement;
    impl.getPlacement(placement);
    EXPECT_EQ(placement.state, OV::UIA::WindowPlacement::kNormal);
    EXPECT_EQ(placement.clientSize, (Size{300, 200}));
    // A client size larger than the screen must be left out while the position in the same record
    // is still applied: the window moves to 150 and stays 300 by 200.
    placement.clientSize = {100000, 100000};
    placement.position = {150, 160};
    impl.setPlacement(placement);
    ASSERT_TRUE(server().pumpUntil([&] { return impl.getRect(true).left == 150; }));
    EXPECT_EQ(main.getSize(true), (Size{300, 200}));
    // Off every monitor: to the top-left of the nearest one's work area.
    placement.position = {5000, 5000};
    // An empty size is likewise not taken, so the second placement tests the move back onto the
    // monitor with the size unchanged.
    placement.clientSize = {0, 0};
    impl.setPlacement(placement);
    ASSERT_TRUE(server().pumpUntil([&] { return impl.getRect(true).left == 0 && impl.getRect(true).top == 0; }));
    EXPECT_EQ(main.getSize(true), (Size{300, 200}));
}

} // namespace window_kind_tests

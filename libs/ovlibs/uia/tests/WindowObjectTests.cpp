// Window objects without a native window, and the window context's present
// geometry; the windows themselves are tested under an X server of their own
// (tests/windows).

#include "uia/DeviceContext.h"
#include "uia/Window.h"
#include "uia/WindowEvents.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace window_object_tests {

using OV::UIA::DeviceContext;
using OV::UIA::Rect;
namespace WindowEvent = OV::UIA::WindowEvent;

class CountingWindow : public OV::UIA::PopupWindow {
public:
    bool onEvent(int32_t code, void*, intptr_t) override
    {
        events.push_back(code);
        return false;
    }
    std::vector<int32_t> events;
};

TEST(WindowObjectTests, WithoutNativeWindowEveryQueryAnswersTheNeutralValue)
{
    CountingWindow window;
    EXPECT_EQ(window.getNativeHandle(), nullptr);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.getSize(true), (OV::UIA::Size{0, 0}));
    EXPECT_EQ(window.getPosition(false), (OV::UIA::Point{-1, -1}));
    EXPECT_FALSE(window.activateRoot());
    window.setSize({10, 10}, true);
    window.invalidate();
    // Not visible, so every show announces itself.
    window.show(true);
    window.show(true);
    EXPECT_EQ(window.events, (std::vector<int32_t>{WindowEvent::kAboutToShow, WindowEvent::kAboutToShow}));
}

TEST(WindowObjectTests, ChildWindowWithoutParentIsNotCreated)
{
    OV::UIA::ChildWindow child;
    child.create(OV::UIA::WindowProperties{});
    EXPECT_EQ(child.getNativeHandle(), nullptr);
    EXPECT_EQ(child.impl(), nullptr);
}

TEST(WindowObjectTests, DialogAnswersCloseAndCancelQueriesByItsFlags)
{
    struct Case {
        uint32_t flags;
        bool closeAllowed;
        bool cancelAllowed;
    };
    for (const Case& c : {Case{0, false, false}, Case{1, true, false}, Case{2, false, true}, Case{3, true, true}}) {
        OV::UIA::Dialog dialog;
        dialog.setCloseFlags(c.flags);
        OV::UIA::QueryRecord close, cancel;
        EXPECT_TRUE(dialog.handleEvent(WindowEvent::kCloseQuery, &close, 0));
        EXPECT_TRUE(dialog.handleEvent(WindowEvent::kCancelQuery, &cancel, 0));
        EXPECT_EQ(close.allow, c.closeAllowed) << c.flags;
        EXPECT_EQ(cancel.allow, c.cancelAllowed) << c.flags;
        EXPECT_FALSE(dialog.handleEvent(WindowEvent::kDestroyed, nullptr, 0));
    }
}

TEST(WindowObjectTests, DialogWithoutModalLoopRefusesCloseAndEnd)
{
    OV::UIA::Dialog dialog;
    dialog.setCloseFlags(0);
    EXPECT_FALSE(dialog.close());
    EXPECT_EQ(dialog.closeFlags(), 0u); // nothing was asked of it
    EXPECT_FALSE(dialog.endDialog());
    EXPECT_EQ(dialog.result(), -1);
}

TEST(WindowObjectTests, PresentCopiesThePaintRectangleInPlaceOrScalesItsSource)
{
    struct Case {
        int32_t width, height;
        Rect paint;
        float pixelScale, exactScale;
        Rect source, target;
        bool scaled;
    };
    const Case cases[] = {
        // Scales 1: the paint rectangle, clipped to the picture.
        {100, 50, {10, 5, 30, 25}, 1.0f, 1.0f, {10, 5, 30, 25}, {10, 5, 30, 25}, false},
        {100, 50, {90, 40, 130, 80}, 1.0f, 1.0f, {90, 40, 100, 50}, {90, 40, 100, 50}, false},
        // An empty paint rectangle stands for the whole target.
        {100, 50, {}, 1.0f, 1.0f, {0, 0, 100, 50}, {0, 0, 100, 50}, false},
        // Pixel scale 2 with exact scale 1.5: a target of 75 × 38 from source × 2 / 1.5.
        {100, 50, {0, 0, 30, 15}, 2.0f, 1.5f, {0, 0, 40, 20}, {0, 0, 30, 15}, true},
        // Pixel and exact scale equal: in place.
        {100, 50, {3, 3, 9, 9}, 2.0f, 2.0f, {3, 3, 9, 9}, {3, 3, 9, 9}, false},
        // Outside the target: nothing.
        {100, 50, {200, 0, 210, 10}, 1.0f, 1.0f, {}, {}, false},
    };
    for (const Case& c : cases) {
        const DeviceContext::PresentPlan plan =
            DeviceContext::planPresent(c.width, c.height, &c.paint, c.pixelScale, c.exactScale);
        EXPECT_EQ(plan.target, c.target) << c.paint.left << "," << c.paint.top;
        if (c.target.isEmpty()) continue;
        EXPECT_EQ(plan.source, c.source) << c.paint.left << "," << c.paint.top;
        EXPECT_EQ(plan.scaled, c.scaled);
    }
}

} // namespace window_object_tests

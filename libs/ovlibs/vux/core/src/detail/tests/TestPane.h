/*
 * Replaces the pane's host hooks with flags, counters and a text log, so that a test can check
 * what was asked for and in which order. Events enter through small helpers that build the record
 * and call handleEvent(), the path a real host uses. No timer or mouse capture exists: capture is
 * a flag, and a timer request is only logged until the test calls tick().
 */
#pragma once
// A pane over a rectangle of the test's own, with a content size the test
// sets, recording what it asks of its host and which hooks it calls.

#include "uia/KeyCodes.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/detail/ScrollablePane.h"

#include <string>
#include <vector>

namespace pane_test {

class TestPane : public OV::VUX::DETAIL::ScrollablePane {
public:
    // The base gets the address of hostRect before that member has its value, so the first layout
    // runs in the body, when the rectangle and content size are set. It counts in layouts, which
    // is why tests compare with a starting count.
    TestPane(OV::GP::Rect rect, int32_t width, int32_t height)
        : ScrollablePane(&hostRect), hostRect(rect), contentWidth(width), contentHeight(height)
    {
        updateLayout();
    }

    void captureMouse() override { captured = true; }
    bool hasCapture() const override { return captured; }
    void releaseMouse() override { captured = false; }
    // One log for timers and hooks keeps their relative order visible.
    void addTimer(int32_t timerId, int32_t skip) override { log.push_back("timer " + std::to_string(timerId) + " " + std::to_string(skip)); }
    void cancelTimer(int32_t timerId) override { log.push_back("cancel " + std::to_string(timerId)); }
    void getContentSize(int32_t& width, int32_t& height) override
    {
        width = contentWidth;
        height = contentHeight;
    }
    void updateLayout() override
    {
        ++layouts;
        ScrollablePane::updateLayout();
    }
    void invalidatePane() override { ++invalidations; }
    bool setPartPicture(OV::VUX::DETAIL::PanelItem& item, uint32_t pictureId) override
    {
        // Uses whatever manager the test has put into pictures.
        return item.setPictureId(pictureId, pictures, false);
    }
    // Called for a drag started with Ctrl; the exact shares are kept apart from the log, which
    // records only the axis.
    bool dragHorizontal(float fraction, int32_t axis) override
    {
        fractions.push_back(fraction);
        log.push_back("immediate " + std::to_string(axis));
        return true;
    }
    void leftArrowClicked() override { log.push_back("plus x"); }
    void rightArrowClicked() override { log.push_back("minus x"); }
    void upArrowClicked() override { log.push_back("plus y"); }
    void downArrowClicked() override { log.push_back("minus y"); }
    void dragEnded() override { log.push_back("immediate end"); }
    void scrollStarted(int32_t kind) override { log.push_back("begin " + std::to_string(kind)); }
    void scrollEnded() override { log.push_back("end"); }

    // The event entry as a host calls it.
    bool press(int32_t x, int32_t y, uint32_t modifiers = 0, int32_t button = OV::UIA::kLeftButton)
    {
        // The record lives on the stack, which is enough because handleEvent() is called and
        // returns before it goes.
        OV::UIA::MouseButtonRecord record{x, y, modifiers, button, OV::UIA::kButtonDown};
        return handleEvent(OV::UIA::WindowEvent::kMouseButton, &record);
    }
    bool release(int32_t x, int32_t y)
    {
        OV::UIA::MouseButtonRecord record{x, y, 0, OV::UIA::kLeftButton, OV::UIA::kButtonUp};
        return handleEvent(OV::UIA::WindowEvent::kMouseButton, &record);
    }
    bool move(int32_t x, int32_t y, uint32_t modifiers = 0)
    {
        OV::UIA::MouseMoveRecord record{x, y, modifiers};
        return handleEvent(OV::UIA::WindowEvent::kMouseMove, &record);
    }
    bool wheel(int32_t delta, bool vertical = true, uint32_t modifiers = 0)
    {
        // The wheel is turned at (10, 10), over the content and away from the bars in the tests'
        // layouts.
        OV::UIA::WheelRecord record{10, 10, modifiers, delta, vertical ? 1u : 0u};
        return handleEvent(OV::UIA::WindowEvent::kMouseWheel, &record);
    }
    bool tick() { return handleEvent(OV::VUX::ToolkitEvent::kTick, nullptr); }

    // Settings that resource records give a pane.
    using ScrollablePane::buttonStyle;
    using ScrollablePane::buttonsFromPictures;
    using ScrollablePane::cornerMode;
    using ScrollablePane::wheelMode;

    // The base keeps a pointer to this, so a test can resize the host by assigning it and calling
    // updateLayout().
    OV::GP::Rect hostRect;
    int32_t contentWidth;
    int32_t contentHeight;
    bool captured = false;
    int32_t layouts = 0;
    int32_t invalidations = 0;
    std::vector<std::string> log;
    std::vector<float> fractions;
    // Not owned; the test keeps the manager alive while the pane holds pictures.
    OV::VUX::PictureManager* pictures = nullptr;
};

} // namespace pane_test

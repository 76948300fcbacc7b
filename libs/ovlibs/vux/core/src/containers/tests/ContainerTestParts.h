#pragma once
// Real forms and controls that record what reaches them, and a window side
// for a form manager that records what the manager asks of it.

#include "uia/Picture.h"
#include "uia/WindowEvents.h"
#include "vux/core/src/containers/FormManager.h"
#include "vux/core/src/controls/Control.h"
#include "vux/core/src/controls/ControlEvents.h"
#include "vux/core/src/forms/Form.h"
#include "vux/core/src/frames/WindowingFrame.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace container_test {

namespace UIA = OV::UIA;
namespace VUX = OV::VUX;

// One event as it arrived. The point is copied out of the record, so the entry stays valid after
// the record is gone or its coordinates are shifted back.
struct Received {
    int32_t code;
    UIA::Point point;
    bool operator==(const Received&) const = default;
};

// Gives (0, 0) for a null record and for codes that carry no known point, so a logged (0, 0) does
// not by itself prove a position.
inline UIA::Point pointOf(int32_t code, void* record)
{
    if (record == nullptr) return {};
    if (code == VUX::ToolkitEvent::kHintQuery) return static_cast<VUX::HintQueryRecord*>(record)->point;
    if (code >= 1000 && code <= 1099) {
        // Relies on the records of these codes starting with two 32-bit integers, x then y.
        const auto* coordinates = static_cast<const int32_t*>(record);
        return {coordinates[0], coordinates[1]};
    }
    return {};
}

// Draws a colour over its rectangle; handles presses unless told not to.
class ProbeControl : public VUX::Control {
public:
    // Writes the rectangle straight into the field, so no setRect logic runs before the control is
    // attached.
    explicit ProbeControl(UIA::Rect rect, uint32_t colour = 0xFF3060C0u) : colour_(colour)
    {
        rect_ = rect;
        transparent_ = false;
    }
    void setFocusable(bool focusable) { canFocus_ = focusable; }
    void setHintText(std::string text) { hint_ = std::move(text); }

    bool onEvent(int32_t event, void* record, intptr_t extra) override
    {
        // Logged before the base class runs, so the entry is there even if handling fails or sets
        // off further events, which then follow it.
        log.push_back({event, pointOf(event, record)});
        const bool base = Control::onEvent(event, record, extra);
        if (event == UIA::WindowEvent::kMouseButton) {
            // A null record counts as a press, not a release.
            const bool up = record != nullptr && static_cast<UIA::MouseButtonRecord*>(record)->click == UIA::kButtonUp;
            if (capturesOnPress && !up) captureMouse();
            if (releasesOnButtonUp && up) releaseMouse();
            // This answer replaces the base's for presses and releases alike; with handlesPress
            // off, the event counts as unhandled even if the base took it.
            return handlesPress;
        }
        // Moves are unhandled unless the base or the flag says otherwise.
        return base || (event == UIA::WindowEvent::kMouseMove && handlesMoves);
    }
    void draw(UIA::Picture& picture) override
    {
        picture.fillRect(rect_.left, rect_.top, rect_.width(), rect_.height(), colour_);
    }

    int32_t count(int32_t code) const
    {
        int32_t n = 0;
        for (const Received& r : log) n += r.code == code ? 1 : 0;
        return n;
    }

    std::vector<Received> log;
    bool handlesPress = true;
    bool handlesMoves = false;
    bool capturesOnPress = false;
    bool releasesOnButtonUp = false;

private:
    uint32_t colour_;
};

// A form that notes every event before routing it as any form does.
class ProbeForm : public VUX::Form {
public:
    // Size and id go straight into the fields and no resource is loaded; the defaults give a 100
    // by 50 form with id -1.
    explicit ProbeForm(UIA::Size size = {100, 50}, int32_t resourceId = -1)
    {
        size_ = size;
        resourceId_ = resourceId;
    }
    bool onEvent(int32_t event, void* record, intptr_t extra) override
    {
        // The note is made before any answer, so presses cut short by pressAnswer are logged too.
        log.push_back({event, pointOf(event, record)});
        // With tag "a" and code 1005 the shared trace gets "a1005". The form does not own the
        // vector, which must outlive its use here.
        if (trace != nullptr) trace->push_back(tag + std::to_string(event));
        // Runs before the form routes the tick, so what the callback changes is already in place
        // for the controls.
        if (onTick && event == VUX::ToolkitEvent::kTick) onTick();
        // A fixed answer returns here, so the form's controls do not see the press.
        if (event == UIA::WindowEvent::kMouseButton && pressAnswer >= 0) return pressAnswer == 1;
        return Form::onEvent(event, record, extra);
    }
    void clearLog() { log.clear(); }
    std::vector<int32_t> codes() const
    {
        std::vector<int32_t> result;
        for (const Received& r : log) result.push_back(r.code);
        return result;
    }

    std::vector<Received> log;
    // Events of several forms in the order they came: tag and code.
    std::vector<std::string>* trace = nullptr;
    std::string tag;
    // -1 routes presses to the controls; 0 and 1 answer them without.
    int32_t pressAnswer = -1;
    std::function<void()> onTick;
};

// A container with nothing above it: the window's services answer nothing.
class PlainContainer : public VUX::FormContainer {
public:
    // Forms are removed here because virtual calls made meanwhile still reach this class; once the
    // base destructor runs, these overrides are gone.
    ~PlainContainer() override { removeAllForms(); }
    void controlEnabledChanged(VUX::Control* /*control*/) override {}
    void controlVisibilityChanged(VUX::Control* /*control*/) override {}
    void setFocus(VUX::Control* /*control*/, VUX::Form* /*form*/, bool /*canFocus*/) override {}
    void setKeyboardControl(VUX::Control* /*control*/, bool /*on*/) override {}
    void endKeyboardInput(VUX::Control* /*control*/, bool /*on*/) override {}
    // False means no conversion took place; the rectangle or point is left as it came.
    bool formRectToScreen(VUX::Form* /*form*/, UIA::Rect& /*rect*/) override { return false; }
    bool formRectToWindow(VUX::Form* /*form*/, UIA::Rect& /*rect*/) override { return false; }
    bool formPointToScreen(VUX::Form* /*form*/, UIA::Point& /*point*/) override { return false; }
    bool formPointToWindow(VUX::Form* /*form*/, UIA::Point& /*point*/) override { return false; }
    bool formPointToPopup(VUX::Form* /*form*/, UIA::Point& /*point*/) override { return false; }
    bool formRectToPopup(VUX::Form* /*form*/, UIA::Rect& /*rect*/) override { return false; }
};

// A frame without a window: requests are counted or stored, and the queries return fields a test
// can set or fixed values.
class RecordingFrame : public VUX::WindowingFrame {
public:
    explicit RecordingFrame(VUX::FormContainer* manager) : WindowingFrame(nullptr, manager, false) {}

    // Null throughout, so code under test must reach the window's services through the frame and
    // not through the window.
    UIA::WindowBase* getWindow() override { return nullptr; }
    const UIA::WindowBase* getWindow() const override { return nullptr; }
    bool isWindowClosed() const override { return closed; }
    void takeKeyboardFocus() override { ++keyboardFocusTaken; }
    void endKeyboardFocus() override { ++keyboardFocusEnded; }
    UIA::Size getClientSize() const override { return clientSize; }
    void setClientSize(UIA::Size size) override
    {
        clientSize = size;
        // Counts calls, not changes: setting the same size again still adds one.
        ++clientSizeSets;
    }
    void clientToWindow(UIA::Point& /*point*/) const override {}
    void clientToScreen(UIA::Point& point) const override
    {
        // Unequal shifts make swapped axes show: (5, 7) becomes (1005, 2007). clientToWindow
        // leaves the point alone, which tells the two conversions apart.
        point.x += 1000;
        point.y += 2000;
    }
    void invalidateWindow() override { ++windowInvalidations; }
    void invalidateWindowRect(const UIA::Rect& /*rect*/) override {}
    void setCursor(int32_t cursor) override { cursors.push_back(cursor); }
    void resetCursor() override { ++cursorResets; }
    void placePopup(UIA::Rect& /*rect*/) override {}
    void popupClosing() override { ++popupClosings; }
    uint32_t getMouseButtons() const override { return 0; }
    bool isTextInputActive() const override { return textInput; }
    void setTextInputActive(bool active) override { textInput = active; }
    // The index comes back as the cursor itself, so entries in cursors can be compared with plain
    // indexes.
    int32_t getCursor(int32_t index) const override { return index; }
    UIA::WindowBase* setWindowData(void* /*data*/) override { return nullptr; }
    UIA::WindowBase* clearWindowData() override { return nullptr; }
    UIA::WindowBase* getWindowOf() override { return nullptr; }
    std::optional<std::string> getClipboardText() override { return std::nullopt; }
    void setClipboardText(const std::string& /*text*/) override {}
    // Two window events are translated: lost capture to the toolkit's own capture event, lost
    // focus to the end of editing. Other codes get a default Translation.
    Translation translateWindowEvent(int32_t code) override
    {
        if (code == UIA::WindowEvent::kCaptureLost) return {true, VUX::ToolkitEvent::kCaptureLost};
        if (code == UIA::WindowEvent::kFocusLost) return {true, VUX::ToolkitEvent::kStopEditing};
        return {};
    }
    WindowEventAnswer handleWindowEvent(int32_t /*code*/, void* /*record*/) override { return {}; }

    bool closed = false;
    bool textInput = false;
    UIA::Size clientSize;
    int32_t clientSizeSets = 0;
    int32_t keyboardFocusTaken = 0;
    int32_t keyboardFocusEnded = 0;
    int32_t windowInvalidations = 0;
    int32_t cursorResets = 0;
    int32_t popupClosings = 0;
    std::vector<int32_t> cursors;
};

struct ShownHint {
    UIA::Point position;
    std::string text;
    bool first;
    bool operator==(const ShownHint&) const = default;
};

// Showing is replaced outright, while hiding still runs the manager's own code before it is
// counted. The using line keeps the base's other showHint overloads visible, which the override
// would otherwise hide.
class HintRecordingManager : public VUX::FormManager {
public:
    using FormManager::showHint;
    void showHint(UIA::Point position, const std::string& text, bool first) override
    {
        shown.push_back({position, text, first});
    }
    void hideHint() override
    {
        FormManager::hideHint();
        // Adds one for each call, even when no hint was showing.
        ++hides;
    }
    std::vector<ShownHint> shown;
    int32_t hides = 0;
};

// Builds a button-down record. For a release, the caller sets click to UIA::kButtonUp, the value
// ProbeControl tests; x and y come first, as pointOf expects.
inline UIA::MouseButtonRecord press(int32_t x, int32_t y, int32_t button = UIA::kLeftButton)
{
    return {x, y, 0, button, UIA::kButtonDown};
}

inline UIA::MouseMoveRecord moveTo(int32_t x, int32_t y)
{
    return {x, y, 0};
}

} // namespace container_test

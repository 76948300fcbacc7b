#pragma once
// The window side of a form manager: everything the manager asks of the native
// window it shows its forms in. The window kinds of the toolkit provide it.

#include "uia/Geometry.h"
#include "vux/core/src/containers/ManagerContainer.h"

#include <cstdint>
#include <optional>
#include <string>

namespace OV::VUX {

class Frame : public ManagerContainer {
public:
    using ManagerContainer::ManagerContainer;

    // While the window has no native implementation, layout leaves it alone.
    virtual bool isWindowClosed() const = 0;
    virtual void takeKeyboardFocus() = 0;
    virtual void endKeyboardFocus() = 0;
    virtual UIA::Size getClientSize() const = 0;
    virtual void setClientSize(UIA::Size size) = 0;
    virtual void clientToWindow(UIA::Point& point) const = 0;
    virtual void clientToScreen(UIA::Point& point) const = 0;
    virtual void invalidateWindow() = 0;
    virtual void invalidateWindowRect(const UIA::Rect& rect) = 0;
    virtual void setCursor(int32_t cursor) = 0;
    virtual void resetCursor() = 0;
    // Given the forms' bounding rectangle, leaves in it the popup layer's.
    virtual void placePopup(UIA::Rect& rect) = 0;
    virtual void popupClosing() = 0;

    virtual uint32_t getMouseButtons() const = 0;
    virtual bool isTextInputActive() const = 0;
    virtual void setTextInputActive(bool active) = 0;
    virtual int32_t getCursor(int32_t index) const = 0;
    virtual UIA::WindowBase* setWindowData(void* data) = 0;
    virtual UIA::WindowBase* clearWindowData() = 0;
    virtual UIA::WindowBase* getWindowOf() = 0;
    virtual std::optional<std::string> getClipboardText() = 0;
    virtual void setClipboardText(const std::string& text) = 0;

    struct Translation {
        bool translated = false;
        int32_t code = 0;
    };
    virtual Translation translateWindowEvent(int32_t code) = 0;

    struct WindowEventAnswer {
        bool handled = false;
        bool result = false;
    };
    virtual WindowEventAnswer handleWindowEvent(int32_t code, void* record) = 0;
};

} // namespace OV::VUX

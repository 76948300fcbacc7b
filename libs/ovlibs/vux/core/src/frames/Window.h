#pragma once
// A frame bound to a window kind of the windowing layer: the window's events
// enter the toolkit here, and the forms are painted into the window's back
// buffer, which the system's paint requests copy to the screen. Only what is
// dirty is painted, on the window's timer. UI thread.

#include "gp/Region.h"
#include "uia/Picture.h"
#include "uia/Window.h"
#include "vux/core/src/frames/WindowingFrame.h"

#include <memory>

namespace OV::UIA {
struct EventTimer;
}

namespace OV::VUX {

template <typename T> class Window : public WindowingFrame, public T {
public:
    Window(ManagerContainer* parent, FormContainer* formManager, bool owns);
    // The native window goes first, so that no event reaches a half-destroyed frame.
    ~Window() override;

    UIA::WindowBase* getWindow() override { return this; }
    const UIA::WindowBase* getWindow() const override { return this; }

    bool isWindowClosed() const override { return this->impl() == nullptr; }
    void takeKeyboardFocus() override { this->setFocus(); }
    void endKeyboardFocus() override { this->activateRoot(); }
    // The client area is what the menu bar leaves below it.
    UIA::Size getClientSize() const override;
    void setClientSize(UIA::Size size) override;
    // A client point is already a window point.
    void clientToWindow(UIA::Point&) const override {}
    void clientToScreen(UIA::Point& point) const override;
    void invalidateWindow() override { this->invalidate(); }
    void invalidateWindowRect(const UIA::Rect& rect) override;
    void setCursor(int32_t cursor) override { T::setCursor(cursor); }
    void resetCursor() override { T::resetCursor(); }
    // The popup layer keeps the forms' bounding rectangle.
    void placePopup(UIA::Rect&) override {}
    void popupClosing() override {}

    bool onEvent(int32_t code, void* record, intptr_t extra) override;

    UIA::Picture& backBuffer() { return *backBuffer_; }
    const UIA::Picture& backBuffer() const { return *backBuffer_; }
    bool hasRefreshTimer() const { return refreshTimer_ != nullptr; }

private:
    // Sizes the back buffer to the window and paints all of it.
    void repaintWhole();
    // The forms' region, in client coordinates, painted below the menu bar.
    void paintForms(const GP::Region& region);
    void repaintMenuBarIfDirty();
    void stopRefreshTimer();

    UIA::EventTimer* refreshTimer_ = nullptr;
    std::unique_ptr<UIA::Picture> backBuffer_;
};

extern template class Window<UIA::ChildWindow>;
extern template class Window<UIA::PopupWindow>;
extern template class Window<UIA::StandaloneWindow>;

} // namespace OV::VUX

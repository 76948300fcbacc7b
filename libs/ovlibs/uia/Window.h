#pragma once
// Windows and dialogs as event targets. A window object holds no platform
// state: it owns one implementation (WindowImpl.h), made by its create
// operation, and forwards every query and command to it. A window object
// exists before its native window and may outlive it.

#include "uia/EventTarget.h"
#include "uia/Geometry.h"
#include "uia/WindowProperties.h"

#include <atomic>
#include <cstdint>
#include <thread>

namespace OV::GP {
class Region;
}

namespace platform {
struct NativeEvent;
struct NativeWindowOptions;
} // namespace platform

namespace OV::UIA {

namespace DETAIL {
class WindowImpl;
class WindowImplBase;
} // namespace DETAIL

class WindowBase : public EventTarget {
public:
    WindowBase() = default;
    // Deletes the implementation; a native window still open goes with it.
    ~WindowBase() override;

    virtual void setCursor(int32_t cursor);
    virtual void resetCursor();
    // The window's icon from the program's picture resource of that number;
    // false when there is no such picture or no native window.
    bool setIcon(int32_t resourceId);
    // A key event of the native window before it is translated; true takes
    // it, and no key or text event follows for it.
    virtual bool filterMessage(const platform::NativeEvent&) { return false; }

    // The native window (platform::NativeWindow), or null.
    void* getNativeHandle() const;
    bool isVisible() const;
    void invalidate();
    void invalidateRect(const Rect& rect);
    void invalidateRegion(const GP::Region& region);
    // (-1, -1) without a native window.
    Point getPosition(bool client) const;
    void setPosition(Point point, bool client);
    // Scale-independent units; (0, 0) without a native window.
    Size getSize(bool client) const;
    // Forwards only when the size differs.
    void setSize(Size size, bool client);
    // The work area of the monitor under the window's top left corner;
    // empty without a native window.
    Rect workArea() const;
    void setFocus();
    Point clientToScreen(Point point) const;
    bool activateRoot();
    void setAutoDelete(bool on);
    bool autoDelete() const { return autoDelete_; }
    // Sends 1000013 before the window first becomes visible; never activates.
    void show(bool visible);
    // The limits the window answers to 1000010 have changed: the native window takes them.
    void updateSizeLimits();
    // Closes the window as its close box does, asking the close query first.
    void requestClose();
    void restoreStandardCursor() { resetCursor(); }

    DETAIL::WindowImpl* impl() const { return impl_; }
    WindowBase* parent() const { return parent_; }
    // The owner's word on the window (the toolkit keeps the text-input control there).
    void* clientData() const { return clientData_; }
    void setClientData(void* data) { clientData_ = data; }
    bool isLayered() const { return layered_; }

protected:
    friend class DETAIL::WindowImplBase;
    // The native window and its implementation are gone (or go with the owner).
    void detachImpl() { impl_ = nullptr; }
    void setImpl(DETAIL::WindowImpl* impl) { impl_ = impl; }
    void setParent(WindowBase* parent) { parent_ = parent; }
    // Creates the native window through the implementation (deleted when
    // creation fails).
    void createWith(DETAIL::WindowImplBase* impl, const WindowProperties& properties,
        const platform::NativeWindowOptions& options);
    void setLayered() { layered_ = layeredAlpha_ = true; }

private:
    DETAIL::WindowImpl* impl_ = nullptr;
    WindowBase* parent_ = nullptr;
    void* clientData_ = nullptr;
    bool autoDelete_ = false;
    bool layered_ = false;
    bool layeredAlpha_ = false;
};

class Window : public WindowBase { };
class MainWindow : public Window { };

// A rectangle of its parent's window.
class ChildWindow : public Window {
public:
    void create(const WindowProperties& properties);
};

// An owned, borderless or tool-style window: pop-up panels, the splash window.
class PopupWindow : public Window {
public:
    void create(const WindowProperties& properties);
};

// The application's main window.
class StandaloneWindow : public MainWindow {
public:
    void create(const WindowProperties& properties);
    bool onEvent(int32_t code, void* data, intptr_t extra) override;
};

class Dialog : public WindowBase {
public:
    static constexpr uint32_t kCloseAllowed = 1; // the close box
    static constexpr uint32_t kCancelAllowed = 2; // Escape or the cancel command

    ~Dialog() override;

    // Builds the dialog and runs its modal loop on the UI thread; true once it
    // has ended, false when it could not start.
    bool runModal(const WindowProperties& properties);
    // Ends the modal loop with result 1; false without a native window.
    bool endDialog();
    // Any thread: ends the dialog, allowing close and cancel first. False
    // without an implementation.
    bool close();
    bool onEvent(int32_t code, void* data, intptr_t extra) override;

    uint32_t closeFlags() const { return closeFlags_.load(); }
    void setCloseFlags(uint32_t flags) { closeFlags_.store(flags); }
    int32_t result() const { return result_; }

private:
    std::atomic<uint32_t> closeFlags_{kCloseAllowed | kCancelAllowed};
    int32_t result_ = -1;
    // Read by close() on any thread: which loop runs the dialog, 0 for none.
    std::atomic<uint64_t> modalSerial_{0};
    std::atomic<std::thread::id> modalThread_{};
};

} // namespace OV::UIA

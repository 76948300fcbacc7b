#pragma once
// The platform side of a window object: one implementation per window holds
// the native window, carries out every platform operation and turns what the
// native window reports into the window's events (WindowProcedure.cpp).
// An implementation outlives its native window only until no event of that
// window is being handled any more; then it deletes itself.

#include "uia/DeviceContext.h"
#include "uia/DropTargetImpl.h"
#include "uia/Geometry.h"
#include "uia/MenuPresenter.h"
#include "uia/WindowProperties.h"

#include "platform/NativeWindow.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace OV::GP {
class Region;
}

namespace OV::UIA {

class Picture;
class WindowBase;

// A window's state as the application stores it to restore the main window.
struct WindowPlacement {
    enum State : int32_t { kHidden = 0, kNormal = 1, kMinimised = 2, kMaximised = 3 };
    static constexpr int32_t kUnset = -10000; // a coordinate below -9999 is not set

    int32_t state = kNormal;
    Point position; // top-left of the restored window, frame included
    Size clientSize; // of the restored window
    Point minimisedPosition{-1, -1};
    int32_t zOrderKind = 0;
    int32_t zOrderIndex = 0;
};

namespace DETAIL {

class WindowImpl {
public:
    virtual ~WindowImpl() = default;
    virtual bool updateLayered(const Picture& picture) = 0;
    virtual bool isVisible() const = 0;
    virtual void setTitle(const char* utf8) = 0;
    virtual void setIcon(const Picture& picture) = 0;
    // The window then holds the menu bar and destroys the one it replaces.
    virtual void setMenuBar(const HMenuBar& menuBar) = 0;
    virtual void setCursor(int32_t cursor) = 0;
    virtual void resetCursor() = 0;
    virtual void show(bool visible) = 0;
    // Asks the window for its size limits (1000010) again and hands them on.
    virtual void updateSizeLimits() = 0;
    virtual void bringToFront() = 0;
    virtual void destroyNative() = 0;
    // As the close box: the close query first, then the native window goes
    // when it is allowed. Windows without a close box ignore it.
    virtual void requestClose() {}
    virtual void maximise() = 0;
    virtual void minimise() = 0;
    virtual void restore() = 0;
    virtual void zoom() = 0;
    virtual bool isMaximised() const = 0;
    virtual bool isMinimised() const = 0;
    virtual bool isNormal() const = 0;
    virtual bool isZoomed() = 0;
    virtual void invalidate() = 0;
    // Scale-independent units.
    virtual void invalidateRect(float left, float top, float right, float bottom) = 0;
    virtual void invalidateRegion(const GP::Region& region) = 0;
    virtual void update() = 0;
    // Device pixels.
    virtual Rect getRect(bool client) const = 0;
    virtual void setRect(const Rect& rect, bool client) = 0;
    virtual Point getPosition(bool client) const = 0;
    virtual void setPosition(Point point, bool client) = 0;
    // Scale-independent units.
    virtual Size getSize(bool client) const = 0;
    virtual void setSize(Size size, bool client) = 0;
    virtual int32_t getPixelScale() const = 0;
    virtual Rect getRestoredRect(bool client) const = 0;
    virtual void setRestoredRect(const Rect& rect, bool client) = 0;
    virtual void getPlacement(WindowPlacement& placement) const = 0;
    virtual void setPlacement(const WindowPlacement& placement) = 0;
    virtual void enterFullScreen() = 0;
    virtual bool isFullScreen() const = 0;
    virtual void leaveFullScreen() = 0;
    virtual Rect clientToScreenRect(const Rect& rect) const = 0;
    virtual Point clientToScreen(Point point) const = 0;
    virtual Point screenToClient(Point point) const = 0;
    virtual void setFocus() = 0;
    virtual bool activateRoot() = 0;
    virtual void setNonClientMouseEvents(bool on) = 0;
    virtual void beginRelativeMouse() = 0;
    virtual void endRelativeMouse() = 0;
    virtual void setSysCharAccelerators(bool on) = 0;
    virtual void setModified(bool modified) = 0;
    virtual bool sendEvent(int32_t code, void* data, bool toApplication) = 0;
};

// What every implementation keeps: its window object, the count of events
// being handled, the native window and the life rules around them.
class WindowImplBase : public WindowImpl, public platform::NativeWindowListener {
public:
    explicit WindowImplBase(WindowBase* owner);
    ~WindowImplBase() override;

    WindowBase* owner() const { return owner_; }
    platform::NativeWindow* native() const { return native_.get(); }
    void setDeleteOwner(bool on) { deleteOwner_ = on; }
    int32_t nesting() const { return nesting_; }
    bool pendingDelete() const { return pendingDelete_; }
    // The window object goes away first (deleted outside its native window's
    // end): the native window goes and the implementation follows as soon as
    // no event is being handled.
    void ownerDeleted();
    // Input is held back from windows under a running modal dialog.
    bool blockedByModalDialog() const;

    bool updateLayered(const Picture& picture) override;
    bool isVisible() const override;
    void setTitle(const char* utf8) override;
    void setIcon(const Picture& picture) override;
    void setMenuBar(const HMenuBar&) override { }
    void setCursor(int32_t cursor) override;
    void resetCursor() override;
    void show(bool visible) override;
    void updateSizeLimits() override { applySizeLimits(); }
    void bringToFront() override;
    void destroyNative() override;
    void maximise() override;
    void minimise() override;
    void restore() override;
    void zoom() override;
    bool isMaximised() const override;
    bool isMinimised() const override;
    bool isNormal() const override;
    bool isZoomed() override;
    void invalidate() override;
    void invalidateRect(float left, float top, float right, float bottom) override;
    void invalidateRegion(const GP::Region& region) override;
    void update() override;
    Rect getRect(bool client) const override;
    void setRect(const Rect& rect, bool client) override;
    Point getPosition(bool client) const override;
    void setPosition(Point point, bool client) override;
    Size getSize(bool client) const override;
    void setSize(Size size, bool client) override;
    int32_t getPixelScale() const override;
    Rect getRestoredRect(bool client) const override;
    void setRestoredRect(const Rect& rect, bool client) override;
    void getPlacement(WindowPlacement& placement) const override;
    void setPlacement(const WindowPlacement& placement) override;
    void enterFullScreen() override { }
    bool isFullScreen() const override { return false; }
    void leaveFullScreen() override { }
    Rect clientToScreenRect(const Rect& rect) const override;
    Point clientToScreen(Point point) const override;
    Point screenToClient(Point point) const override;
    void setFocus() override;
    bool activateRoot() override;
    void setNonClientMouseEvents(bool) override { }
    void beginRelativeMouse() override { }
    void endRelativeMouse() override { }
    void setSysCharAccelerators(bool) override { }
    void setModified(bool modified) override;
    bool sendEvent(int32_t code, void* data, bool toApplication) override;

    // Creates the native window and attaches it; false when it could not be
    // had (the window object then has no native handle).
    bool createNative(const WindowProperties& properties, platform::NativeWindowOptions options);

    // Counts an event being handled; at the end of the outermost one a window
    // whose native window is gone is deleted.
    class Nesting {
    public:
        explicit Nesting(WindowImplBase& impl) : impl_(impl) { ++impl_.nesting_; }
        ~Nesting() { impl_.leaveNesting(); }
        Nesting(const Nesting&) = delete;
        Nesting& operator=(const Nesting&) = delete;

    private:
        WindowImplBase& impl_;
    };

protected:
    void onNativeEvent(platform::NativeWindow& window, const platform::NativeEvent& event) override;
    // The native window's events as the window's events.
    virtual void handleNativeEvent(const platform::NativeEvent& event) = 0;
    // The native window is gone: the implementation leaves its window object.
    void nativeGone();
    // The native window arrived or went: contexts bound to it follow.
    virtual void onNativeAttached() { }
    virtual void onNativeDetached() { }
    void leaveNesting();
    // Asks the window for its size limits and hands them to the native window.
    void applySizeLimits();
    std::string nativeTitle() const;
    // Frame border widths (left, top, right, bottom) as a rectangle.
    Rect frameBorders() const;

    WindowBase* owner_;
    bool deleteOwner_ = false;
    int32_t nesting_ = 0;
    std::unique_ptr<platform::NativeWindow> native_;
    // Goes before the native window it serves.
    std::unique_ptr<DropTargetImpl> dropTarget_;
    int32_t cursor_ = -1; // -1: none set
    bool pendingDelete_ = false;
    bool destroying_ = false; // 1000001 is being sent
    bool relativeMouse_ = false;
    bool modified_ = false;
    bool deferErase_ = false;
    bool bringToTopOnRightClick_ = true;
    std::string title_;
    // The client rectangle the window has in normal state (screen pixels);
    // kept while it is minimised, maximised or full screen.
    Rect restoredClient_;
    // Set while away from normal state: the window takes restoredClient_ once back.
    bool restoredChanged_ = false;
    void restoredRectChanged();
    // Back in normal state: the rectangle asked for meanwhile, or the one it has now.
    void backToNormal();
    // Dialogs running when this window was made; input waits while more run.
    int32_t modalLevel_ = 0;
};

// Child and pop-up windows: painting, mouse, keys and menus.
class WindowImplNative : public WindowImplBase, public MenuHost {
public:
    explicit WindowImplNative(WindowBase* owner);
    ~WindowImplNative() override;

    // 0x00BBGGRR as the creation record gives it; 0 the system's window colour.
    void setBackground(uint32_t colour);

    void setMenuBar(const HMenuBar& menuBar) override;
    // 1202, then 1201 for every item that is neither a submenu nor a separator.
    void menuOpening(const HMenu& menu) override;
    // 1200 offered to the application.
    void menuCommand(int32_t command) override;
    void requestClose() override { handleClose(); }

    void setNonClientMouseEvents(bool on) override { nonClientMouseEvents_ = on; }
    void beginRelativeMouse() override;
    void endRelativeMouse() override;
    void setSysCharAccelerators(bool on) override { sysCharAccelerators_ = on; }

    DeviceContext* deviceContext() const { return deviceContext_.get(); }

protected:
    void handleNativeEvent(const platform::NativeEvent& event) override;
    void onNativeAttached() override;
    void onNativeDetached() override;

private:
    void handleButton(const platform::NativeEvent& event);
    void handleMotion(const platform::NativeEvent& event);
    void handleKeyDown(const platform::NativeEvent& event);
    void handleKeyUp(const platform::NativeEvent& event);
    void handleText(const platform::NativeEvent& event);
    void handlePaint(const platform::NativeEvent& event);
    void handleSizeChange(const platform::NativeEvent& event);
    void handleClose();
    void sendModifiersIfChanged(const platform::NativeEvent& event);
    // Looks the pending key up as an accelerator; true when a command ran.
    bool runPendingAccelerator();

    std::unique_ptr<WindowDC> deviceContext_;
    Point lastMousePosition_;
    bool mouseInside_ = false;
    HMenuBar menuBar_;
    std::optional<uint32_t> background_; // 0xFFRRGGBB
    uint32_t pendingAccelerator_ = 0;
    bool textFiltered_ = false;
    uint32_t lastModifiers_ = 0;
    bool nonClientMouseEvents_ = false;
    bool sysCharAccelerators_ = false;
};

class MainWindowImpl : public WindowImplNative {
public:
    using WindowImplNative::WindowImplNative;
};

// The main window: full screen.
class StandaloneWindowImpl : public MainWindowImpl {
public:
    using MainWindowImpl::MainWindowImpl;

    void enterFullScreen() override;
    bool isFullScreen() const override { return fullScreen_; }
    void leaveFullScreen() override;

private:
    bool fullScreen_ = false;
    Rect savedRect_;
};

// Modal dialogs: their native window lives as long as their modal loop.
class DialogImpl : public WindowImplBase {
public:
    explicit DialogImpl(WindowBase* owner);
    ~DialogImpl() override;

    void show(bool) override { }
    void bringToFront() override { }
    void destroyNative() override { }
    void maximise() override { }
    void minimise() override { }
    void restore() override { }
    Rect getRestoredRect(bool) const override { return {}; }
    void setRestoredRect(const Rect&, bool) override { }

    // Runs the modal loop on the calling (UI) thread until the dialog ends.
    void runModalLoop();
    void endModalLoop() { ended_ = true; }
    // Ends the native window after the loop.
    void finish();
    // A close or cancel query; the dialog ends when it is allowed.
    void query(int32_t code);
    // Any thread: the id under which queued queries find the dialog.
    uint64_t serial() const { return serial_; }
    static void queueQuery(uint64_t serial, int32_t code);

    static int32_t runningDialogs();

protected:
    void handleNativeEvent(const platform::NativeEvent& event) override;
    void onNativeAttached() override;

private:
    bool ended_ = false;
    uint64_t serial_;
};

// The implementation whose native window is being created; a second creation
// from inside the first one's early events is refused.
WindowImplBase* pendingWindow();
DialogImpl* pendingDialog();
// The owner a dialog without a usable parent gets: the first top-level window
// that is not a pop-up, else the last pop-up.
platform::NativeWindow* defaultDialogOwner();

} // namespace DETAIL

} // namespace OV::UIA

#pragma once
// A native window of the windowing layer: an SDL window on X11 with the few X
// properties SDL does not set (window type, owner, size hints, above, input
// hint, shape). A child window is a rectangle of its top-level window with a
// back buffer of its own, composited when the top-level window presents; it
// receives the pointer events over its rectangle and the keys while it has
// the focus. Everything here runs on the UI thread, inside an open pump with
// video (UiEventPump).

#include "platform/Rect.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class NativeWindow;

enum class NativeWindowKind : uint8_t {
    kNormal,    // a main window (_NET_WM_WINDOW_TYPE_NORMAL)
    kUtility,   // a pop-up panel, transient for its owner
    kPopupMenu, // a pop-up menu or list, transient for its owner
    kChild,     // a rectangle of the owner's top-level window
};

struct NativeWindowOptions {
    NativeWindowKind kind = NativeWindowKind::kNormal;
    // The owner of a pop-up (WM_TRANSIENT_FOR), the parent of a child; may be
    // null for a main window or pop-up.
    NativeWindow* owner = nullptr;
    // Client pixels; a position in screen pixels (a child: in its parent's
    // client pixels). Without a position the window manager places it.
    int32_t width = 640;
    int32_t height = 480;
    bool positionGiven = false;
    int32_t x = 0;
    int32_t y = 0;
    bool resizable = true;
    bool fixedSize = false;  // size hints min = max
    bool frameless = false;
    bool above = false;      // _NET_WM_STATE_ABOVE
    bool noFocus = false;    // WM_HINTS input false: never takes the keyboard focus
    bool layered = false;    // pixels of alpha 0 are outside the window (shape)
    std::string title;
};

enum class NativeEventType : uint8_t {
    kButton,          // x, y, button, clicks
    kMotion,          // x, y (captured: the uia side reports a drag)
    kWheel,           // x, y, wheelDelta, wheelVertical
    kRelativeMotion,  // x, y (last position), dx, dy
    kEnter,           // x, y
    kLeave,           // x, y
    kKeyDown,         // scancode, keysym, repeat
    kKeyUp,           // scancode, keysym
    kText,            // text (UTF-8)
    kKeymapChanged,
    kFocusGained,
    kFocusLost,
    kResized,         // x, y = the new client width and height
    kMoved,           // x, y = the new client position on the screen
    kMinimised,
    kMaximised,
    kRestored,
    kShown,
    kHidden,
    kCloseRequested,
    kPaint,           // rect = the area to paint, client pixels
    kCaptureLost,
    kDisplayChanged,
    kDestroyed,       // the native window is gone; the last event it sends
    kComposition,     // text (UTF-8) an input method composes so far, x = its cursor, y = its selected length
};

namespace native_button {
constexpr int32_t kLeft = 1;
constexpr int32_t kRight = 2;
constexpr int32_t kMiddle = 4;
} // namespace native_button

namespace native_click {
constexpr int32_t kDown = 1;
constexpr int32_t kUp = 2;
constexpr int32_t kDoubleClick = 3;
} // namespace native_click

// One event as the window delivers it; the fields its type names are set,
// the others are zero.
struct NativeEvent {
    NativeEventType type = NativeEventType::kMotion;
    int32_t x = 0; // client pixels of the window the event is for
    int32_t y = 0;
    int32_t button = 0;  // native_button
    int32_t clicks = 0;  // native_click
    int32_t wheelDelta = 0;     // notches × 120, positive away from the user / to the right
    bool wheelVertical = false; // false for a horizontal wheel and under Shift
    double dx = 0.0;     // relative motion, scaled for speed 10
    double dy = 0.0;
    int32_t scancode = 0;  // SDL scan code
    uint32_t keysym = 0;   // X keysym (dead keys are dead_*), 0 when unknown
    bool repeat = false;   // the key is auto-repeating
    uint16_t keyModifiers = 0; // SDL key modifier state (KMOD_*) at the event
    char text[32] = {};    // zero-terminated UTF-8
    OV::GP::Rect rect;     // kPaint
};

class NativeWindowListener {
public:
    virtual ~NativeWindowListener() = default;
    virtual void onNativeEvent(NativeWindow& window, const NativeEvent& event) = 0;
};

// Events not tied to one window (keymap and display changes). Installed by
// the windowing layer.
class NativeEventSink {
public:
    virtual ~NativeEventSink() = default;
    virtual void onApplicationEvent(const NativeEvent& event) = 0;
};

// Cursor numbers of the windowing layer: 0 arrow, 1 cross, 2 hand, 3 text
// beam, 4 no entry, 5 move, 6 size NE/SW, 7 size N/S, 8 size NW/SE, 9 size
// W/E, 10 up arrow, 11 wait, 12 none (hidden), 13/14 hand, 15/16 arrow.
constexpr int32_t kCursorCount = 17;
constexpr int32_t kCursorHidden = 12;

// A view of BGRA pixels (0xAARRGGBB words), rows top-down.
struct PixelView {
    const uint32_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0; // in pixels
};

class NativeWindow {
public:
    // Null when the window could not be created (no video, or the owner a
    // child needs is missing); `error` then says why. Created hidden.
    static std::unique_ptr<NativeWindow> create(const NativeWindowOptions& options, std::string& error);
    // Destroys the native window without telling the listener.
    ~NativeWindow();
    // Destroys the native window (its children first): each sends kDestroyed
    // as its last event. The object stays, inert, until it is deleted; the
    // listener may delete it while it handles kDestroyed.
    void destroy();
    bool exists() const;
    NativeWindow(const NativeWindow&) = delete;
    NativeWindow& operator=(const NativeWindow&) = delete;

    void setListener(NativeWindowListener* listener);
    static void setApplicationSink(NativeEventSink* sink);
    // Every window paints itself again at the next update: for what another
    // connection's window (a message box) covered and the server dropped.
    static void invalidateAllWindows();
    // Every window holding the pointer loses it (kCaptureLost), as before a
    // modal loop: the press that opened it ends in no window's control.
    static void releaseAllCaptures();
    // A round trip to the display the windows are on: every event it sent
    // before is then in the event queue. Nothing without a window on X.
    static void syncWithDisplay();

    NativeWindowKind kind() const;
    bool isChild() const;
    NativeWindow* owner() const;
    // The X window (for a child, that of its top-level window); 0 without X.
    uint64_t xWindow() const;
    // SDL's window id (for a child, that of its top-level window).
    uint32_t sdlWindowId() const;

    // State. Showing never takes the focus; raise does.
    void show(bool visible);
    bool isVisible() const;
    void raise();
    void minimise();
    void maximise();
    void restore();
    bool isMinimised() const;
    bool isMaximised() const;
    // Desktop-sized full screen on the window's display; leaving restores the
    // rectangle the window had before.
    void setFullScreen(bool on);
    bool isFullScreen() const;

    void setTitle(const std::string& utf8);
    std::string title() const;
    // The window manager's icon of a top-level window (_NET_WM_ICON); the
    // pixels are copied. Nothing for a child.
    void setIcon(const PixelView& view);

    // Geometry in pixels: screen coordinates (a child: its parent's client
    // coordinates). `client` false: the frame rectangle, frame borders added.
    OV::GP::Rect getRect(bool client) const;
    void setRect(const OV::GP::Rect& rect, bool client);
    void setPosition(OV::GP::Point point, bool client);
    void setSize(int32_t width, int32_t height, bool client);
    // Frame border sizes (left, top, right, bottom); zero for a child or
    // frameless window, and before the window manager reports them.
    OV::GP::Rect frameBorders() const;
    // Size limits of the client area; a component of 0 means no limit.
    void setSizeLimits(int32_t minWidth, int32_t minHeight, int32_t maxWidth, int32_t maxHeight);
    OV::GP::Point clientToScreen(OV::GP::Point point) const;
    OV::GP::Point screenToClient(OV::GP::Point point) const;
    // The usable bounds of the display the window is on.
    OV::GP::Rect workArea() const;

    // Painting: invalidate collects an area; the pump then delivers one kPaint
    // for it. update delivers a pending kPaint at once.
    void invalidate(const OV::GP::Rect& rect);
    void invalidateAll();
    void update();
    // Copies the pixels of `rects` (client pixels; clipped to the window and
    // the view) from `view` to the window and shows them. A child copies into
    // its own back buffer and the top-level window composites its children.
    void present(const PixelView& view, const OV::GP::Rect* rects, int32_t count);
    // Layered windows: the shape follows the alpha channel (alpha 0 outside)
    // and all pixels are presented.
    void presentLayered(const PixelView& view);

    // Input.
    void setFocus();
    bool hasFocus() const;
    // True while any window of the process has the keyboard focus.
    static bool processHasFocus();
    // False when the capture could not be taken (the window's top-level
    // window has no keyboard focus).
    bool captureMouse(bool on);
    bool hasCapture() const;
    // The pointer is hidden and each motion reports kRelativeMotion too;
    // capture is held while it is on.
    void setRelativeMouse(bool on);
    bool isRelativeMouse() const;
    void warpMouse(OV::GP::Point client);
    // A cursor number (kCursorCount); shown while the pointer is over the window.
    void setCursor(int32_t cursor);
    int32_t cursor() const;

    struct State;

private:
    friend class NativeWindowAccess;
    explicit NativeWindow(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

} // namespace platform

#pragma once
// The inside of a native window, shared by the files that create, route,
// present and query it. SDL types only; Xlib stays in NativeWindowX11.

#include "platform/NativeWindow.h"

#include <SDL2/SDL.h>

#include <vector>

namespace platform {

struct NativeWindow::State {
    enum class Shape : uint8_t { kNormal, kMinimised, kMaximised };

    NativeWindow* self = nullptr;
    uint64_t serial = 0; // never reused: a window deleted inside a handler is not mistaken for a new one
    NativeWindowOptions options;
    NativeWindowListener* listener = nullptr;
    bool exists = true;

    SDL_Window* sdl = nullptr;       // top-level windows only
    NativeWindow* parent = nullptr;  // a child's parent
    std::vector<NativeWindow*> children; // bottom to top

    // A child's rectangle in its parent's client pixels and its back buffer.
    OV::GP::Rect childRect;
    std::vector<uint32_t> backBuffer;
    bool childVisible = false;

    OV::GP::Rect dirty;
    bool paintQueued = false;

    // Top-level windows: where the pointer and the keys go.
    NativeWindow* hovered = nullptr;
    NativeWindow* focused = nullptr; // the window (itself or a descendant) that takes the keys
    NativeWindow* captured = nullptr;
    uint64_t pressedSerial = 0; // the window a held button was pressed in (0: none)
    bool hasFocus = false;
    bool relative = false;
    OV::GP::Point lastPointer;       // top-level client pixels
    int32_t cursor = 0;

    Shape shape = Shape::kNormal;
    bool visible = false;
    bool fullScreen = false;
    OV::GP::Rect restoreRect;        // client rectangle before maximise or full screen
    std::string title;

    NativeWindow* topLevel();
    // Top-level client pixels of this window's client origin.
    OV::GP::Point originInTopLevel() const;
};

// The files of the native window reach its state through this.
class NativeWindowAccess {
public:
    static NativeWindow::State& of(const NativeWindow& window) { return *window.state_; }
};

inline NativeWindow* NativeWindow::State::topLevel()
{
    NativeWindow* window = self;
    while (NativeWindowAccess::of(*window).parent != nullptr)
        window = NativeWindowAccess::of(*window).parent;
    return window;
}

inline OV::GP::Point NativeWindow::State::originInTopLevel() const
{
    OV::GP::Point origin;
    for (const State* state = this; state->parent != nullptr; state = &NativeWindowAccess::of(*state->parent)) {
        origin.x += state->childRect.left;
        origin.y += state->childRect.top;
    }
    return origin;
}

namespace native_window_detail {

// Null when the window was deleted (also when a new one took its address).
NativeWindow* liveWindow(uint64_t serial);
// Sends the event to the window's listener; false when the window is gone
// afterwards (deleted or destroyed by the handler).
bool deliver(NativeWindow& window, const NativeEvent& event);
NativeEventSink* applicationSink();
// The registered event type that carries queued paints (0 without video).
uint32_t paintEventType();
NativeWindow* windowOfSdl(SDL_Window* window);
// A top-level window that still exists, or null.
NativeWindow* anyTopLevel();
OV::GP::Rect united(const OV::GP::Rect& a, const OV::GP::Rect& b);
OV::GP::Rect offsetRect(const OV::GP::Rect& rect, OV::GP::Point by);
NativeEvent eventOf(NativeEventType type, int32_t x = 0, int32_t y = 0);
// The top-level window's capture ends (kCaptureLost to its holder).
void releaseCapture(NativeWindow& top);

} // namespace native_window_detail

} // namespace platform

// Geometry and window states. Without a window manager (a bare X server)
// nobody acts on minimise, maximise or full-screen requests: the window then
// takes those states itself, by hiding or by covering the work area or the
// display, and reports them as a window manager would.

#include "platform/NativeWindowState.h"
#include "platform/NativeWindowX11.h"

#include <algorithm>

namespace platform {

using namespace native_window_detail;

namespace native_geometry {

// Asks the X server first and falls back on the position and size SDL holds. Right and bottom are
// exclusive: x 100 with width 640 gives right 740.
OV::GP::Rect sdlClientRect(SDL_Window* window)
{
    OV::GP::Rect rect;
    if (native_x11::clientRect(window, rect))
        return rect;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    SDL_GetWindowPosition(window, &x, &y);
    SDL_GetWindowSize(window, &width, &height);
    return {x, y, x + width, y + height};
}

// Takes the client rectangle, without frame borders. An empty one still gets 1 by 1.
void placeTopLevel(SDL_Window* window, const OV::GP::Rect& client)
{
    SDL_SetWindowPosition(window, client.left, client.top);
    SDL_SetWindowSize(window, std::max(client.width(), 1), std::max(client.height(), 1));
}

// With `usable`, the area left free by panels and docks. A window SDL finds no display for counts
// as on display 0; the result is empty when SDL cannot tell the bounds.
OV::GP::Rect displayBounds(SDL_Window* window, bool usable)
{
    const int display = std::max(SDL_GetWindowDisplayIndex(window), 0);
    SDL_Rect bounds{};
    if ((usable ? SDL_GetDisplayUsableBounds(display, &bounds) : SDL_GetDisplayBounds(display, &bounds)) != 0)
        return {};
    return {bounds.x, bounds.y, bounds.x + bounds.w, bounds.y + bounds.h};
}

// Sends the state event when the state changes.
void enterShape(NativeWindow& window, NativeWindow::State::Shape shape)
{
    auto& state = NativeWindowAccess::of(window);
    if (state.shape == shape)
        return;
    // Stored before the event goes out, so a handler that asks isMinimised or isMaximised gets the
    // new answer.
    state.shape = shape;
    const NativeEventType type = shape == NativeWindow::State::Shape::kMinimised   ? NativeEventType::kMinimised
                                 : shape == NativeWindow::State::Shape::kMaximised ? NativeEventType::kMaximised
                                                                                   : NativeEventType::kRestored;
    deliver(window, eventOf(type));
}

} // namespace native_geometry

using namespace native_geometry;

// For a top-level window, `visible` records what the caller wants. Minimising leaves it alone, so
// that maximise and restore know whether to bring the window back on screen.
void NativeWindow::show(bool visible)
{
    State& state = *state_;
    if (!state.exists)
        return;
    if (state.sdl == nullptr) {
        if (state.childVisible == visible)
            return;
        state.childVisible = visible;
        state.visible = visible;
        if (visible)
            invalidateAll();
        else
            state.parent->invalidate(state.childRect);
        // A hidden child leaves its area to the parent, which has to paint it again.
        return;
    }
    state.visible = visible;
    if (visible) {
        SDL_ShowWindow(state.sdl);
        invalidateAll();
    } else {
        SDL_HideWindow(state.sdl);
    }
}

bool NativeWindow::isVisible() const
{
    const State& state = *state_;
    if (!state.exists)
        return false;
    // A child answers for itself alone and stays true while its top-level window is hidden.
    if (state.sdl == nullptr)
        return state.childVisible;
    return state.visible && state.shape != State::Shape::kMinimised;
}

void NativeWindow::raise()
{
    State& state = *state_;
    if (!state.exists)
        return;
    if (state.sdl != nullptr) {
        SDL_RaiseWindow(state.sdl);
        return;
    }
    // Children have no window the server could raise: their order in the parent's list stands for
    // it, and the raised one goes to the end, where create also puts new ones.
    auto& siblings = NativeWindowAccess::of(*state.parent).children;
    std::erase(siblings, this);
    siblings.push_back(this);
    if (state.childVisible)
        invalidateAll();
}

void NativeWindow::minimise()
{
    State& state = *state_;
    // No SDL window means a child or a destroyed window, and neither has these states.
    if (state.sdl == nullptr || state.shape == State::Shape::kMinimised)
        return;
    // Saved only from the normal shape. A 640 by 480 window that is maximised and then minimised
    // keeps 640 by 480 to return to, not the work area.
    if (state.shape == State::Shape::kNormal)
        state.restoreRect = sdlClientRect(state.sdl);
    // With a window manager this is only a request: the shape is left as it is here and no event
    // is sent from this call.
    if (native_x11::hasWindowManager(state.sdl)) {
        SDL_MinimizeWindow(state.sdl);
        return;
    }
    SDL_HideWindow(state.sdl);
    enterShape(*this, State::Shape::kMinimised);
}

void NativeWindow::maximise()
{
    State& state = *state_;
    if (state.sdl == nullptr || state.shape == State::Shape::kMaximised)
        return;
    if (state.shape == State::Shape::kNormal)
        state.restoreRect = sdlClientRect(state.sdl);
    if (native_x11::hasWindowManager(state.sdl)) {
        SDL_MaximizeWindow(state.sdl);
        return;
    }
    // Without a window manager, minimise hid the window, so it must be shown again; one the caller
    // never showed stays hidden.
    if (state.visible)
        SDL_ShowWindow(state.sdl);
    placeTopLevel(state.sdl, displayBounds(state.sdl, true));
    enterShape(*this, State::Shape::kMaximised);
}

void NativeWindow::restore()
{
    State& state = *state_;
    if (state.sdl == nullptr || state.shape == State::Shape::kNormal)
        return;
    if (native_x11::hasWindowManager(state.sdl)) {
        SDL_RestoreWindow(state.sdl);
        // A rectangle set while minimised or maximised is the one it comes back to.
        placeTopLevel(state.sdl, state.restoreRect);
        return;
    }
    if (state.visible)
        SDL_ShowWindow(state.sdl);
    // Leads straight to the normal rectangle, also from a window that was maximised before it was
    // minimised.
    placeTopLevel(state.sdl, state.restoreRect);
    enterShape(*this, State::Shape::kNormal);
    invalidateAll();
}

bool NativeWindow::isMinimised() const { return state_->shape == State::Shape::kMinimised; }
bool NativeWindow::isMaximised() const { return state_->shape == State::Shape::kMaximised; }

// Full screen is a flag beside the shape, so switching it sends no minimised, maximised or
// restored event.
void NativeWindow::setFullScreen(bool on)
{
    State& state = *state_;
    if (state.sdl == nullptr || state.fullScreen == on)
        return;
    const bool managed = native_x11::hasWindowManager(state.sdl);
    if (on) {
        // A maximised or minimised window already holds the rectangle it returns to; reading the
        // current one would overwrite it.
        if (state.shape == State::Shape::kNormal)
            state.restoreRect = sdlClientRect(state.sdl);
        if (managed)
            SDL_SetWindowFullscreen(state.sdl, SDL_WINDOW_FULLSCREEN_DESKTOP);
        else
            placeTopLevel(state.sdl, displayBounds(state.sdl, false));
        state.fullScreen = true;
        return;
    }
    if (managed)
        SDL_SetWindowFullscreen(state.sdl, 0);
    state.fullScreen = false;
    placeTopLevel(state.sdl, state.restoreRect);
    invalidateAll();
}

bool NativeWindow::isFullScreen() const { return state_->fullScreen; }

// The result is four border widths in a rectangle's fields, not an area. SDL reports them as top,
// left, bottom, right, so they are put in a different order here. When SDL cannot tell, all are
// zero and the frame equals the client area.
OV::GP::Rect NativeWindow::frameBorders() const
{
    const State& state = *state_;
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
    if (state.sdl == nullptr || SDL_GetWindowBordersSize(state.sdl, &top, &left, &bottom, &right) != 0)
        return {};
    return {left, top, right, bottom};
}

OV::GP::Rect NativeWindow::getRect(bool client) const
{
    const State& state = *state_;
    if (!state.exists)
        return {};
    if (state.sdl == nullptr)
        return state.childRect;
    // A minimised or full-screen window answers with the rectangle it returns to.
    OV::GP::Rect rect = state.shape == State::Shape::kMinimised || state.fullScreen ? state.restoreRect
                                                                                      : sdlClientRect(state.sdl);
    // A client area {100, 100, 740, 580} with borders of 4 left, 24 top, 4 right and 4 bottom
    // gives the frame {96, 76, 744, 584}.
    if (!client) {
        const OV::GP::Rect borders = frameBorders();
        rect = {rect.left - borders.left, rect.top - borders.top, rect.right + borders.right,
                rect.bottom + borders.bottom};
    }
    return rect;
}

void NativeWindow::setRect(const OV::GP::Rect& rect, bool client)
{
    State& state = *state_;
    if (!state.exists)
        return;
    if (state.sdl == nullptr) {
        const OV::GP::Rect old = state.childRect;
        if (old == rect)
            return;
        state.childRect = {rect.left, rect.top, rect.left + std::max(rect.width(), 0),
                           rect.top + std::max(rect.height(), 0)};
        // Only a new size replaces the back buffer, which clears its pixels; a plain move keeps
        // them.
        const bool resized = old.width() != state.childRect.width() || old.height() != state.childRect.height();
        if (resized)
            state.backBuffer.assign(size_t(state.childRect.width()) * size_t(state.childRect.height()), 0);
        // Both places need painting: the parent where the child was, and the child where it now
        // is.
        if (state.childVisible) {
            state.parent->invalidate(old);
            invalidateAll();
        }
        // The handler of kResized may destroy or delete this window, and then kMoved must not
        // follow.
        if (resized && !deliver(*this, eventOf(NativeEventType::kResized, rect.width(), rect.height())))
            return;
        if (old.left != rect.left || old.top != rect.top)
            deliver(*this, eventOf(NativeEventType::kMoved, rect.left, rect.top));
        return;
    }
    OV::GP::Rect target = rect;
    if (!client) {
        const OV::GP::Rect borders = frameBorders();
        // The reverse of getRect: the frame {96, 76, 744, 584} with those borders gives the client
        // area {100, 100, 740, 580} again.
        target = {rect.left + borders.left, rect.top + borders.top, rect.right - borders.right,
                  rect.bottom - borders.bottom};
    }
    // A window that is minimised, maximised or full screen does not move now. The rectangle is
    // kept, and restore or leaving full screen applies it.
    if (state.shape != State::Shape::kNormal || state.fullScreen) {
        state.restoreRect = target;
        return;
    }
    placeTopLevel(state.sdl, target);
}

void NativeWindow::setPosition(OV::GP::Point point, bool client)
{
    const OV::GP::Rect now = getRect(client);
    State& state = *state_;
    // These cases need setRect's handling: a child changes its own rectangle, and a window in a
    // special state only stores the new one.
    if (!state.exists || state.sdl == nullptr || state.shape != State::Shape::kNormal || state.fullScreen) {
        setRect({point.x, point.y, point.x + now.width(), point.y + now.height()}, client);
        return;
    }
    // A move only: a size sent along would be the one read now, which a
    // resize the window manager is carrying out makes stale.
    const OV::GP::Rect borders = client ? OV::GP::Rect{} : frameBorders();
    // SDL is given the client position: a frame wanted at (96, 76) with borders of 4 left and 24
    // top puts the client area at (100, 100).
    SDL_SetWindowPosition(state.sdl, point.x + borders.left, point.y + borders.top);
}

// The top left corner stays. Without `client` the size includes the borders: 648 by 508 with 4
// left, 24 top, 4 right and 4 bottom leaves a client area of 640 by 480.
void NativeWindow::setSize(int32_t width, int32_t height, bool client)
{
    const OV::GP::Rect now = getRect(client);
    setRect({now.left, now.top, now.left + width, now.top + height}, client);
}

void NativeWindow::setSizeLimits(int32_t minWidth, int32_t minHeight, int32_t maxWidth, int32_t maxHeight)
{
    SDL_Window* window = state_->sdl;
    if (window == nullptr)
        return;
    // The X size hints are tried first for a resizable window; the SDL calls below serve when that
    // does not apply or fails. Negative limits count as 0, no limit.
    if ((SDL_GetWindowFlags(window) & SDL_WINDOW_RESIZABLE) != 0 &&
        native_x11::setSizeHints(window, std::max(minWidth, 0), std::max(minHeight, 0), std::max(maxWidth, 0),
                                 std::max(maxHeight, 0)))
        return;
    // SDL refuses a minimum above the maximum it holds and a maximum below its
    // minimum: the maximum widens first, so that any new pair is taken.
    const bool maximum = maxWidth > 0 && maxHeight > 0;
    if (maximum) {
        int oldWidth = 0;
        int oldHeight = 0;
        SDL_GetWindowMaximumSize(window, &oldWidth, &oldHeight);
        // With 800 by 600 held, a new minimum of 1000 by 700 and maximum of 1200 by 900, the
        // maximum first grows to 1200 by 900, so the minimum fits under it. A held maximum of 0
        // means none, and nothing stands in the way.
        if (oldWidth > 0 && oldHeight > 0)
            SDL_SetWindowMaximumSize(window, std::max(maxWidth, oldWidth), std::max(maxHeight, oldHeight));
    }
    SDL_SetWindowMinimumSize(window, std::max(minWidth, 0), std::max(minHeight, 0));
    if (maximum)
        SDL_SetWindowMaximumSize(window, maxWidth, maxHeight);
}

// Adds the top-level window's place on the screen and the child's place within it: with the
// top-level client area at (100, 50) and a child at (10, 20), the child's point (5, 5) is (115,
// 75). A destroyed window returns the point unchanged.
OV::GP::Point NativeWindow::clientToScreen(OV::GP::Point point) const
{
    if (!state_->exists)
        return point;
    const OV::GP::Rect top = sdlClientRect(NativeWindowAccess::of(*state_->topLevel()).sdl);
    const OV::GP::Point origin = state_->originInTopLevel();
    return {point.x + top.left + origin.x, point.y + top.top + origin.y};
}

OV::GP::Point NativeWindow::screenToClient(OV::GP::Point point) const
{
    // The two systems differ only by a shift, so the screen position of the client origin is
    // enough: (115, 75) less (110, 70) gives (5, 5) back.
    const OV::GP::Point zero = clientToScreen({0, 0});
    return {point.x - zero.x, point.y - zero.y};
}

// A child uses the display of its top-level window; a destroyed window gets an empty rectangle.
OV::GP::Rect NativeWindow::workArea() const
{
    if (!state_->exists)
        return {};
    return displayBounds(NativeWindowAccess::of(*state_->topLevel()).sdl, true);
}

} // namespace platform

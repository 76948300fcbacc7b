// Input and window events from SDL to the native windows. SDL knows only the
// top-level windows: the pointer goes to the child under it (or to the
// window holding the capture), keys to the window with the focus.

#include "platform/NativeCursors.h"
#include "platform/NativeWindowRouting.h"
#include "platform/NativeWindowState.h"
#include "platform/NativeWindowX11.h"
#include "platform/Xdnd.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace platform {

using namespace native_window_detail;

namespace native_input {

using State = NativeWindow::State;

// Raw counts scaled as at pointer speed 10 of 20: × 0.019 × 10^1.747.
const double kRelativeMotionScale = 0.019 * std::pow(10.0, 1.747);
constexpr int32_t kWheelNotch = 120;

// The modifiers of the last key event routed: SDL's own state runs ahead
// of the events still queued.
uint16_t routedModifiers = 0;

State& stateOf(NativeWindow& window) { return NativeWindowAccess::of(window); }

NativeWindow* topLevelOf(uint32_t windowId)
{
    NativeWindow* window = windowOfSdl(SDL_GetWindowFromID(windowId));
    return window != nullptr && window->exists() ? window : nullptr;
}

// The deepest visible child of `window` under `point` (client pixels of
// `window`), topmost first; `point` becomes the found window's.
NativeWindow* windowAt(NativeWindow& window, OV::GP::Point& point)
{
    const auto& children = stateOf(window).children;
    for (auto child = children.rbegin(); child != children.rend(); ++child) {
        const State& state = stateOf(**child);
        const OV::GP::Rect& rect = state.childRect;
        if (state.childVisible && point.x >= rect.left && point.x < rect.right && point.y >= rect.top &&
            point.y < rect.bottom) {
            point = {point.x - rect.left, point.y - rect.top};
            return windowAt(**child, point);
        }
    }
    return &window;
}

// The window a pointer event at `point` (top-level client pixels) is for;
// `point` becomes that window's client pixels.
NativeWindow* pointerTarget(NativeWindow& top, OV::GP::Point& point)
{
    State& state = stateOf(top);
    state.lastPointer = point;
    if (NativeWindow* captured = state.captured) {
        const OV::GP::Point origin = stateOf(*captured).originInTopLevel();
        point = {point.x - origin.x, point.y - origin.y};
        return captured;
    }
    return windowAt(top, point);
}

// Enter and leave as the pointer moves between a top-level window and its
// children; false when the target went away meanwhile.
bool trackHover(NativeWindow& top, NativeWindow& target, OV::GP::Point point)
{
    State& state = stateOf(top);
    if (state.hovered == &target)
        return true;
    const uint64_t targetSerial = stateOf(target).serial;
    if (NativeWindow* old = state.hovered) {
        state.hovered = nullptr;
        const OV::GP::Point origin = stateOf(*old).originInTopLevel();
        deliver(*old, eventOf(NativeEventType::kLeave, state.lastPointer.x - origin.x, state.lastPointer.y - origin.y));
        if (liveWindow(targetSerial) == nullptr || !target.exists())
            return false;
    }
    state.hovered = &target;
    native_cursors::show(stateOf(target).cursor);
    return deliver(target, eventOf(NativeEventType::kEnter, point.x, point.y));
}

// After a capture ends: a pointer that left its window meanwhile has left it.
void leaveIfOutside(NativeWindow& top)
{
    State& state = stateOf(top);
    NativeWindow* old = state.hovered;
    if (old == nullptr)
        return;
    OV::GP::Point point = state.lastPointer;
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(state.sdl, &width, &height);
    const bool inside = point.x >= 0 && point.y >= 0 && point.x < width && point.y < height;
    if (inside && windowAt(top, point) == old)
        return;
    state.hovered = nullptr;
    const OV::GP::Point origin = stateOf(*old).originInTopLevel();
    deliver(*old, eventOf(NativeEventType::kLeave, state.lastPointer.x - origin.x, state.lastPointer.y - origin.y));
}

void loseCapture(NativeWindow& top)
{
    State& state = stateOf(top);
    NativeWindow* captured = state.captured;
    if (captured == nullptr)
        return;
    state.captured = nullptr;
    if (state.relative) {
        state.relative = false;
        SDL_SetRelativeMouseMode(SDL_FALSE);
    }
    SDL_CaptureMouse(SDL_FALSE);
    const uint64_t serial = state.serial;
    deliver(*captured, eventOf(NativeEventType::kCaptureLost));
    if (liveWindow(serial) != nullptr && top.exists())
        leaveIfOutside(top);
}

void routeWindowEvent(NativeWindow& top, const SDL_WindowEvent& event)
{
    State& state = stateOf(top);
    switch (event.event) {
    case SDL_WINDOWEVENT_SHOWN:
        // Mapped again, the server holds nothing of what it showed; a paint
        // asked for while it counted as hidden was dropped.
        if (deliver(top, eventOf(NativeEventType::kShown)))
            top.invalidateAll();
        break;
    case SDL_WINDOWEVENT_HIDDEN:
        if (state.shape != State::Shape::kMinimised)
            deliver(top, eventOf(NativeEventType::kHidden));
        break;
    case SDL_WINDOWEVENT_EXPOSED:
        top.invalidateAll();
        break;
    case SDL_WINDOWEVENT_MOVED:
        deliver(top, eventOf(NativeEventType::kMoved, event.data1, event.data2));
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        if (deliver(top, eventOf(NativeEventType::kResized, event.data1, event.data2)))
            top.invalidateAll();
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_RESTORED: {
        const auto shape = event.event == SDL_WINDOWEVENT_MINIMIZED   ? State::Shape::kMinimised
                           : event.event == SDL_WINDOWEVENT_MAXIMIZED ? State::Shape::kMaximised
                                                                      : State::Shape::kNormal;
        if (state.shape == shape)
            break;
        state.shape = shape;
        const bool alive = deliver(top, eventOf(shape == State::Shape::kMinimised   ? NativeEventType::kMinimised
                                                : shape == State::Shape::kMaximised ? NativeEventType::kMaximised
                                                                                    : NativeEventType::kRestored));
        // Out of the minimised state it is drawn whole: the paints asked for
        // while minimised were dropped.
        if (alive && shape != State::Shape::kMinimised)
            top.invalidateAll();
        break;
    }
    case SDL_WINDOWEVENT_LEAVE:
        if (NativeWindow* old = state.hovered) {
            state.hovered = nullptr;
            const OV::GP::Point origin = stateOf(*old).originInTopLevel();
            deliver(*old, eventOf(NativeEventType::kLeave, state.lastPointer.x - origin.x,
                                  state.lastPointer.y - origin.y));
        }
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        if (!state.hasFocus) {
            state.hasFocus = true;
            deliver(*state.focused, eventOf(NativeEventType::kFocusGained));
        }
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        if (state.hasFocus) {
            const uint64_t serial = state.serial;
            // The capture goes with the focus, as on a system that revokes it.
            loseCapture(top);
            if (liveWindow(serial) == nullptr || !top.exists())
                break;
            state.hasFocus = false;
            deliver(*state.focused, eventOf(NativeEventType::kFocusLost));
        }
        break;
    case SDL_WINDOWEVENT_CLOSE:
        deliver(top, eventOf(NativeEventType::kCloseRequested));
        break;
    default:
        break;
    }
}

void routeMotion(NativeWindow& top, const SDL_MouseMotionEvent& motion)
{
    OV::GP::Point point{motion.x, motion.y};
    NativeWindow* target = pointerTarget(top, point);
    const uint64_t serial = stateOf(*target).serial;
    if (stateOf(top).captured == nullptr && !trackHover(top, *target, point))
        return;
    NativeEvent event = eventOf(NativeEventType::kMotion, point.x, point.y);
    event.keyModifiers = routedModifiers;
    if (!deliver(*target, event))
        return;
    if (!stateOf(top).relative || liveWindow(serial) == nullptr)
        return;
    // In relative mode the position stays where the drag began.
    event.type = NativeEventType::kRelativeMotion;
    event.dx = motion.xrel * kRelativeMotionScale;
    event.dy = motion.yrel * kRelativeMotionScale;
    deliver(*target, event);
}

void routeButton(NativeWindow& top, const SDL_MouseButtonEvent& button)
{
    const int32_t which = button.button == SDL_BUTTON_LEFT     ? native_button::kLeft
                          : button.button == SDL_BUTTON_RIGHT  ? native_button::kRight
                          : button.button == SDL_BUTTON_MIDDLE ? native_button::kMiddle
                                                               : 0;
    if (which == 0)
        return;
    OV::GP::Point point{button.x, button.y};
    NativeWindow* target = pointerTarget(top, point);
    NativeEvent event = eventOf(NativeEventType::kButton, point.x, point.y);
    event.button = which;
    // Every second press of a run of clicks is the double click.
    event.clicks = button.state == SDL_RELEASED ? native_click::kUp
                   : button.clicks % 2 == 0     ? native_click::kDoubleClick
                                                : native_click::kDown;
    event.keyModifiers = routedModifiers;
    stateOf(top).pressedSerial = button.state == SDL_RELEASED ? 0 : stateOf(*target).serial;
    deliver(*target, event);
}

void routeWheel(NativeWindow& top, const SDL_MouseWheelEvent& wheel)
{
    OV::GP::Point point{wheel.mouseX, wheel.mouseY};
    NativeWindow* target = pointerTarget(top, point);
    const uint64_t serial = stateOf(*target).serial;
    const int32_t direction = wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
    const uint16_t modifiers = routedModifiers;
    for (const bool vertical : {true, false}) {
        const int32_t notches = vertical ? wheel.y : wheel.x;
        if (notches == 0)
            continue;
        if (liveWindow(serial) == nullptr || !target->exists())
            return;
        NativeEvent event = eventOf(NativeEventType::kWheel, point.x, point.y);
        event.wheelDelta = notches * direction * kWheelNotch;
        event.wheelVertical = vertical && (modifiers & KMOD_SHIFT) == 0;
        event.keyModifiers = modifiers;
        deliver(*target, event);
    }
}

NativeWindow* keyTarget(uint32_t windowId)
{
    NativeWindow* top = topLevelOf(windowId);
    if (top == nullptr) {
        // Keys before any window has the focus go to the one top-level window there is.
        top = windowOfSdl(SDL_GetKeyboardFocus());
        if (top == nullptr || !top->exists())
            return nullptr;
    }
    return stateOf(*top).focused;
}

void routeKey(const SDL_KeyboardEvent& key)
{
    routedModifiers = key.keysym.mod;
    NativeWindow* target = keyTarget(key.windowID);
    if (target == nullptr)
        return;
    NativeEvent event = eventOf(key.state == SDL_PRESSED ? NativeEventType::kKeyDown : NativeEventType::kKeyUp);
    event.scancode = int32_t(key.keysym.scancode);
    event.keysym = native_x11::keysymOf(stateOf(*stateOf(*target).topLevel()).sdl, event.scancode, key.keysym.mod);
    event.repeat = key.repeat != 0;
    event.keyModifiers = key.keysym.mod;
    deliver(*target, event);
}

void routeText(const SDL_TextInputEvent& text)
{
    NativeWindow* target = keyTarget(text.windowID);
    if (target == nullptr)
        return;
    NativeEvent event = eventOf(NativeEventType::kText);
    static_assert(sizeof event.text >= sizeof text.text);
    std::memcpy(event.text, text.text, sizeof text.text);
    event.text[sizeof event.text - 1] = 0;
    event.keyModifiers = routedModifiers;
    deliver(*target, event);
}

void routeComposition(const SDL_TextEditingEvent& editing)
{
    NativeWindow* target = keyTarget(editing.windowID);
    if (target == nullptr)
        return;
    NativeEvent event = eventOf(NativeEventType::kComposition);
    static_assert(sizeof event.text >= sizeof editing.text);
    std::memcpy(event.text, editing.text, sizeof editing.text);
    event.text[sizeof event.text - 1] = 0;
    event.x = editing.start;
    event.y = editing.length;
    deliver(*target, event);
}

void routePaint(const SDL_UserEvent& user)
{
    NativeWindow* window = liveWindow(uint64_t(reinterpret_cast<uintptr_t>(user.data1)));
    if (window == nullptr)
        return;
    stateOf(*window).paintQueued = false;
    if (window->isVisible())
        window->update();
    else
        stateOf(*window).dirty = {}; // shown again, it is invalidated whole
}

void toApplication(NativeEventType type)
{
    if (NativeEventSink* sink = applicationSink())
        sink->onApplicationEvent(eventOf(type));
}

} // namespace native_input

using namespace native_input;

void native_window_detail::releaseCapture(NativeWindow& top)
{
    State& state = stateOf(top);
    const uint64_t pressed = std::exchange(state.pressedSerial, 0);
    if (state.captured != nullptr) {
        loseCapture(top);
        return;
    }
    // A press without the native capture (the window had no keyboard focus)
    // is held by the window's controls all the same.
    if (NativeWindow* window = liveWindow(pressed); window != nullptr && window->exists())
        deliver(*window, eventOf(NativeEventType::kCaptureLost));
}

namespace native_window_routing {

void route(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_WINDOWEVENT:
        if (NativeWindow* top = topLevelOf(event.window.windowID))
            routeWindowEvent(*top, event.window);
        return;
    case SDL_MOUSEMOTION:
        if (NativeWindow* top = topLevelOf(event.motion.windowID))
            routeMotion(*top, event.motion);
        return;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (NativeWindow* top = topLevelOf(event.button.windowID))
            routeButton(*top, event.button);
        return;
    case SDL_MOUSEWHEEL:
        if (NativeWindow* top = topLevelOf(event.wheel.windowID))
            routeWheel(*top, event.wheel);
        return;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        routeKey(event.key);
        return;
    case SDL_TEXTINPUT:
        routeText(event.text);
        return;
    case SDL_TEXTEDITING:
        routeComposition(event.edit);
        return;
    case SDL_KEYMAPCHANGED:
        toApplication(NativeEventType::kKeymapChanged);
        return;
    case SDL_DISPLAYEVENT:
        toApplication(NativeEventType::kDisplayChanged);
        return;
    default:
        if (event.type == paintEventType() && event.type != 0)
            routePaint(event.user);
        else if (event.type == xdnd::xdnd_routing::queueEventType() && event.type != 0)
            xdnd::xdnd_routing::deliverQueued();
        return;
    }
}

void videoStarted()
{
    routedModifiers = 0;
}

void videoStopping()
{
    // SDL destroys its windows with video: ours go first, with their events.
    while (NativeWindow* top = anyTopLevel())
        top->destroy();
    native_cursors::forgetAll();
}

} // namespace native_window_routing

void NativeWindow::setFocus()
{
    State& state = *state_;
    if (!state.exists || state.options.noFocus)
        return;
    NativeWindow& top = *state.topLevel();
    State& topState = stateOf(top);
    if (topState.focused != this) {
        NativeWindow* old = topState.focused;
        topState.focused = this;
        if (topState.hasFocus) {
            const uint64_t serial = state.serial;
            deliver(*old, eventOf(NativeEventType::kFocusLost));
            if (liveWindow(serial) == nullptr || !exists())
                return;
            deliver(*this, eventOf(NativeEventType::kFocusGained));
            return;
        }
    }
    if (!topState.hasFocus && top.isVisible())
        SDL_SetWindowInputFocus(topState.sdl);
}

bool NativeWindow::processHasFocus()
{
    return SDL_WasInit(SDL_INIT_VIDEO) != 0 && SDL_GetKeyboardFocus() != nullptr;
}

bool NativeWindow::hasFocus() const
{
    if (!state_->exists)
        return false;
    const State& top = stateOf(*state_->topLevel());
    return top.hasFocus && top.focused == this;
}

bool NativeWindow::captureMouse(bool on)
{
    State& state = *state_;
    if (!state.exists)
        return false;
    State& top = stateOf(*state.topLevel());
    if (!on) {
        if (top.captured == this && !top.relative) {
            top.captured = nullptr;
            SDL_CaptureMouse(SDL_FALSE);
            leaveIfOutside(*top.self);
        }
        return true;
    }
    if (top.captured == nullptr && SDL_CaptureMouse(SDL_TRUE) != 0)
        return false;
    top.captured = this;
    return true;
}

bool NativeWindow::hasCapture() const
{
    return state_->exists && stateOf(*state_->topLevel()).captured == this;
}

void NativeWindow::setRelativeMouse(bool on)
{
    State& state = *state_;
    if (!state.exists)
        return;
    State& top = stateOf(*state.topLevel());
    if (on == top.relative)
        return;
    if (on) {
        if (!captureMouse(true) || SDL_SetRelativeMouseMode(SDL_TRUE) != 0)
            return;
        top.relative = true;
        return;
    }
    top.relative = false;
    SDL_SetRelativeMouseMode(SDL_FALSE);
    captureMouse(false);
}

bool NativeWindow::isRelativeMouse() const
{
    return state_->exists && stateOf(*state_->topLevel()).relative && hasCapture();
}

void NativeWindow::warpMouse(OV::GP::Point client)
{
    if (!state_->exists)
        return;
    const OV::GP::Point origin = state_->originInTopLevel();
    SDL_WarpMouseInWindow(stateOf(*state_->topLevel()).sdl, client.x + origin.x, client.y + origin.y);
}

void NativeWindow::setCursor(int32_t cursor)
{
    state_->cursor = cursor;
    if (state_->exists && stateOf(*state_->topLevel()).hovered == this)
        native_cursors::show(cursor);
}

int32_t NativeWindow::cursor() const { return state_->cursor; }

} // namespace platform

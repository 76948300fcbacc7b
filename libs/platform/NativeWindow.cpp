/*
 * Creates, registers and destroys native windows, and delivers their events to their listeners. A
 * top-level window owns an SDL window, while a child has only a rectangle and a back buffer and
 * reaches SDL through its top-level window. Each window gets a serial in a registry, and code that
 * runs a handler looks the serial up afterwards, since the handler may have deleted the window. A
 * destroyed window stays registered until its object is deleted, so loops over the registry test
 * exists() first.
 */
#include "platform/NativeWindow.h"

#include "platform/NativeCursors.h"
#include "platform/NativeWindowState.h"
#include "platform/NativeWindowX11.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace platform {

namespace native_window_detail {

namespace registry {
// The pointers do not own: create adds an entry and the destructor removes it.
std::unordered_map<uint64_t, NativeWindow*>& windows()
{
    static std::unordered_map<uint64_t, NativeWindow*> all;
    return all;
}
// Counted up before use, so the first window gets 1 and 0 is free to mean no window. Serials are
// not reused, unlike addresses: a new window at a deleted one's address is not mistaken for it.
uint64_t lastSerial = 0;
NativeEventSink* sink = nullptr;
} // namespace registry

constexpr const char* kWindowDataKey = "platform.NativeWindow";

NativeWindow* liveWindow(uint64_t serial)
{
    const auto found = registry::windows().find(serial);
    return found == registry::windows().end() ? nullptr : found->second;
}

// Returns false when the window was deleted or destroyed by the handler; the caller must then
// leave it alone.
bool deliver(NativeWindow& window, const NativeEvent& event)
{
    // Read before the handler runs, because afterwards the window may no longer be there to ask.
    const uint64_t serial = NativeWindowAccess::of(window).serial;
    if (NativeWindowListener* listener = NativeWindowAccess::of(window).listener)
        listener->onNativeEvent(window, event);
    NativeWindow* still = liveWindow(serial);
    return still != nullptr && still->exists();
}

NativeEventSink* applicationSink()
{
    return registry::sink;
}

uint32_t paintEventType()
{
    // Registered once per process. SDL answers with the largest uint32_t when it has no event
    // numbers left, and that becomes 0 here.
    static const uint32_t type = SDL_RegisterEvents(1);
    return type == uint32_t(-1) ? 0 : type;
}

// Null for an SDL window that was not made by create, and for one whose link destroy has already
// cleared.
NativeWindow* windowOfSdl(SDL_Window* window)
{
    return window == nullptr ? nullptr : static_cast<NativeWindow*>(SDL_GetWindowData(window, kWindowDataKey));
}

// With several top-level windows the choice follows the map's order, which is unspecified.
NativeWindow* anyTopLevel()
{
    for (const auto& [serial, window] : registry::windows())
        if (window->exists() && !window->isChild())
            return window;
    return nullptr;
}

// An empty rectangle adds nothing: {0, 0, 0, 0} with {10, 10, 20, 20} gives the second one, where
// a plain minimum and maximum would stretch it to the origin.
OV::GP::Rect united(const OV::GP::Rect& a, const OV::GP::Rect& b)
{
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

OV::GP::Rect offsetRect(const OV::GP::Rect& rect, OV::GP::Point by)
{
    return {rect.left + by.x, rect.top + by.y, rect.right + by.x, rect.bottom + by.y};
}

NativeEvent eventOf(NativeEventType type, int32_t x, int32_t y)
{
    NativeEvent event;
    event.type = type;
    event.x = x;
    event.y = y;
    return event;
}

} // namespace native_window_detail

using namespace native_window_detail;

namespace {

// The server sends the release of a press to the window of the press; once
// that window is gone SDL drops it and, still counting the button down, takes
// the next press for no change. A box whose button acts on the press goes
// before the release comes: SDL is given the release while the window is
// there (a release it already has changes nothing).
void takeInReleasesBeforeItGoes(SDL_Window* window)
{
    if (SDL_GetMouseFocus() != window)
        return;
    const uint32_t held = SDL_GetMouseState(nullptr, nullptr);
    if (held == 0)
        return;
    native_x11::sendButtonReleases(window, held);
    // Pumping makes SDL process the releases now, before destroy takes the window away.
    SDL_PumpEvents();
}

} // namespace

std::unique_ptr<NativeWindow> NativeWindow::create(const NativeWindowOptions& options, std::string& error)
{
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        error = "no video: windows need a display";
        return nullptr;
    }
    auto state = std::make_unique<State>();
    state->options = options;
    state->title = options.title;
    const int32_t width = std::max(options.width, 1);
    const int32_t height = std::max(options.height, 1);
    if (options.kind == NativeWindowKind::kChild) {
        if (options.owner == nullptr || !options.owner->exists()) {
            error = "a child window needs a parent window";
            return nullptr;
        }
        state->parent = options.owner;
        const int32_t x = options.positionGiven ? options.x : 0;
        const int32_t y = options.positionGiven ? options.y : 0;
        state->childRect = {x, y, x + width, y + height};
        // One word per pixel, all zero. The size was raised to at least 1 by 1 above, so the
        // buffer is not empty.
        state->backBuffer.assign(size_t(width) * size_t(height), 0);
    } else {
        uint32_t flags = SDL_WINDOW_HIDDEN;
        if (options.resizable && !options.fixedSize)
            flags |= SDL_WINDOW_RESIZABLE;
        if (options.frameless)
            flags |= SDL_WINDOW_BORDERLESS;
        if (options.above)
            flags |= SDL_WINDOW_ALWAYS_ON_TOP;
        if (options.kind == NativeWindowKind::kUtility)
            flags |= SDL_WINDOW_UTILITY | SDL_WINDOW_SKIP_TASKBAR;
        if (options.kind == NativeWindowKind::kPopupMenu)
            flags |= SDL_WINDOW_POPUP_MENU | SDL_WINDOW_SKIP_TASKBAR;
        const int x = options.positionGiven ? options.x : int(SDL_WINDOWPOS_UNDEFINED);
        const int y = options.positionGiven ? options.y : int(SDL_WINDOWPOS_UNDEFINED);
        state->sdl = SDL_CreateWindow(options.title.c_str(), x, y, width, height, flags);
        if (state->sdl == nullptr) {
            error = std::string("the window could not be created: ") + SDL_GetError();
            return nullptr;
        }
        // The owner may itself be a child, which has no SDL window, so the pop-up is tied to the
        // owner's top-level window.
        NativeWindow* owner = options.owner != nullptr && options.owner->exists()
                                  ? NativeWindowAccess::of(*options.owner).topLevel()
                                  : nullptr;
        native_x11::applyProperties(state->sdl, options, owner != nullptr ? NativeWindowAccess::of(*owner).sdl : nullptr);
    }
    std::unique_ptr<NativeWindow> window(new NativeWindow(std::move(state)));
    State& made = *window->state_;
    made.self = window.get();
    made.serial = ++registry::lastSerial;
    // A window that is its own focus means that no child has the keys; destroy goes back to this
    // when the focused child goes.
    made.focused = window.get();
    registry::windows()[made.serial] = window.get();
    if (made.sdl != nullptr)
        SDL_SetWindowData(made.sdl, kWindowDataKey, window.get());
    else
        NativeWindowAccess::of(*made.parent).children.push_back(window.get());
    return window;
}

NativeWindow::NativeWindow(std::unique_ptr<State> state) : state_(std::move(state)) {}

// Clearing the listener first keeps this window silent. Its children have listeners of their own
// and still send kDestroyed from destroy.
NativeWindow::~NativeWindow()
{
    state_->listener = nullptr;
    destroy();
    registry::windows().erase(state_->serial);
}

void NativeWindow::destroy()
{
    State& state = *state_;
    if (!state.exists)
        return;
    const uint64_t serial = state.serial;
    // A child's handler may delete this window: stop as soon as it is gone.
    while (!state.children.empty()) {
        // The child erases itself from this list in its own destroy, which is what ends the loop.
        state.children.back()->destroy();
        if (liveWindow(serial) == nullptr)
            return;
    }
    if (state.parent != nullptr) {
        State& parent = NativeWindowAccess::of(*state.parent);
        std::erase(parent.children, this);
        // The top-level window holds the hover, capture and focus for its children, so each must
        // let go of this child. It is found through the parent, which is therefore cleared last.
        State& top = NativeWindowAccess::of(*state.topLevel());
        if (top.hovered == this)
            top.hovered = nullptr;
        if (top.captured == this) {
            top.captured = nullptr;
            SDL_CaptureMouse(SDL_FALSE);
        }
        if (top.focused == this)
            top.focused = top.self;
        if (state.childVisible)
            state.parent->invalidate(state.childRect);
        state.parent = nullptr;
    } else {
        if (state.captured != nullptr)
            SDL_CaptureMouse(SDL_FALSE);
        if (state.relative)
            SDL_SetRelativeMouseMode(SDL_FALSE);
        takeInReleasesBeforeItGoes(state.sdl);
        // Unlinked before SDL destroys the window, so that windowOfSdl no longer leads here.
        SDL_SetWindowData(state.sdl, kWindowDataKey, nullptr);
        SDL_DestroyWindow(state.sdl);
        state.sdl = nullptr;
    }
    state.exists = false;
    state.visible = false;
    state.childVisible = false;
    // The flags are already cleared, so the listener sees a window that no longer exists. This
    // must stay the last step, since the listener may delete the object here.
    deliver(*this, eventOf(NativeEventType::kDestroyed));
}

bool NativeWindow::exists() const { return state_->exists; }

void NativeWindow::setListener(NativeWindowListener* listener) { state_->listener = listener; }
void NativeWindow::setApplicationSink(NativeEventSink* sink) { registry::sink = sink; }

// Destroyed windows that are still registered are passed over.
void NativeWindow::invalidateAllWindows()
{
    for (const auto& [serial, window] : registry::windows())
        if (window->exists())
            window->invalidateAll();
}

// Covers top-level windows with a captured window or a press under way; a child's capture is
// recorded in its top-level window.
void NativeWindow::releaseAllCaptures()
{
    // Collected first: a holder's handler may open or close windows.
    std::vector<uint64_t> holders;
    for (const auto& [serial, window] : registry::windows())
        if (window->exists() && !window->isChild() &&
            (window->state_->captured != nullptr || window->state_->pressedSerial != 0))
            holders.push_back(serial);
    // Looked up again by serial, because the handler of an earlier holder may have deleted this
    // one.
    for (const uint64_t serial : holders)
        if (NativeWindow* window = liveWindow(serial); window != nullptr && window->exists())
            releaseCapture(*window);
}

void NativeWindow::syncWithDisplay()
{
    // One connection serves every window.
    for (const auto& [serial, window] : registry::windows())
        if (window->exists() && window->state_->sdl != nullptr) {
            native_x11::flush(window->state_->sdl);
            return;
        }
}

NativeWindowKind NativeWindow::kind() const { return state_->options.kind; }
bool NativeWindow::isChild() const { return state_->options.kind == NativeWindowKind::kChild; }
// A child answers with its parent, which is null once it is destroyed; other kinds answer with the
// owner from their options.
NativeWindow* NativeWindow::owner() const
{
    return isChild() ? state_->parent : state_->options.owner;
}

uint64_t NativeWindow::xWindow() const
{
    if (!state_->exists)
        return 0;
    return native_x11::windowOf(NativeWindowAccess::of(*state_->topLevel()).sdl);
}

uint32_t NativeWindow::sdlWindowId() const
{
    if (!state_->exists)
        return 0;
    return SDL_GetWindowID(NativeWindowAccess::of(*state_->topLevel()).sdl);
}

// The title is kept here too, so a child, which has no SDL window, can still report it.
void NativeWindow::setTitle(const std::string& utf8)
{
    state_->title = utf8;
    if (state_->sdl != nullptr)
        SDL_SetWindowTitle(state_->sdl, utf8.c_str());
}

std::string NativeWindow::title() const { return state_->title; }

// The stride counts pixels and SDL wants bytes: a stride of 32 becomes 128.
void NativeWindow::setIcon(const PixelView& view)
{
    if (state_->sdl == nullptr || view.pixels == nullptr || view.width <= 0 || view.height <= 0)
        return;
    // SDL copies the pixels into the window's property; the surface only lends them.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(view.pixels), view.width,
                                                              view.height, 32, view.stride * 4,
                                                              SDL_PIXELFORMAT_ARGB8888);
    if (surface == nullptr)
        return;
    SDL_SetWindowIcon(state_->sdl, surface);
    SDL_FreeSurface(surface);
}

} // namespace platform

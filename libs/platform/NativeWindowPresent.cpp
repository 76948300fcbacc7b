// Painting: invalid areas collect per window until the pump delivers one
// paint for them; presenting copies BGRA pixels to the window. A child keeps
// its pixels in a back buffer of its own; whoever presents an area of the
// top-level window composites the children over it. On X the pixels go to the
// server a band of rows at a time, so the window holds no second full picture
// beside its owner's (SDL's window surface would be one more in shared memory);
// elsewhere they go through SDL's window surface.

#include "platform/NativeWindowState.h"
#include "platform/NativeWindowX11.h"

#include <algorithm>
#include <vector>

namespace platform {

using namespace native_window_detail;

namespace native_present {

OV::GP::Rect clientArea(const NativeWindow::State& state)
{
    if (state.sdl == nullptr)
        return {0, 0, state.childRect.width(), state.childRect.height()};
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(state.sdl, &width, &height);
    return {0, 0, width, height};
}

// Pixels in the window's format that stand for the top-level client area
// from `origin` on: the window surface, or one band of rows.
struct Canvas {
    uint8_t* pixels = nullptr;
    int32_t pitch = 0;
    uint32_t format = 0;
    int32_t bytesPerPixel = 0;
    OV::GP::Point origin;
};

// Copies `area` (in the source's pixels) to the canvas at `at` (top-level
// client pixels).
void copyToSurface(Canvas& surface, const uint32_t* source, int32_t sourceStride, const OV::GP::Rect& area,
                   OV::GP::Point at)
{
    if (area.isEmpty())
        return;
    const uint32_t* from = source + int64_t(area.top) * sourceStride + area.left;
    uint8_t* to = surface.pixels + int64_t(at.y - surface.origin.y) * surface.pitch +
                  int64_t(at.x - surface.origin.x) * surface.bytesPerPixel;
    SDL_ConvertPixels(area.width(), area.height(), SDL_PIXELFORMAT_ARGB8888, from, sourceStride * 4, surface.format,
                      to, surface.pitch);
}

void compositeChildren(Canvas& surface, const NativeWindow::State& window, OV::GP::Point origin,
                       const OV::GP::Rect& clip);

// Draws a visible child (its parent's client origin at `origin` on the
// surface) within `clip` (surface pixels), over it its own children.
void drawChild(Canvas& surface, const NativeWindow::State& child, OV::GP::Point origin, const OV::GP::Rect& clip)
{
    if (!child.childVisible)
        return;
    const OV::GP::Rect placed = offsetRect(child.childRect, origin);
    const OV::GP::Rect shown = placed.intersected(clip);
    if (shown.isEmpty())
        return;
    const OV::GP::Point childOrigin{placed.left, placed.top};
    copyToSurface(surface, child.backBuffer.data(), child.childRect.width(),
                  offsetRect(shown, {-childOrigin.x, -childOrigin.y}), {shown.left, shown.top});
    compositeChildren(surface, child, childOrigin, shown);
}

// The children of `window` (its client origin at `origin`), bottom to top.
void compositeChildren(Canvas& surface, const NativeWindow::State& window, OV::GP::Point origin,
                       const OV::GP::Rect& clip)
{
    for (const NativeWindow* child : window.children)
        drawChild(surface, NativeWindowAccess::of(*child), origin, clip);
}

// What lies above a child: the siblings after it and after each ancestor.
void compositeAbove(Canvas& surface, const NativeWindow::State& child, const OV::GP::Rect& clip)
{
    for (const NativeWindow::State* at = &child; at->parent != nullptr; at = &NativeWindowAccess::of(*at->parent)) {
        const auto& parent = NativeWindowAccess::of(*at->parent);
        const auto self = std::find(parent.children.begin(), parent.children.end(), at->self);
        if (self == parent.children.end())
            continue;
        for (auto above = self + 1; above != parent.children.end(); ++above)
            drawChild(surface, NativeWindowAccess::of(**above), parent.originInTopLevel(), clip);
    }
}

// Where a child's client area shows on its top-level window: its rectangle
// clipped by every ancestor.
OV::GP::Rect visibleInTopLevel(const NativeWindow::State& state)
{
    OV::GP::Rect visible = offsetRect(clientArea(state), state.originInTopLevel());
    for (const NativeWindow::State* at = &state; at->parent != nullptr; at = &NativeWindowAccess::of(*at->parent)) {
        if (!at->childVisible)
            return {};
        const auto& parent = NativeWindowAccess::of(*at->parent);
        visible = visible.intersected(offsetRect(clientArea(parent), parent.originInTopLevel()));
    }
    return visible;
}

// Draws `area` (top-level client pixels) of the window that presents `view`:
// its own pixels, its children over them, then what lies above it.
void compose(Canvas& canvas, const NativeWindow::State& state, const PixelView& view, const OV::GP::Rect& area)
{
    const OV::GP::Point origin = state.originInTopLevel();
    if (state.sdl != nullptr)
        copyToSurface(canvas, view.pixels, view.stride, area, {area.left, area.top});
    else
        copyToSurface(canvas, state.backBuffer.data(), state.childRect.width(),
                      offsetRect(area, {-origin.x, -origin.y}), {area.left, area.top});
    compositeChildren(canvas, state, origin, area);
    compositeAbove(canvas, state, area);
}

// A band's bytes: small enough to stay off the peak, large enough that a
// whole window takes few requests.
constexpr int32_t kBandBytes = 64 * 1024;

void presentBands(SDL_Window* top, uint32_t format, const NativeWindow::State& state, const PixelView& view,
                  const std::vector<OV::GP::Rect>& areas)
{
    const int32_t bytesPerPixel = SDL_BYTESPERPIXEL(format);
    std::vector<uint8_t> band;
    for (const OV::GP::Rect& area : areas) {
        const int32_t pitch = (area.width() * bytesPerPixel + 3) & ~3;
        const int32_t rows = std::clamp(kBandBytes / pitch, 1, area.height());
        band.resize(size_t(pitch) * size_t(rows));
        for (int32_t y = area.top; y < area.bottom; y += rows) {
            const OV::GP::Rect part{area.left, y, area.right, std::min(y + rows, area.bottom)};
            Canvas canvas{band.data(), pitch, format, bytesPerPixel, {part.left, part.top}};
            compose(canvas, state, view, part);
            native_x11::putPixels(top, band.data(), pitch, part);
        }
    }
    native_x11::flush(top);
}

} // namespace native_present

using namespace native_present;

void NativeWindow::invalidate(const OV::GP::Rect& rect)
{
    State& state = *state_;
    if (!state.exists)
        return;
    const OV::GP::Rect area = rect.intersected(clientArea(state));
    if (area.isEmpty())
        return;
    state.dirty = united(state.dirty, area);
    const uint32_t type = paintEventType();
    if (state.paintQueued || type == 0)
        return;
    SDL_Event event{};
    event.type = type;
    event.user.data1 = reinterpret_cast<void*>(uintptr_t(state.serial));
    if (SDL_PushEvent(&event) == 1)
        state.paintQueued = true;
}

void NativeWindow::invalidateAll()
{
    invalidate(clientArea(*state_));
}

void NativeWindow::update()
{
    State& state = *state_;
    if (!state.exists || state.dirty.isEmpty())
        return;
    NativeEvent event = eventOf(NativeEventType::kPaint);
    event.rect = state.dirty;
    state.dirty = {};
    // The queued paint event stays and finds nothing left to paint.
    deliver(*this, event);
}

void NativeWindow::present(const PixelView& view, const OV::GP::Rect* rects, int32_t count)
{
    State& state = *state_;
    if (!state.exists || view.pixels == nullptr || rects == nullptr)
        return;
    const OV::GP::Rect bounds = clientArea(state).intersected({0, 0, view.width, view.height});
    NativeWindow::State& top = NativeWindowAccess::of(*state.topLevel());
    const OV::GP::Rect topArea = clientArea(top);
    const OV::GP::Point origin = state.originInTopLevel();
    const OV::GP::Rect visible = state.sdl != nullptr ? topArea : visibleInTopLevel(state).intersected(topArea);
    std::vector<OV::GP::Rect> shown;
    shown.reserve(size_t(std::max(count, 0)));
    for (int32_t i = 0; i < count; ++i) {
        const OV::GP::Rect area = rects[i].intersected(bounds);
        if (area.isEmpty())
            continue;
        if (state.sdl == nullptr) {
            for (int32_t y = area.top; y < area.bottom; ++y)
                std::copy_n(view.pixels + int64_t(y) * view.stride + area.left, area.width(),
                            state.backBuffer.data() + int64_t(y) * state.childRect.width() + area.left);
        }
        const OV::GP::Rect onTop = offsetRect(area, origin).intersected(visible);
        if (!onTop.isEmpty())
            shown.push_back(onTop);
    }
    if (shown.empty())
        return;
    const uint32_t format = SDL_GetWindowPixelFormat(top.sdl);
    if (native_x11::windowOf(top.sdl) != 0 && format != SDL_PIXELFORMAT_UNKNOWN) {
        presentBands(top.sdl, format, state, view, shown);
        return;
    }
    SDL_Surface* surface = SDL_GetWindowSurface(top.sdl);
    if (surface == nullptr)
        return;
    Canvas canvas{static_cast<uint8_t*>(surface->pixels), surface->pitch, surface->format->format,
                  surface->format->BytesPerPixel, {0, 0}};
    std::vector<SDL_Rect> updated;
    updated.reserve(shown.size());
    if (SDL_MUSTLOCK(surface))
        SDL_LockSurface(surface);
    for (const OV::GP::Rect& area : shown) {
        const OV::GP::Rect onSurface = area.intersected({0, 0, surface->w, surface->h});
        if (onSurface.isEmpty())
            continue;
        compose(canvas, state, view, onSurface);
        updated.push_back({onSurface.left, onSurface.top, onSurface.width(), onSurface.height()});
    }
    if (SDL_MUSTLOCK(surface))
        SDL_UnlockSurface(surface);
    if (!updated.empty())
        SDL_UpdateWindowSurfaceRects(top.sdl, updated.data(), int(updated.size()));
}

void NativeWindow::presentLayered(const PixelView& view)
{
    if (!state_->exists || view.pixels == nullptr)
        return;
    if (state_->sdl != nullptr)
        native_x11::setShape(state_->sdl, view);
    const OV::GP::Rect all{0, 0, view.width, view.height};
    present(view, &all, 1);
}

} // namespace platform

#include "platform/NativeWindowX11.h"

#include <SDL2/SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

namespace platform::native_x11 {

namespace x11_window_detail {

struct XTarget {
    Display* display = nullptr;
    Window window = 0;
};

XTarget targetOf(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
        return {};
    return {info.info.x11.display, info.info.x11.window};
}

void setWindowType(const XTarget& target, NativeWindowKind kind)
{
    const char* name = kind == NativeWindowKind::kUtility     ? "_NET_WM_WINDOW_TYPE_UTILITY"
                       : kind == NativeWindowKind::kPopupMenu ? "_NET_WM_WINDOW_TYPE_POPUP_MENU"
                                                              : "_NET_WM_WINDOW_TYPE_NORMAL";
    Atom type = XInternAtom(target.display, name, False);
    XChangeProperty(target.display, target.window, XInternAtom(target.display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM,
                    32, PropModeReplace, reinterpret_cast<unsigned char*>(&type), 1);
}

void setInputHint(const XTarget& target, bool input)
{
    XWMHints* hints = XGetWMHints(target.display, target.window);
    XWMHints fresh{};
    XWMHints* used = hints != nullptr ? hints : &fresh;
    used->flags |= InputHint;
    used->input = input ? True : False;
    XSetWMHints(target.display, target.window, used);
    if (hints != nullptr)
        XFree(hints);
}

// Without a window manager SDL leaves the decorations hint out; a manager
// started later reads it.
void setNoDecorations(const XTarget& target)
{
    constexpr long kDecorationsFlag = 2;
    long hints[5] = {kDecorationsFlag, 0, 0, 0, 0};
    const Atom atom = XInternAtom(target.display, "_MOTIF_WM_HINTS", False);
    XChangeProperty(target.display, target.window, atom, atom, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(hints), 5);
}

} // namespace x11_window_detail

using x11_window_detail::targetOf;

uint64_t windowOf(SDL_Window* window)
{
    return targetOf(window).window;
}

void applyProperties(SDL_Window* window, const NativeWindowOptions& options, SDL_Window* owner)
{
    const auto target = targetOf(window);
    if (target.display == nullptr)
        return;
    x11_window_detail::setWindowType(target, options.kind);
    if (const auto ownerTarget = targetOf(owner); ownerTarget.window != 0)
        XSetTransientForHint(target.display, target.window, ownerTarget.window);
    x11_window_detail::setInputHint(target, !options.noFocus);
    if (options.frameless)
        x11_window_detail::setNoDecorations(target);
    XFlush(target.display);
}

bool hasWindowManager(SDL_Window* window)
{
    const auto target = targetOf(window);
    if (target.display == nullptr)
        return true; // not on X: the video driver keeps the states
    Atom check = XInternAtom(target.display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None)
        return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const bool found = XGetWindowProperty(target.display, DefaultRootWindow(target.display), check, 0, 1, False,
                                          XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
                       count == 1;
    if (data != nullptr)
        XFree(data);
    return found;
}

bool clientRect(SDL_Window* window, OV::GP::Rect& rect)
{
    const auto target = targetOf(window);
    if (target.display == nullptr)
        return false;
    XWindowAttributes attributes;
    Window child = 0;
    int x = 0;
    int y = 0;
    if (XGetWindowAttributes(target.display, target.window, &attributes) == 0 ||
        !XTranslateCoordinates(target.display, target.window, attributes.root, 0, 0, &x, &y, &child))
        return false;
    rect = {x, y, x + attributes.width, y + attributes.height};
    return true;
}

void setShape(SDL_Window* window, const PixelView* view)
{
    const auto target = targetOf(window);
    if (target.display == nullptr)
        return;
    int eventBase = 0;
    int errorBase = 0;
    if (!XShapeQueryExtension(target.display, &eventBase, &errorBase))
        return;
    if (view == nullptr) {
        XShapeCombineMask(target.display, target.window, ShapeBounding, 0, 0, None, ShapeSet);
        XFlush(target.display);
        return;
    }
    // One rectangle per run of visible pixels in a row: rows top to bottom,
    // runs left to right, as the YX-sorted order asks.
    std::vector<XRectangle> runs;
    for (int32_t y = 0; y < view->height; ++y) {
        const uint32_t* row = view->pixels + int64_t(y) * view->stride;
        for (int32_t x = 0; x < view->width;) {
            if ((row[x] >> 24) == 0) {
                ++x;
                continue;
            }
            const int32_t start = x;
            while (x < view->width && (row[x] >> 24) != 0)
                ++x;
            runs.push_back({short(start), short(y), static_cast<unsigned short>(x - start), 1});
        }
    }
    XShapeCombineRectangles(target.display, target.window, ShapeBounding, 0, 0, runs.data(), int(runs.size()), ShapeSet,
                            YXSorted);
    XFlush(target.display);
}

uint32_t keysymOf(const SDL_SysWMmsg& message, bool& pressed)
{
    if (message.subsystem != SDL_SYSWM_X11)
        return 0;
    XEvent event = message.msg.x11.event;
    if (event.type != KeyPress && event.type != KeyRelease)
        return 0;
    pressed = event.type == KeyPress;
    KeySym keysym = NoSymbol;
    char text[16];
    XLookupString(&event.xkey, text, sizeof text, &keysym, nullptr);
    return uint32_t(keysym);
}

} // namespace platform::native_x11

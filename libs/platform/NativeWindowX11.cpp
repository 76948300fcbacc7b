#include "platform/NativeWindowX11.h"

#include "platform/Process.h"

#include <SDL2/SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <iterator>
#include <vector>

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

// The X server's key codes are the kernel's input codes + 8 (evdev); SDL's
// scan codes are the USB usages. Kernel code by SDL scan code (0: none).
constexpr int32_t kEvdevOffset = 8;
constexpr uint8_t kEvdevCodes[] = {
    0,   0,   0,   0,
    30,  48,  46,  32,  18,  33,  34,  35,  23,  36,  37,  38,  50,  49,  24,  25,  16,  19,  31,  20, // A..T
    22,  47,  17,  45,  21,  44,                                                                   // U..Z
    2,   3,   4,   5,   6,   7,   8,   9,   10,  11,                                               // 1..0
    28,  1,   14,  15,  57,  12,  13,  26,  27,  43,  43,  39,  40,  41,  51,  52,  53,  58,       // Return..Caps
    59,  60,  61,  62,  63,  64,  65,  66,  67,  68,  87,  88,                                     // F1..F12
    99,  70,  119, 110, 102, 104, 111, 107, 109, 106, 105, 108, 103,                               // Print..Up
    69,  98,  55,  74,  78,  96,  79,  80,  81,  75,  76,  77,  71,  72,  73,  82,  83,            // keypad
    86,  127, 0,   117,                                                                            // 102nd, menu, -, KP =
};
// From SDL_SCANCODE_LCTRL on: left Ctrl, Shift, Alt, GUI, then the right ones.
constexpr int32_t kFirstModifierScancode = 224;
constexpr uint8_t kEvdevModifierCodes[] = {29, 42, 56, 125, 97, 54, 100, 126};

int32_t evdevCodeOf(int32_t scancode)
{
    if (scancode >= 0 && scancode < int32_t(std::size(kEvdevCodes)))
        return kEvdevCodes[size_t(scancode)];
    const int32_t modifier = scancode - kFirstModifierScancode;
    if (modifier >= 0 && modifier < int32_t(std::size(kEvdevModifierCodes)))
        return kEvdevModifierCodes[size_t(modifier)];
    return 0;
}

} // namespace x11_window_detail

using x11_window_detail::evdevCodeOf;
using x11_window_detail::kEvdevOffset;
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

bool setSizeHints(SDL_Window* window, int32_t minWidth, int32_t minHeight, int32_t maxWidth, int32_t maxHeight)
{
    const auto target = targetOf(window);
    if (target.display == nullptr)
        return false;
    XSizeHints* hints = XAllocSizeHints();
    if (hints == nullptr)
        return false;
    long given = 0;
    XGetWMNormalHints(target.display, target.window, hints, &given);
    hints->flags &= ~(PMinSize | PMaxSize);
    if (minWidth > 0 || minHeight > 0) {
        hints->min_width = minWidth;
        hints->min_height = minHeight;
        hints->flags |= PMinSize;
    }
    if (maxWidth > 0 && maxHeight > 0) {
        hints->max_width = maxWidth;
        hints->max_height = maxHeight;
        hints->flags |= PMaxSize;
    }
    XSetWMNormalHints(target.display, target.window, hints);
    XFree(hints);
    XFlush(target.display);
    return true;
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

void setShape(SDL_Window* window, const PixelView& view)
{
    const auto target = targetOf(window);
    if (target.display == nullptr)
        return;
    int eventBase = 0;
    int errorBase = 0;
    if (!XShapeQueryExtension(target.display, &eventBase, &errorBase))
        return;
    // One rectangle per run of visible pixels in a row: rows top to bottom,
    // runs left to right, as the YX-sorted order asks.
    std::vector<XRectangle> runs;
    for (int32_t y = 0; y < view.height; ++y) {
        const uint32_t* row = view.pixels + int64_t(y) * view.stride;
        for (int32_t x = 0; x < view.width;) {
            if ((row[x] >> 24) == 0) {
                ++x;
                continue;
            }
            const int32_t start = x;
            while (x < view.width && (row[x] >> 24) != 0)
                ++x;
            runs.push_back({short(start), short(y), static_cast<unsigned short>(x - start), 1});
        }
    }
    XShapeCombineRectangles(target.display, target.window, ShapeBounding, 0, 0, runs.data(), int(runs.size()), ShapeSet,
                            YXSorted);
    XFlush(target.display);
}

bool putPixels(SDL_Window* window, const void* pixels, int32_t pitch, const OV::GP::Rect& area)
{
    const auto target = targetOf(window);
    if (target.display == nullptr)
        return false;
    if (area.isEmpty())
        return true;
    const int depth = int(SDL_BITSPERPIXEL(SDL_GetWindowPixelFormat(window)));
    // The image only borrows the pixels: its data is taken back before it goes.
    XImage* image = XCreateImage(target.display, nullptr, unsigned(depth), ZPixmap, 0,
                                 static_cast<char*>(const_cast<void*>(pixels)), unsigned(area.width()),
                                 unsigned(area.height()), 32, pitch);
    if (image == nullptr)
        return false;
    image->byte_order = SDL_BYTEORDER == SDL_BIG_ENDIAN ? MSBFirst : LSBFirst;
    GC gc = XCreateGC(target.display, target.window, 0, nullptr);
    XPutImage(target.display, target.window, gc, image, 0, 0, area.left, area.top, unsigned(area.width()),
              unsigned(area.height()));
    XFreeGC(target.display, gc);
    image->data = nullptr;
    XDestroyImage(image);
    return true;
}

void flush(SDL_Window* window)
{
    if (const auto target = targetOf(window); target.display != nullptr)
        XSync(target.display, False);
}

void releasePointer(SDL_Window* window)
{
    const auto target = targetOf(window);
    if (target.display == nullptr)
        return;
    XUngrabPointer(target.display, CurrentTime);
    // Done once the server answers: requests of two connections are not ordered.
    XSync(target.display, False);
}

void sendButtonReleases(SDL_Window* window, uint32_t buttons)
{
    const auto target = targetOf(window);
    if (target.display == nullptr)
        return;
    for (unsigned int button = 1; button <= 3; ++button) {
        if ((buttons & SDL_BUTTON(button)) == 0)
            continue;
        XEvent release{};
        release.xbutton.type = ButtonRelease;
        release.xbutton.display = target.display;
        release.xbutton.window = target.window;
        release.xbutton.root = DefaultRootWindow(target.display);
        release.xbutton.time = CurrentTime;
        release.xbutton.button = button;
        release.xbutton.same_screen = True;
        XSendEvent(target.display, target.window, False, ButtonReleaseMask, &release);
    }
    // Back from the server, so that SDL's next look at its queue finds them.
    XSync(target.display, False);
}

uint32_t keysymOf(SDL_Window* window, int32_t scancode, uint16_t modifiers)
{
    const auto target = targetOf(window);
    const int32_t code = evdevCodeOf(scancode);
    if (target.display == nullptr || code == 0)
        return 0;
    unsigned int state = 0;
    if (modifiers & KMOD_SHIFT)
        state |= ShiftMask;
    if (modifiers & KMOD_CAPS)
        state |= LockMask;
    if (modifiers & KMOD_CTRL)
        state |= ControlMask;
    if (modifiers & KMOD_LALT)
        state |= Mod1Mask;
    if (modifiers & KMOD_NUM)
        state |= Mod2Mask;
    // AltGr (level 3 on the layouts that have one).
    if (modifiers & (KMOD_RALT | KMOD_MODE))
        state |= Mod5Mask;
    XkbStateRec keyboard{};
    XkbGetState(target.display, XkbUseCoreKbd, &keyboard);
    unsigned int consumed = 0;
    KeySym keysym = NoSymbol;
    if (!XkbLookupKeySym(target.display, KeyCode(code + kEvdevOffset), XkbBuildCoreState(state, keyboard.group),
                         &consumed, &keysym))
        return 0;
    return uint32_t(keysym);
}

namespace {

XErrorHandler errorsBeforeTolerance = nullptr;

int tolerateGoneWindow(Display* display, XErrorEvent* error)
{
    if (error->error_code == BadWindow && error->request_code == X_SendEvent)
        return 0;
    return errorsBeforeTolerance != nullptr ? errorsBeforeTolerance(display, error) : 0;
}

int endOnLostDisplay(Display* display)
{
    const char* name = display != nullptr ? DisplayString(display) : nullptr;
    std::fprintf(stderr, "%s: the connection to the display \"%s\" was lost; quitting\n",
                 program_invocation_short_name, name != nullptr ? name : "");
    closeStreamsAndExit(1);
}

} // namespace

void endProcessWhenDisplayIsLost()
{
    // A write to a server that has just gone raises SIGPIPE, whose default
    // ends the process without a word before Xlib sees the lost connection;
    // ignored, the write fails and the handler above reports and exits.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
    XSetIOErrorHandler(endOnLostDisplay);
}

void tolerateEventsToGoneWindows()
{
    static const bool installed = [] {
        errorsBeforeTolerance = XSetErrorHandler(tolerateGoneWindow);
        return true;
    }();
    (void)installed;
}

} // namespace platform::native_x11

#include "platform/X11MessageBox.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <poll.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace platform {

namespace x11_message_box {

constexpr int kPadding = 12;
constexpr int kButtonGap = 10;
constexpr int kButtonMinWidth = 70;
constexpr unsigned long kBackground = 0xE8E8E8;
constexpr unsigned long kForeground = 0x000000;
constexpr unsigned long kButtonFace = 0xD0D0D0;

// Glyphs of the Basic Multilingual Plane for a 16-bit font; what a UTF-8
// sequence cannot give becomes '?'.
std::vector<XChar2b> toChar2b(std::string_view text)
{
    std::vector<XChar2b> glyphs;
    for (size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        uint32_t code = '?';
        size_t length = 1;
        if (lead < 0x80) {
            code = lead;
        } else if ((lead & 0xE0) == 0xC0 && i + 1 < text.size()) {
            code = (lead & 0x1Fu) << 6 | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu);
            length = 2;
        } else if ((lead & 0xF0) == 0xE0 && i + 2 < text.size()) {
            code = (lead & 0x0Fu) << 12 | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6 |
                   (static_cast<unsigned char>(text[i + 2]) & 0x3Fu);
            length = 3;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
        }
        glyphs.push_back(XChar2b{static_cast<unsigned char>(code >> 8), static_cast<unsigned char>(code & 0xFF)});
        i += length;
    }
    return glyphs;
}

struct Line {
    std::vector<XChar2b> glyphs;
    int width = 0;
};

struct Button {
    std::vector<XChar2b> glyphs;
    int labelWidth = 0;
    int x = 0, y = 0, width = 0, height = 0;
};

int textWidth(XFontStruct* font, const std::vector<XChar2b>& glyphs)
{
    return XTextWidth16(font, glyphs.data(), static_cast<int>(glyphs.size()));
}

XFontStruct* loadFont(Display* display)
{
    for (const char* name : {"-misc-fixed-medium-r-normal--13-*-*-*-*-*-iso10646-1", "fixed"})
        if (XFontStruct* font = XLoadQueryFont(display, name))
            return font;
    return nullptr;
}

} // namespace x11_message_box

std::optional<int32_t> showX11MessageBox(const ConsoleMessageBoxRequest& request, size_t escapeIndex, int cancelFd)
{
    namespace box = x11_message_box;
    if (request.buttons.empty())
        return std::nullopt;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return std::nullopt;
    XFontStruct* font = box::loadFont(display);
    if (font == nullptr) {
        XCloseDisplay(display);
        return std::nullopt;
    }
    const size_t defaultIndex = request.defaultIndex < request.buttons.size() ? request.defaultIndex : 0;
    const int lineHeight = font->ascent + font->descent;

    std::vector<box::Line> lines;
    for (size_t start = 0;;) {
        const size_t end = request.text.find('\n', start);
        box::Line line{box::toChar2b(request.text.substr(start, end == std::string_view::npos ? end : end - start))};
        line.width = box::textWidth(font, line.glyphs);
        lines.push_back(std::move(line));
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    std::vector<box::Button> buttons;
    int rowWidth = 0;
    for (const ConsoleMessageBoxButton& label : request.buttons) {
        box::Button button{box::toChar2b(label.label)};
        button.labelWidth = box::textWidth(font, button.glyphs);
        button.width = std::max(box::kButtonMinWidth, button.labelWidth + 2 * box::kPadding);
        button.height = lineHeight + box::kPadding;
        rowWidth += button.width + (buttons.empty() ? 0 : box::kButtonGap);
        buttons.push_back(std::move(button));
    }
    int textWidth = 0;
    for (const box::Line& line : lines)
        textWidth = std::max(textWidth, line.width);
    const int width = std::max(textWidth, rowWidth) + 4 * box::kPadding;
    const int textBottom = 2 * box::kPadding + static_cast<int>(lines.size()) * lineHeight;
    const int height = textBottom + 2 * box::kPadding + buttons.front().height;
    int x = (width - rowWidth) / 2;
    for (box::Button& button : buttons) {
        button.x = x;
        button.y = textBottom + box::kPadding;
        x += button.width + box::kButtonGap;
    }

    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    // Everything that asks the server is asked before the window exists: from
    // its creation to its mapping the requests go out together, so that no
    // one finds the box by its title before it is shown and takes input.
    char* atomNames[] = {const_cast<char*>("UTF8_STRING"), const_cast<char*>("_NET_WM_NAME"),
                         const_cast<char*>("_NET_WM_WINDOW_TYPE"), const_cast<char*>("_NET_WM_WINDOW_TYPE_DIALOG"),
                         const_cast<char*>("WM_PROTOCOLS"), const_cast<char*>("WM_DELETE_WINDOW")};
    Atom atoms[std::size(atomNames)] = {};
    XInternAtoms(display, atomNames, static_cast<int>(std::size(atomNames)), False, atoms);
    const auto [utf8, netWmName, windowType, dialogType, protocols, deleteWindow] = atoms;
    // A window manager maps the box itself, later: the focus then waits for the map.
    XWindowAttributes rootAttributes{};
    XGetWindowAttributes(display, root, &rootAttributes);
    const bool managed = (rootAttributes.all_event_masks & SubstructureRedirectMask) != 0;

    const Window window =
        XCreateSimpleWindow(display, root, (DisplayWidth(display, screen) - width) / 2,
                            (DisplayHeight(display, screen) - height) / 2, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), 0, box::kForeground, box::kBackground);
    XSizeHints hints{};
    hints.flags = PMinSize | PMaxSize;
    hints.min_width = hints.max_width = width;
    hints.min_height = hints.max_height = height;
    XSetWMNormalHints(display, window, &hints);
    const std::string caption(request.caption);
    XStoreName(display, window, caption.c_str());
    XChangeProperty(display, window, netWmName, utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(caption.data()), static_cast<int>(caption.size()));
    XChangeProperty(display, window, windowType, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&dialogType), 1);
    XChangeProperty(display, window, protocols, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&deleteWindow), 1);
    XSelectInput(display, window, ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                                      StructureNotifyMask);
    GC gc = XCreateGC(display, window, 0, nullptr);
    XSetFont(display, gc, font->fid);
    XMapRaised(display, window);
    // Unmanaged, the box is viewable once mapped: a key pressed as soon as it
    // shows reaches it.
    if (!managed)
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XFlush(display);

    const auto draw = [&] {
        XSetForeground(display, gc, box::kBackground);
        XFillRectangle(display, window, gc, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
        XSetForeground(display, gc, box::kForeground);
        int y = 2 * box::kPadding + font->ascent;
        for (const box::Line& line : lines) {
            XDrawString16(display, window, gc, 2 * box::kPadding, y, line.glyphs.data(),
                          static_cast<int>(line.glyphs.size()));
            y += lineHeight;
        }
        for (size_t i = 0; i < buttons.size(); ++i) {
            const box::Button& button = buttons[i];
            XSetForeground(display, gc, box::kButtonFace);
            XFillRectangle(display, window, gc, button.x, button.y, static_cast<unsigned>(button.width),
                           static_cast<unsigned>(button.height));
            XSetForeground(display, gc, box::kForeground);
            XDrawRectangle(display, window, gc, button.x, button.y, static_cast<unsigned>(button.width - 1),
                           static_cast<unsigned>(button.height - 1));
            if (i == defaultIndex) // the default has a second frame
                XDrawRectangle(display, window, gc, button.x + 1, button.y + 1, static_cast<unsigned>(button.width - 3),
                               static_cast<unsigned>(button.height - 3));
            XDrawString16(display, window, gc, button.x + (button.width - button.labelWidth) / 2,
                          button.y + box::kPadding / 2 + font->ascent, button.glyphs.data(),
                          static_cast<int>(button.glyphs.size()));
        }
        XFlush(display);
    };

    // A key answers on its release, so that its press does not reach the
    // window below once the box is gone.
    KeySym pressed = NoSymbol;
    std::optional<size_t> answer;
    while (!answer) {
        // Waits on the connection and the cancel descriptor together; a lost
        // connection reaches Xlib's error handler through XPending.
        if (XPending(display) == 0) {
            pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {cancelFd, POLLIN, 0}};
            if (::poll(fds, cancelFd >= 0 ? 2 : 1, -1) > 0 && cancelFd >= 0 && (fds[1].revents & POLLIN) != 0)
                answer = escapeIndex;
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        switch (event.type) {
        case MapNotify:
            if (managed)
                XSetInputFocus(display, window, RevertToParent, CurrentTime);
            break;
        case Expose:
            if (event.xexpose.count == 0)
                draw();
            break;
        case KeyPress: pressed = XLookupKeysym(&event.xkey, 0); break;
        case KeyRelease: {
            const KeySym key = XLookupKeysym(&event.xkey, 0);
            if (key != pressed)
                break;
            if (key == XK_Return || key == XK_KP_Enter)
                answer = defaultIndex;
            else if (key == XK_Escape)
                answer = escapeIndex;
            break;
        }
        case ButtonRelease:
            for (size_t i = 0; i < buttons.size(); ++i)
                if (event.xbutton.x >= buttons[i].x && event.xbutton.x < buttons[i].x + buttons[i].width &&
                    event.xbutton.y >= buttons[i].y && event.xbutton.y < buttons[i].y + buttons[i].height)
                    answer = i;
            break;
        case ClientMessage:
            if (static_cast<Atom>(event.xclient.data.l[0]) == deleteWindow)
                answer = escapeIndex;
            break;
        default: break;
        }
    }
    XFreeGC(display, gc);
    XDestroyWindow(display, window);
    XFreeFont(display, font);
    XCloseDisplay(display);
    return request.buttons[std::min(*answer, request.buttons.size() - 1)].code;
}

} // namespace platform

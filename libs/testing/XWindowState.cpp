/*
 * Builds one _NET_WM_STATE message over a connection of its own and hands it to the window
 * manager, which makes the change itself.
 */
#include "testing/XWindowState.h"

#include <X11/Xlib.h>

#include <cstdlib>

namespace testing_support {

bool requestWindowMaximised(const std::string& display, const std::string& window, bool maximised)
{
    char* end = nullptr;
    const unsigned long id = std::strtoul(window.c_str(), &end, 0);
    if (end == window.c_str() || id == 0)
        return false;
    Display* connection = XOpenDisplay(display.c_str());
    if (connection == nullptr)
        return false;
    constexpr long kRemove = 0;
    constexpr long kAdd = 1;
    constexpr long kFromApplication = 1;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = id;
    event.xclient.message_type = XInternAtom(connection, "_NET_WM_STATE", False);
    event.xclient.format = 32;
    // Both maximised states travel in one message, so height and width change together.
    event.xclient.data.l[0] = maximised ? kAdd : kRemove;
    event.xclient.data.l[1] = long(XInternAtom(connection, "_NET_WM_STATE_MAXIMIZED_VERT", False));
    event.xclient.data.l[2] = long(XInternAtom(connection, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
    event.xclient.data.l[3] = kFromApplication;
    // The message goes to the root window with the masks a window manager listens by, while its
    // window field names the window to change.
    const Status sent = XSendEvent(connection, DefaultRootWindow(connection), False,
                                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(connection, False);
    XCloseDisplay(connection);
    // Tells that the event went out, not that the window manager acted on it.
    return sent != 0;
}

} // namespace testing_support

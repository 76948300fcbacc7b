/*
 * Opens a connection for this one request, sends the close message straight to the window and
 * closes the connection again.
 */
#include "testing/XCloseRequest.h"

#include <X11/Xlib.h>

#include <cstdlib>

namespace testing_support {

bool requestWindowClose(const std::string& display, const std::string& window)
{
    char* end = nullptr;
    // Base 0 lets strtoul take the "0x" prefix: "0x1a" gives 26. Text without leading digits
    // leaves end at the start.
    const unsigned long id = std::strtoul(window.c_str(), &end, 0);
    if (end == window.c_str() || id == 0)
        return false;
    Display* connection = XOpenDisplay(display.c_str());
    if (connection == nullptr)
        return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = id;
    event.xclient.message_type = XInternAtom(connection, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(connection, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const Status sent = XSendEvent(connection, id, False, NoEventMask, &event);
    // XSendEvent just queues the event; this waits until the server has taken it.
    XSync(connection, False);
    XCloseDisplay(connection);
    return sent != 0;
}

} // namespace testing_support

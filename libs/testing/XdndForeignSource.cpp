#include "XdndForeignSource.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace testing_support {

int offerFromAnotherProgram(uint64_t window, const std::string& type, const Pump& pumpUntil)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return -1;
    const ::Window self = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    auto atom = [&](const char* name) { return XInternAtom(display, name, False); };
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* value = nullptr;
    ::Window proxy = window;
    if (XGetWindowProperty(display, window, atom("XdndProxy"), 0, 1, False, XA_WINDOW, &actual, &format, &count,
                           &after, &value) == Success &&
        count == 1)
        proxy = *reinterpret_cast<::Window*>(value);
    if (value != nullptr)
        XFree(value);
    auto send = [&](const char* message, long l1, long l2, long l3, long l4) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = atom(message);
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(self);
        event.xclient.data.l[1] = l1;
        event.xclient.data.l[2] = l2;
        event.xclient.data.l[3] = l3;
        event.xclient.data.l[4] = l4;
        XSendEvent(display, proxy, False, NoEventMask, &event);
        XFlush(display);
    };
    int x = 0;
    int y = 0;
    ::Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 30, 40, &x, &y, &child);
    send("XdndEnter", 5L << 24, long(atom(type.c_str())), 0, 0);
    send("XdndPosition", 0, (long(x) << 16) | y, CurrentTime, long(atom("XdndActionCopy")));
    int accepted = -1;
    pumpUntil([&] {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == ClientMessage && event.xclient.message_type == atom("XdndStatus"))
                accepted = int(event.xclient.data.l[1] & 1);
        }
        return accepted != -1;
    });
    send("XdndLeave", 0, 0, 0, 0);
    XDestroyWindow(display, self);
    XCloseDisplay(display);
    return accepted;
}

} // namespace testing_support

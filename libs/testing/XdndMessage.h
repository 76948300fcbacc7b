#pragma once
// One client message of the drag-and-drop protocol, as a test's own X client
// sends it: the sender's window first, then the message's four values.

#include <X11/Xlib.h>

namespace testing_support {

inline void sendXdndMessage(Display* display, ::Window sender, ::Window to, ::Window deliverTo, const char* message,
                            long l1, long l2, long l3, long l4)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = to;
    event.xclient.message_type = XInternAtom(display, message, False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(sender);
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = l3;
    event.xclient.data.l[4] = l4;
    XSendEvent(display, deliverTo, False, NoEventMask, &event);
    XFlush(display);
}

} // namespace testing_support

#include "XdndForeignSource.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <thread>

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

bool dropFilesFromAnotherProgram(const std::string& displayName, uint64_t window, int x, int y,
                                 const std::string& uriList, const std::function<void()>& whileOver)
{
    Display* display = XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str());
    if (display == nullptr)
        return false;
    const ::Window self = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    auto atom = [&](const char* name) { return XInternAtom(display, name, False); };
    const Atom uriType = atom("text/uri-list");
    const Atom selection = atom("XdndSelection");
    XSetSelectionOwner(display, selection, self, CurrentTime);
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
    // Answers requests for the data until `done`, or gives up after a while.
    auto serveUntil = [&](const std::function<bool(const XEvent&)>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < end) {
            while (XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
                if (event.type == SelectionRequest) {
                    const XSelectionRequestEvent& request = event.xselectionrequest;
                    XEvent reply{};
                    reply.xselection.type = SelectionNotify;
                    reply.xselection.requestor = request.requestor;
                    reply.xselection.selection = request.selection;
                    reply.xselection.target = request.target;
                    reply.xselection.time = request.time;
                    reply.xselection.property = None;
                    if (request.target == uriType && request.property != None) {
                        XChangeProperty(display, request.requestor, request.property, uriType, 8, PropModeReplace,
                                        reinterpret_cast<const unsigned char*>(uriList.data()), int(uriList.size()));
                        reply.xselection.property = request.property;
                    }
                    XSendEvent(display, request.requestor, False, NoEventMask, &reply);
                    XFlush(display);
                } else if (done(event)) {
                    return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    };
    int rootX = 0;
    int rootY = 0;
    ::Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rootX, &rootY, &child);
    send("XdndEnter", 5L << 24, long(uriType), 0, 0);
    send("XdndPosition", 0, (long(rootX) << 16) | rootY, CurrentTime, long(atom("XdndActionCopy")));
    bool accepted = false;
    const bool answered = serveUntil([&](const XEvent& event) {
        if (event.type != ClientMessage || event.xclient.message_type != atom("XdndStatus"))
            return false;
        accepted = (event.xclient.data.l[1] & 1) != 0;
        return true;
    });
    bool finished = false;
    if (answered && accepted) {
        if (whileOver)
            whileOver();
        send("XdndDrop", 0, CurrentTime, 0, 0);
        serveUntil([&](const XEvent& event) {
            if (event.type != ClientMessage || event.xclient.message_type != atom("XdndFinished"))
                return false;
            finished = (event.xclient.data.l[1] & 1) != 0;
            return true;
        });
    } else {
        send("XdndLeave", 0, 0, 0, 0);
    }
    XDestroyWindow(display, self);
    XCloseDisplay(display);
    return finished;
}

} // namespace testing_support

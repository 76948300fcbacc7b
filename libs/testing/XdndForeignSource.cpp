/*
 * Plays the source's side of XDND version 5 against a window, with messages written by hand. Both
 * functions send XdndEnter and XdndPosition, then wait for the target's XdndStatus; the first one
 * leaves after that, the second goes on to XdndDrop and waits for XdndFinished. They differ in who
 * runs the target: the first pumps the caller's UI loop while it waits, the second just polls its
 * own connection, so the target must be served by another thread or process. A source object owns
 * the connection and the source window throughout.
 */
#include "XdndForeignSource.h"

#include "HangGuard.h"
#include "XdndMessage.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <thread>

namespace testing_support {

namespace {

// A source window of the test's own connection and the target's XDND
// messages sent to its proxy (or to the window itself without one).
struct ForeignSource {
    Display* display = nullptr;
    ::Window self = 0;
    ::Window window = 0;
    ::Window proxy = 0;

    // Takes over an open connection, which the destructor closes. The proxy starts as the target
    // itself and changes when the target names another window in XdndProxy.
    ForeignSource(Display* connection, ::Window target) : display(connection), window(target), proxy(target)
    {
        self = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
        Atom actual = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* value = nullptr;
        if (XGetWindowProperty(display, window, atom("XdndProxy"), 0, 1, False, XA_WINDOW, &actual, &format, &count,
                               &after, &value) == Success &&
            count == 1)
            proxy = *reinterpret_cast<::Window*>(value);
        if (value != nullptr)
            XFree(value);
    }
    ~ForeignSource()
    {
        XDestroyWindow(display, self);
        XCloseDisplay(display);
    }
    ForeignSource(const ForeignSource&) = delete;
    ForeignSource& operator=(const ForeignSource&) = delete;

    Atom atom(const char* name) const { return XInternAtom(display, name, False); }
    void send(const char* message, long l1, long l2, long l3, long l4) const
    {
        sendXdndMessage(display, self, window, proxy, message, l1, l2, l3, l4);
    }
    // The window's client point on the root window.
    long rootPoint(int x, int y) const
    {
        int rootX = 0;
        int rootY = 0;
        ::Window child = 0;
        XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rootX, &rootY, &child);
        // XDND packs the point into one value, x in the upper 16 bits and y in the lower: (300,
        // 40) gives 300 * 65536 + 40 = 19660840.
        return (long(rootX) << 16) | rootY;
    }
};

} // namespace

int offerFromAnotherProgram(uint64_t window, const std::string& type, const Pump& pumpUntil)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return -1;
    const ForeignSource source(display, window);
    // The top byte holds the protocol version, 5. Bit 0 stays clear, which says that the message
    // itself lists the types: one here, and zeros for the other two.
    source.send("XdndEnter", 5L << 24, long(source.atom(type.c_str())), 0, 0);
    source.send("XdndPosition", 0, source.rootPoint(30, 40), CurrentTime, long(source.atom("XdndActionCopy")));
    // -1 means no answer yet, so a refusal (0) ends the wait as well as an acceptance (1).
    int accepted = -1;
    pumpUntil([&] {
        // XNextEvent blocks on an empty queue. Asking XPending first lets the condition return, so
        // that the UI loop can run on and produce the answer.
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == ClientMessage && event.xclient.message_type == source.atom("XdndStatus"))
                accepted = int(event.xclient.data.l[1] & 1);
        }
        return accepted != -1;
    });
    // Sent after a refusal or a missing answer too, so the target does not go on taking the drag
    // as being over it.
    source.send("XdndLeave", 0, 0, 0, 0);
    return accepted;
}

bool dropFilesFromAnotherProgram(const std::string& displayName, uint64_t window, int x, int y,
                                 const std::string& uriList, const std::function<void()>& whileOver)
{
    Display* display = XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str());
    if (display == nullptr)
        return false;
    // Closes the connection on every return below.
    const ForeignSource source(display, window);
    const Atom uriType = source.atom("text/uri-list");
    // The target fetches the data through this selection, so the source must own it before the
    // target can ask.
    XSetSelectionOwner(display, source.atom("XdndSelection"), source.self, CurrentTime);
    // Answers requests for the data until `done` (or a hang).
    auto serveUntil = [&](const std::function<bool(const XEvent&)>& done) {
        // Every wait gets the full limit anew: one for the status, another for the end of the
        // drop.
        const auto end = std::chrono::steady_clock::now() + kHangGuard;
        while (std::chrono::steady_clock::now() < end) {
            while (XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
                // Requests are answered in whichever wait they come, since a target may ask for
                // the data while the drag is still over it. Other events go to `done`.
                if (event.type == SelectionRequest) {
                    const XSelectionRequestEvent& request = event.xselectionrequest;
                    XEvent reply{};
                    reply.xselection.type = SelectionNotify;
                    reply.xselection.requestor = request.requestor;
                    reply.xselection.selection = request.selection;
                    reply.xselection.target = request.target;
                    reply.xselection.time = request.time;
                    // None tells the requestor that it gets no data; this stands for types other
                    // than text/uri-list.
                    reply.xselection.property = None;
                    if (request.target == uriType && request.property != None) {
                        // The data must be in the property before the notification goes out,
                        // because the requestor reads it as soon as it is told.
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
    source.send("XdndEnter", 5L << 24, long(uriType), 0, 0);
    source.send("XdndPosition", 0, source.rootPoint(x, y), CurrentTime, long(source.atom("XdndActionCopy")));
    bool accepted = false;
    // Ends at the first XdndStatus, whatever it says; bit 0 holds the verdict. `answered` stays
    // false when the time ran out.
    const bool answered = serveUntil([&](const XEvent& event) {
        if (event.type != ClientMessage || event.xclient.message_type != source.atom("XdndStatus"))
            return false;
        accepted = (event.xclient.data.l[1] & 1) != 0;
        return true;
    });
    bool finished = false;
    if (answered && accepted) {
        // Runs on this thread between the answer and the drop; requests for the data wait in the
        // queue meanwhile.
        if (whileOver)
            whileOver();
        // The drop carries no data. The target now asks for the selection, which the wait below
        // serves until XdndFinished comes.
        source.send("XdndDrop", 0, CurrentTime, 0, 0);
        serveUntil([&](const XEvent& event) {
            if (event.type != ClientMessage || event.xclient.message_type != source.atom("XdndFinished"))
                return false;
            // Bit 0 says whether the target took the drop; without an answer `finished` stays
            // false.
            finished = (event.xclient.data.l[1] & 1) != 0;
            return true;
        });
    } else {
        source.send("XdndLeave", 0, 0, 0, 0);
    }
    return finished;
}

} // namespace testing_support

/*
 * Plays the target's side of XDND on a thread that polls its own X connection. An XdndEnter
 * settles whether files are offered, each XdndPosition is answered from that, and an XdndDrop asks
 * for the data, which comes back later as a SelectionNotify. The constructor uses the connection
 * before the thread starts and the destructor after it has ended, so one thread at a time touches
 * it. Results reach the test's thread through the mutex and the atomic flags.
 */
#include "XdndForeignTarget.h"
#include "XdndMessage.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>

namespace testing_support {

// Keeps the Xlib types out of the header. It has no destructor of its own: the owner closes the
// display once the thread has ended.
struct ForeignDropTarget::Connection {
    Display* display = nullptr;
    ::Window self = 0;

    Atom atom(const char* name) const { return XInternAtom(display, name, False); }
    // The text of an atom, empty for None; Xlib's copy is freed here.
    std::string name(Atom atom) const
    {
        char* text = atom != None ? XGetAtomName(display, atom) : nullptr;
        std::string out = text != nullptr ? text : "";
        if (text != nullptr)
            XFree(text);
        return out;
    }
    void send(::Window to, const char* message, long l1, long l2, long l3, long l4) const
    {
        sendXdndMessage(display, self, to, to, message, l1, l2, l3, l4);
    }
    // The bytes of a property of a window, deleted when asked.
    std::vector<unsigned char> property(::Window window, Atom property, bool remove) const
    {
        Atom actual = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* value = nullptr;
        std::vector<unsigned char> bytes;
        // The limit counts 32-bit units, so up to 4 MiB are read. Xlib hands format 32 values over
        // as longs, whatever their size: three atoms make 24 bytes where a long has 8.
        if (XGetWindowProperty(display, window, property, 0, 1 << 20, remove ? True : False, AnyPropertyType, &actual,
                               &format, &count, &after, &value) == Success &&
            value != nullptr)
            bytes.assign(value, value + count * (format == 32 ? sizeof(long) : size_t(format / 8)));
        if (value != nullptr)
            XFree(value);
        return bytes;
    }
};

ForeignDropTarget::ForeignDropTarget(const std::string& display, int x, int y) : connection_(new Connection)
{
    Connection& c = *connection_;
    c.display = XOpenDisplay(display.empty() ? nullptr : display.c_str());
    if (c.display == nullptr)
        return;
    c.self = XCreateSimpleWindow(c.display, DefaultRootWindow(c.display), x, y, 200, 200, 0, 0, 0xFFFFFF);
    // A long, not an int: Xlib reads format 32 data as an array of longs.
    const long version = 5;
    XChangeProperty(c.display, c.self, c.atom("XdndAware"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&version), 1);
    XStoreName(c.display, c.self, "Foreign drop target");
    XMapRaised(c.display, c.self);
    // Window, XdndAware and mapping have reached the server before ready() turns true, so a source
    // can find the target from then on.
    XSync(c.display, False);
    ready_ = true;
    // Started last, when the connection and the window it serves are complete.
    thread_ = std::thread([this] { serve(); });
}

ForeignDropTarget::~ForeignDropTarget()
{
    // The order matters: the thread still uses the window and the connection until it is joined.
    // When the display could not be opened there is no thread to join.
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    if (connection_->display != nullptr) {
        XDestroyWindow(connection_->display, connection_->self);
        XCloseDisplay(connection_->display);
    }
}

std::vector<std::string> ForeignDropTarget::offeredTypes() const
{
    std::lock_guard lock(mutex_);
    // Copied under the lock, as the thread may replace the list at the next drag.
    return types_;
}

std::string ForeignDropTarget::droppedUriList() const
{
    std::lock_guard lock(mutex_);
    return uriList_;
}

void ForeignDropTarget::serve()
{
    const Connection& c = *connection_;
    const Atom uriList = c.atom("text/uri-list");
    const Atom received = c.atom("FOREIGN_DROP");
    ::Window source = 0;
    // Kept from one XdndEnter to the next: the position and drop messages do not repeat the types.
    bool offersFiles = false;
    while (!stop_) {
        while (XPending(c.display) > 0) {
            XEvent event;
            XNextEvent(c.display, &event);
            // The answer to the request made at the drop. A property of None means that the source
            // gave no data, which is reported like an empty list.
            if (event.type == SelectionNotify) {
                const std::vector<unsigned char> bytes =
                    event.xselection.property != None ? c.property(c.self, received, true) : std::vector<unsigned char>{};
                {
                    // Held for the assignment alone, so a reader does not wait for the messages
                    // below.
                    std::lock_guard lock(mutex_);
                    uriList_.assign(bytes.begin(), bytes.end());
                }
                c.send(source, "XdndFinished", bytes.empty() ? 0 : 1, bytes.empty() ? None : long(c.atom("XdndActionCopy")),
                       0, 0);
                // Set after the list is stored, so whoever sees dropped() true finds the text in
                // droppedUriList().
                dropped_ = !bytes.empty();
                continue;
            }
            if (event.type != ClientMessage)
                continue;
            const XClientMessageEvent& message = event.xclient;
            const std::string kind = c.name(message.message_type);
            if (kind == "XdndEnter") {
                source = ::Window(message.data.l[0]);
                std::vector<std::string> types;
                // Bit 0 set means that the full list of types lies in a property on the source's
                // window. It is read without deleting, as it belongs to the source.
                if ((message.data.l[1] & 1) != 0) {
                    const std::vector<unsigned char> list = c.property(source, c.atom("XdndTypeList"), false);
                    // Steps by whole longs, since the atoms were handed over that way.
                    for (size_t at = 0; at + sizeof(long) <= list.size(); at += sizeof(long))
                        types.push_back(c.name(Atom(*reinterpret_cast<const long*>(list.data() + at))));
                } else {
                    // Otherwise the message carries up to three types in its last three values,
                    // with None in unused places.
                    for (int i = 2; i < 5; ++i)
                        if (message.data.l[i] != None)
                            types.push_back(c.name(Atom(message.data.l[i])));
                }
                offersFiles = false;
                for (const std::string& type : types)
                    offersFiles = offersFiles || type == "text/uri-list";
                // Held to the end of this branch, just for the hand-over; the names were fetched
                // from the server before it.
                std::lock_guard lock(mutex_);
                types_ = std::move(types);
            } else if (kind == "XdndPosition") {
                // Accepts by the types alone, wherever the pointer is. The zeros give no
                // rectangle, so the source goes on reporting moves.
                c.send(source, "XdndStatus", offersFiles ? 1 : 0, 0, 0,
                       offersFiles ? long(c.atom("XdndActionCopy")) : None);
            } else if (kind == "XdndDrop") {
                // Asks with the drop's own timestamp and returns to the loop; XdndFinished follows
                // when the data is there. Without files there is nothing to fetch, so the refusal
                // goes out at once.
                if (offersFiles)
                    XConvertSelection(c.display, c.atom("XdndSelection"), uriList, received, c.self,
                                      Time(message.data.l[2]));
                else
                    c.send(source, "XdndFinished", 0, None, 0, 0);
                XFlush(c.display);
            }
        }
        // Keeps the polling cheap, and is short enough that the destructor's join returns soon.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace testing_support

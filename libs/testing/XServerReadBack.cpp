/*
 * Asks the X server about windows that may belong to another connection, by their ids. Each
 * function opens a connection for its one question, and the guard struct closes it on every return
 * path. The answers come from the server, not from what the code under test believes it drew or
 * set. Without a connection the functions return an empty list or false.
 */
#include "XServerReadBack.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <memory>

namespace native_window_test {

namespace x_read_back {

// Holds the connection for one call; display stays null when it could not be opened, so callers
// check it first.
struct Connection {
    Display* display = XOpenDisplay(nullptr);
    ~Connection()
    {
        if (display != nullptr)
            XCloseDisplay(display);
    }
};

} // namespace x_read_back

std::vector<uint32_t> readPixels(uint64_t window, const OV::GP::Rect& rect)
{
    x_read_back::Connection connection;
    if (connection.display == nullptr)
        return {};
    // The rectangle must lie inside the window, or the server answers with a BadMatch error.
    XImage* image = XGetImage(connection.display, Window(window), rect.left, rect.top, unsigned(rect.width()),
                              unsigned(rect.height()), AllPlanes, ZPixmap);
    if (image == nullptr)
        return {};
    std::vector<uint32_t> pixels;
    pixels.reserve(size_t(rect.width()) * size_t(rect.height()));
    // Row by row: in a rectangle 10 wide, the pixel at (3, 2) lands at index 23. The mask clears
    // whatever the server keeps above the 24 colour bits.
    for (int32_t y = 0; y < rect.height(); ++y)
        for (int32_t x = 0; x < rect.width(); ++x)
            pixels.push_back(uint32_t(XGetPixel(image, x, y)) & 0xFFFFFFu);
    XDestroyImage(image);
    return pixels;
}

std::vector<OV::GP::Rect> shapeRectangles(uint64_t window)
{
    x_read_back::Connection connection;
    if (connection.display == nullptr)
        return {};
    int count = 0;
    int ordering = 0;
    XRectangle* rects = XShapeGetRectangles(connection.display, Window(window), ShapeBounding, &count, &ordering);
    std::vector<OV::GP::Rect> result;
    // The server gives a position and a size, the result holds edges: x 5 with width 10 becomes
    // left 5, right 15.
    for (int i = 0; i < count; ++i)
        result.push_back({rects[i].x, rects[i].y, rects[i].x + rects[i].width, rects[i].y + rects[i].height});
    if (rects != nullptr)
        XFree(rects);
    return result;
}

bool isMapped(uint64_t window)
{
    x_read_back::Connection connection;
    XWindowAttributes attributes;
    // The attributes are read once the query has filled them. A mapped window under an unmapped
    // parent counts as mapped too.
    return connection.display != nullptr &&
           XGetWindowAttributes(connection.display, Window(window), &attributes) != 0 &&
           attributes.map_state != IsUnmapped;
}

bool sendEventToGoneWindow()
{
    x_read_back::Connection connection;
    if (connection.display == nullptr)
        return false;
    Display* display = connection.display;
    const Window gone = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
    // Requests of one connection are handled in order, so the window is gone when the event below
    // reaches the server.
    XDestroyWindow(display, gone);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = gone;
    event.xclient.format = 32;
    event.xclient.message_type = XInternAtom(display, "TESSARO_TEST_WAKE", False);
    XSendEvent(display, gone, False, NoEventMask, &event);
    // Brings the BadWindow error in before the return. It goes to the process's Xlib error
    // handler, and the default one ends the program.
    XSync(display, False);
    return true;
}

} // namespace native_window_test

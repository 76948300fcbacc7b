/*
 * Reads the cursor over a short connection to the server DISPLAY names and copies it into plain
 * values, so nothing of Xlib's outlives the call.
 */
#include "XCursorImage.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace native_window_test {

CursorImage currentCursorImage()
{
    // Width 0 stands until a cursor was read, so the early returns need no error value.
    CursorImage image;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return image;
    int eventBase = 0;
    int errorBase = 0;
    if (XFixesQueryExtension(display, &eventBase, &errorBase)) {
        if (XFixesCursorImage* shown = XFixesGetCursorImage(display)) {
            image.width = shown->width;
            image.height = shown->height;
            image.hotX = shown->xhot;
            image.hotY = shown->yhot;
            // Xlib hands the pixels as longs, one ARGB word in each.
            for (size_t i = 0; i < size_t(shown->width) * size_t(shown->height); ++i)
                image.pixels.push_back(uint32_t(shown->pixels[i]));
            // The pixels lie in the same block, so this comes after the copy.
            XFree(shown);
        }
    }
    XCloseDisplay(display);
    return image;
}

} // namespace native_window_test

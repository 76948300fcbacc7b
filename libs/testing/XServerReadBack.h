#pragma once
// What the X server holds of a window, read back over a connection of the
// test's own (no Xlib types here: Xlib's macros stay in one file).

#include "platform/Rect.h"

#include <cstdint>
#include <vector>

namespace native_window_test {

// The window's pixels in the rectangle (its own coordinates) as 0x00RRGGBB.
std::vector<uint32_t> readPixels(uint64_t window, const OV::GP::Rect& rect);
// The rectangles of the window's bounding shape.
std::vector<OV::GP::Rect> shapeRectangles(uint64_t window);
// True while the window is mapped.
bool isMapped(uint64_t window);
// Sends an event to a window that was just destroyed and waits for the
// server's answer; false when no connection could be made.
bool sendEventToGoneWindow();

} // namespace native_window_test

#pragma once
// The cursor the X server shows now, read back over a connection of the
// test's own (XFixes; no Xlib types here).

#include <cstdint>
#include <vector>

namespace native_window_test {

struct CursorImage {
    int32_t width = 0;
    int32_t height = 0;
    int32_t hotX = 0;
    int32_t hotY = 0;
    std::vector<uint32_t> pixels; // 0xAARRGGBB, rows from the top
};

// Width 0 when the server cannot say.
CursorImage currentCursorImage();

} // namespace native_window_test

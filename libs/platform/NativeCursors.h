#pragma once
// The windowing layer's cursor numbers on SDL's system cursors. Cursors are
// made on first use and dropped before video stops (SDL frees them then).

#include <cstdint>

namespace platform::native_cursors {

// Shows the cursor of the number (out of range: the arrow); kCursorHidden
// hides the pointer.
void show(int32_t cursor);
void forgetAll();

} // namespace platform::native_cursors

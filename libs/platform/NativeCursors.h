#pragma once
// The windowing layer's cursor numbers on SDL's system cursors. Cursors are
// made on first use and dropped before video stops (SDL frees them then).

#include "platform/NativeWindow.h"

#include <cstdint>

namespace platform::native_cursors {

// Numbers from here on name cursors the program drew itself.
constexpr int32_t kFirstDrawnCursor = 64;
constexpr int32_t kDrawnCursorLimit = 16;

// Shows the cursor of the number (out of range: the arrow); kCursorHidden
// hides the pointer.
void show(int32_t cursor);
void forgetAll();

// A system cursor's number or a drawn cursor that exists.
bool isCursor(int32_t cursor);
// Makes the drawn cursor of a number from kFirstDrawnCursor on (replacing
// one it had) of the picture, its hot spot clamped into it ((-1, -1): the
// centre). False when it cannot be made (no video, a number out of range).
// UI thread; the cursor lives until released or video stops.
bool makeDrawnCursor(int32_t cursor, const PixelView& picture, int32_t hotX, int32_t hotY);
// Frees it; a number of no drawn cursor changes nothing. A window showing it
// goes back to the arrow when the pointer next enters.
void releaseDrawnCursor(int32_t cursor);

} // namespace platform::native_cursors

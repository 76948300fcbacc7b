#pragma once
// Asks a window to close as a window manager's close box does: the ICCCM's
// WM_DELETE_WINDOW message (no Xlib types here: its macros stay in one file).

#include <string>

namespace testing_support {

// `window` as xwininfo prints it ("0x..."). False when the display could not
// be opened, the id is no number or the server refused the event.
bool requestWindowClose(const std::string& display, const std::string& window);

} // namespace testing_support

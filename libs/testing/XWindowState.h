#pragma once
// Asks the window manager to maximise or restore a window as its title bar's
// button does: the EWMH _NET_WM_STATE message for both maximised states, sent
// to the root window (no Xlib types here: its macros stay in one file).

#include <string>

namespace testing_support {

// `window` as xwininfo prints it ("0x..."). False when the display could not
// be opened, the id is no number or the server refused the event.
bool requestWindowMaximised(const std::string& display, const std::string& window, bool maximised);

} // namespace testing_support

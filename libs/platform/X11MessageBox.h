#pragma once
// A modal message box drawn with Xlib on a connection of its own, in this
// process (SDL's box forks, which a process with audio threads must not).

#include "platform/ConsoleMessageBox.h"

#include <optional>

namespace platform {

// The pressed button's code; nothing when the display cannot be opened.
// Enter presses the default button, Escape (and closing) the escape one, and
// so does `cancelFd` turning readable (-1: no such descriptor).
std::optional<int32_t> showX11MessageBox(const ConsoleMessageBoxRequest& request, size_t escapeIndex,
                                         int cancelFd = -1);

} // namespace platform

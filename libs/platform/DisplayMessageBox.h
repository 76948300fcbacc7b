#pragma once
// The message box on the display: a modal box on the X server, shown on the
// thread that opened video (the UI thread). Enter presses the default
// button, Escape the declining one (see decliningButton).

#include "platform/ConsoleMessageBox.h"

#include <optional>

namespace platform {

// On the UI thread once its event pump has opened video, and again before it
// closes it. Boxes show on the display only on that thread and only while
// video runs on an X display (not the offscreen or dummy driver).
void enableDisplayMessageBoxes();
void disableDisplayMessageBoxes();
bool displayMessageBoxesAvailable();

// Any thread (a quit by signal): the box on screen, and every later one, is
// answered at once with its declining button.
void declineDisplayMessageBoxes();

// The pressed button's code; nothing when no box could be shown here.
std::optional<int32_t> showDisplayMessageBox(const ConsoleMessageBoxRequest& request);

} // namespace platform

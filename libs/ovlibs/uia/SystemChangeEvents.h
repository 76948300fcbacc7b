#pragma once
// What changes for the whole program rather than one window: the keyboard
// layout (the key tables follow it) and the display configuration (the
// monitor list is rebuilt while it is tracked, and the application hears
// 10005). Installed while the application's loop is open.

namespace OV::UIA {

void startSystemChangeEvents();
void stopSystemChangeEvents();

} // namespace OV::UIA

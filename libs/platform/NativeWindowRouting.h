#pragma once
// What the UI event pump hands to the native windows: every SDL event it
// takes, and the end of video (cursors and windows die with it).

#include <SDL2/SDL.h>

namespace platform::native_window_routing {

// Window, input, keymap, display and paint events go to their window or to
// the application sink; others are ignored.
void route(const SDL_Event& event);
// Before SDL's video stops.
void videoStopping();
// After video started: the hints and event states the windows rely on.
void videoStarted();

} // namespace platform::native_window_routing

#pragma once
// The X side of a native window: what SDL does not set on the X window.
// No Xlib types here, so that only NativeWindowX11.cpp includes Xlib.

#include "platform/NativeWindow.h"
#include "platform/Rect.h"

#include <SDL2/SDL.h>

#include <cstdint>

namespace platform::native_x11 {

// 0 when the window is not on X.
uint64_t windowOf(SDL_Window* window);
// Window type, owner, input hint and decorations, before the window is first
// mapped.
void applyProperties(SDL_Window* window, const NativeWindowOptions& options, SDL_Window* owner);
// True when a window manager runs on the window's screen (without one the
// window takes minimised, maximised and full-screen states itself).
bool hasWindowManager(SDL_Window* window);
// Client rectangle on the screen, read from the server.
bool clientRect(SDL_Window* window, OV::GP::Rect& rect);
// The size limits as the window's normal hints (0: none), without a resize:
// SDL's own setters also resize the window to the size SDL last heard of,
// which, while the window manager resizes it, undoes the manager's newer
// size. False when the window is not on X.
bool setSizeHints(SDL_Window* window, int32_t minWidth, int32_t minHeight, int32_t maxWidth, int32_t maxHeight);
// Pixels of alpha 0 are outside the window.
void setShape(SDL_Window* window, const PixelView& view);
// Sends pixels in the window's own SDL pixel format (rows `pitch` bytes apart)
// to `area` of the window through the connection, so that the window needs
// no picture of its own in shared memory. False when the window is not on X.
bool putPixels(SDL_Window* window, const void* pixels, int32_t pitch, const OV::GP::Rect& area);
// Returns once the server has drawn what was put (as SDL's own window
// surface does), so that a reader on another connection sees it.
void flush(SDL_Window* window);
// Lets go of the pointer grab SDL holds (its capture, the press's implicit
// grab), so that another connection can take it.
void releasePointer(SDL_Window* window);
// Tells SDL of the releases of the buttons (SDL_BUTTON masks) it did not see
// while another connection held the pointer, so that its next press counts.
void sendButtonReleases(SDL_Window* window, uint32_t buttons);
// The X keysym of the key with the SDL scan code under the modifiers (SDL's
// KMOD_*) on the current layout: dead keys are dead_*; 0 for none.
uint32_t keysymOf(SDL_Window* window, int32_t scancode, uint16_t modifiers);
// From now on an event sent to a window that has gone in the meantime (SDL's
// wake-up of a window just destroyed, say) is no error: Xlib's own handler
// would end the process when the server reports it. Other errors go to the
// handler that was there. Before SDL's video starts, so SDL keeps it too.
void tolerateEventsToGoneWindows();
// A lost connection to the display ends the process at once: the default
// handler's exit ran the static destructors, whose window teardown then
// waited forever for replies on the dead connection.
void endProcessWhenDisplayIsLost();

} // namespace platform::native_x11

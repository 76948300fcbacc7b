/*
 * Reads modifiers, mouse buttons and key characters from SDL on each call and keeps no state of
 * its own.
 */
#include "platform/KeyboardState.h"

#include <SDL2/SDL.h>

namespace platform {

HeldKeys heldKeysFromModState(uint32_t modState)
{
    HeldKeys held;
    // The shift, ctrl, alt and gui masks each cover the left and the right key, so either one sets
    // the flag.
    held.shift = (modState & KMOD_SHIFT) != 0;
    held.ctrl = (modState & KMOD_CTRL) != 0;
    held.alt = (modState & KMOD_ALT) != 0;
    held.win = (modState & KMOD_GUI) != 0;
    held.capsLock = (modState & KMOD_CAPS) != 0;
    held.numLock = (modState & KMOD_NUM) != 0;
    return held;
}

HeldKeys heldKeys()
{
    return heldKeysFromModState(uint32_t(SDL_GetModState()));
}

uint32_t heldMouseButtons()
{
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return 0;
    const uint32_t state = SDL_GetGlobalMouseState(nullptr, nullptr);
    uint32_t buttons = 0;
    // Mapped bit by bit because the orders differ: SDL's middle button is 2 and its right 4, here
    // right is 2 and middle 4.
    if (state & SDL_BUTTON_LMASK)
        buttons |= kMouseLeft;
    if (state & SDL_BUTTON_RMASK)
        buttons |= kMouseRight;
    if (state & SDL_BUTTON_MMASK)
        buttons |= kMouseMiddle;
    return buttons;
}

char32_t keyCharacter(int32_t usage)
{
    if (usage <= SDL_SCANCODE_UNKNOWN || usage >= SDL_NUM_SCANCODES)
        return 0;
    const SDL_Keycode key = SDL_GetKeyFromScancode(SDL_Scancode(usage));
    // Keys without a character (dead keys included) carry the scan-code mask.
    if (key <= 0 || (key & SDLK_SCANCODE_MASK) != 0)
        return 0;
    // F1 never gets here, as its key code has the mask; Return does, with 13.
    return char32_t(key);
}

} // namespace platform

#pragma once
// What the keyboard and mouse hold now, and what a key types on the current
// layout, from SDL. Characters follow the layout SDL last read: after a
// keymap change (SDL_KEYMAPCHANGED) the caller reads them again.

#include <cstdint>

namespace platform {

struct HeldKeys {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool win = false;
    bool capsLock = false; // toggled on
    bool numLock = false;  // toggled on
};

// As SDL tracks them for the focused window.
HeldKeys heldKeys();
// From the modifier state a key event carries (SDL_Keymod bits).
HeldKeys heldKeysFromModState(uint32_t modState);

constexpr uint32_t kMouseLeft = 1;
constexpr uint32_t kMouseRight = 2;
constexpr uint32_t kMouseMiddle = 4;
// The buttons held anywhere on the screen; 0 without video.
uint32_t heldMouseButtons();

// The character the key (a USB usage) types with no modifier and no dead key
// pending; 0 when it types none.
char32_t keyCharacter(int32_t usage);

} // namespace platform

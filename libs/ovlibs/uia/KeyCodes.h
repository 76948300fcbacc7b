#pragma once
// Key values (a character or key code with the modifier bits) and position
// codes (the physical key on a US keyboard) from the platform's key input.
// Platform key codes are USB keyboard usages (SDL's scan codes). The tables
// belong to the UI thread.

#include "platform/KeyboardState.h"

#include <cstdint>

namespace OV::UIA {

constexpr uint32_t kKeyShift = 0x10000000;
constexpr uint32_t kKeyCtrl = 0x20000000;
constexpr uint32_t kKeyAlt = 0x40000000;
constexpr uint32_t kKeyCapsLockOn = 0x02000000;
constexpr uint32_t kKeyWin = 0x01000000;
constexpr uint32_t kKeyNumericKeypad = 0x00800000;
constexpr uint32_t kKeyFunction = 0x00010000;
// The key part of a key value: the character or code and the function bit.
constexpr uint32_t kKeyPartMask = 0x0001FFFF;

// Special key codes.
constexpr uint32_t kKeyEsc = 1;
constexpr uint32_t kKeyBackspace = 2;
constexpr uint32_t kKeyTab = 3;
constexpr uint32_t kKeyCapsLock = 4;
constexpr uint32_t kKeyEnter = 5;
constexpr uint32_t kKeyShiftKey = 6;
constexpr uint32_t kKeyCtrlKey = 7;
constexpr uint32_t kKeyInsert = 8;
constexpr uint32_t kKeyDelete = 9;
constexpr uint32_t kKeyHome = 10;
constexpr uint32_t kKeyEnd = 11;
constexpr uint32_t kKeyPageUp = 12;
constexpr uint32_t kKeyPageDown = 13;
constexpr uint32_t kKeyUp = 14;
constexpr uint32_t kKeyDown = 15;
constexpr uint32_t kKeyLeft = 16;
constexpr uint32_t kKeyRight = 17;
constexpr uint32_t kKeyNumLock = 18;
constexpr uint32_t kKeySpace = 32;
constexpr uint32_t keyF(int32_t n) { return kKeyFunction + uint32_t(n); }

struct TranslatedKey {
    uint32_t key = 0;      // with the modifier bits
    int32_t position = -1; // -1: none
};

// Fills the fixed entries of the layout table and the position table, then
// reads the layout. Called at start-up; translation builds them when needed.
void buildKeyTables();
// Reads the character of every key the table does not fix from the current
// layout (start-up and after a keymap change).
void refreshLayout();

// `scancode` is the platform's scan code of the key; key-up translation
// caches the key's character for the layout table. The first form takes the
// modifiers and toggles held now, the second those a key event carries.
TranslatedKey translateKey(int32_t scancode, bool cache);
TranslatedKey translateKey(int32_t scancode, bool cache, const platform::HeldKeys& held);

// The modifier bits held now; 0 unless Shift, Ctrl, Alt or Caps Lock is
// active (Win on its own reports nothing).
uint32_t currentModifiers();
uint32_t modifierBits(const platform::HeldKeys& held);
// Bits 1 left, 2 right, 4 middle.
uint32_t currentMouseButtons();

// Process-wide: a text field has the keyboard, so typed letters are text.
void setTextEntryActive(bool active);
bool isTextEntryActive();

} // namespace OV::UIA

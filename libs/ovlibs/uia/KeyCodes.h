#pragma once
// Key values (a character or key code with the modifier bits) and position
// codes (the physical key on a US keyboard) from the platform's key input.

#include <cstdint>

namespace OV::UIA {

constexpr uint32_t kKeyShift = 0x10000000;
constexpr uint32_t kKeyCtrl = 0x20000000;
constexpr uint32_t kKeyAlt = 0x40000000;
constexpr uint32_t kKeyCapsLockOn = 0x02000000;
constexpr uint32_t kKeyWin = 0x01000000;
constexpr uint32_t kKeyNumericKeypad = 0x00800000;
constexpr uint32_t kKeyFunction = 0x00010000;

struct TranslatedKey {
    uint32_t key = 0;      // with the modifier bits
    int32_t position = -1; // -1: none
};

// `scancode` is the platform's (SDL) scan code of the key; key-up translation
// caches the key's character for the layout table.
TranslatedKey translateKey(int32_t scancode, bool cache);
// The modifier bits held now.
uint32_t currentModifiers();

} // namespace OV::UIA

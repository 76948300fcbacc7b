#pragma once
// Physical keys as USB HID keyboard usages (the numbering SDL's scan codes
// use) and their PC set-1 scan codes, for the layout-independent key tables.

#include <cstdint>

namespace platform {

namespace KeyUsage {
constexpr int32_t kA = 4;
constexpr int32_t kZ = 29;
constexpr int32_t kY = 28;
constexpr int32_t k1 = 30;
constexpr int32_t k0 = 39;
constexpr int32_t kReturn = 40;
constexpr int32_t kEscape = 41;
constexpr int32_t kBackspace = 42;
constexpr int32_t kTab = 43;
constexpr int32_t kSpace = 44;
constexpr int32_t kF1 = 58;
constexpr int32_t kF12 = 69;
constexpr int32_t kInsert = 73;
constexpr int32_t kHome = 74;
constexpr int32_t kPageUp = 75;
constexpr int32_t kDelete = 76;
constexpr int32_t kEnd = 77;
constexpr int32_t kPageDown = 78;
constexpr int32_t kRight = 79;
constexpr int32_t kLeft = 80;
constexpr int32_t kDown = 81;
constexpr int32_t kUp = 82;
constexpr int32_t kNumLock = 83;
constexpr int32_t kKeypadDivide = 84;
constexpr int32_t kKeypadMultiply = 85;
constexpr int32_t kKeypadMinus = 86;
constexpr int32_t kKeypadPlus = 87;
constexpr int32_t kKeypadEnter = 88;
constexpr int32_t kKeypad1 = 89; // through kKeypad9 = 97
constexpr int32_t kKeypad0 = 98;
constexpr int32_t kKeypadPeriod = 99;
} // namespace KeyUsage

// Keys of the numeric keypad block (Num Lock through the keypad's period).
constexpr bool isKeypadUsage(int32_t usage)
{
    return usage >= KeyUsage::kNumLock && usage <= KeyUsage::kKeypadPeriod;
}

// The set-1 scan code of a usage without its 0xE0 prefix; -1 for keys a PC
// keyboard does not have.
int32_t setOneScanCode(int32_t usage);

} // namespace platform

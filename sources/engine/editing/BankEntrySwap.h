#pragma once
// Reordering the instruments of a rack slot's bank, as the bank view asks:
// two entries change places with everything that names them by program
// index (assignments, script owners, undo histories). Editing thread; the
// swap holds the slot's edit lock.

#include <cstdint>

class BEngine;

inline constexpr int32_t kSwapBankEntries = 1;

// With mode kSwapBankEntries, entries x and y (0..127) of slot `slot`
// change places; an empty entry takes the other's instrument. Other modes,
// an empty slot and bad indexes change nothing.
void SwapBankEntries(BEngine& engine, int32_t slot, int32_t mode, int32_t x, int32_t y);

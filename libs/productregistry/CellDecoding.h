#pragma once
// The enciphered cells of the registry's shipped databases: each cell's key is
// one number of a Mersenne Twister stream (MT19937) from a fixed seed, chosen
// by the row's key index, and the cell is the registry string cipher's text
// under that number's decimal digits.

#include <cstdint>
#include <string>

namespace OV::VT3 {

// The seed the database tool enciphers with; it must stay as it is, or every
// shipped database becomes unreadable.
inline constexpr uint32_t kCellKeySeed = 0x7E55A20Bu;

// Key streams grow with the highest index asked for and are kept for the
// process: an index from a file past this many outputs is refused rather
// than allowed to fill memory.
inline constexpr int64_t kMaxCellKeyIndex = (int64_t{1} << 22) - 1;

// Output number `index` (from 0) of MT19937 seeded with `seed`. False for a
// negative index or one past kMaxCellKeyIndex. Any thread.
bool cellKeyNumber(int64_t index, uint32_t seed, uint32_t& number);

// The plain text of a stored cell; false (`plain` empty) when the index has no
// key or the cell is no base64. An empty cell stays empty. Any thread.
bool decodeCell(const std::string& stored, int64_t index, uint32_t seed, std::string& plain);

} // namespace OV::VT3

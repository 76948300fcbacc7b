#pragma once
// Tests of plain texts and numbers read at a position inside a text.

#include <cstdint>
#include <string>

namespace OV::GP {

// True for a text that is not empty and holds only bytes 1 to 127.
bool isPlainASCII(const std::string& text);

// A decimal number read from `start`, in the classic locale. The end position
// (the text's length when the number ends it), or -1 when none is there or the
// text holds a byte outside 1 to 127.
int32_t parseFloatAt(const std::string& text, int32_t start, float& value);
int32_t parseUIntAt(const std::string& text, int32_t start, uint32_t& value);
// A hexadecimal number read from `start`: the number of characters read, or -1
// when the start is at or past the end, nothing is read or the value does not
// fit 32 bits. The value is stored only on success.
int32_t parseHexAt(const std::string& text, int32_t start, uint32_t& value);

} // namespace OV::GP

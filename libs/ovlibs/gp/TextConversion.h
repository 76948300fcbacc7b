#pragma once
// Conversions from the program's UTF-8 text to code pages and UTF-16, case mapping
// in place, and small in-place editing helpers for strings.

#include "gp/TextEncoding.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace OV::GP {

// The inverse of convertToUTF8 with the same encoding codes (percent-encoding is not
// produced: code 4 gives UTF-8). Raw UTF-8 (code 6) copies `length` bytes; the other
// codes convert the text up to the count or its first NUL, whichever comes first.
// *replacedCharacters (when given) tells whether a character had to become the code
// page's default "?". A text that cannot be converted gives an empty string.
std::string convertFromUTF8(const char* text, size_t length, int32_t encoding, bool* replacedCharacters = nullptr);

// The text when every byte is 1..127, else an empty string.
std::string toASCII(const std::string& text);
std::string toASCII(const char* text);
// The same test under the name the encoding helpers use.
inline std::string asciiOnly(const std::string& text) { return toASCII(text); }

// Case mapping of the code points below 0x10000, in place. The walk stops at the first
// character whose mapped form needs another number of UTF-8 bytes: it and the rest stay
// as they are. Invalid UTF-8 throws std::out_of_range (kInvalidUTF8Message).
void toUpperUTF8(std::string& text);
void toUpperUTF8(std::string& text, size_t start, size_t count);
void toLowerUTF8(std::string& text);

// Keeps every byte: one that starts no valid sequence becomes the lone surrogate
// U+DC00 + byte, which toUTF8 turns back into that byte.
std::u16string utf8ToWide(const std::string& text);
std::u16string utf8ToWide(const char* text);

// 0..15 for 0-9, A-F and a-f.
bool hexDigitValue(char32_t character, uint8_t& value);

// Lower-case 8-4-4-4-12 text of the bytes in their stored order.
std::string uuidToString(std::span<const uint8_t, 16> bytes);

void replaceChar(std::string& text, char character, char replacement);
// An empty replacement erases the character.
void replaceCharWithText(std::string& text, char character, const std::string& replacement);
// Searching goes on after each inserted replacement; an empty search text does nothing.
void replaceAll(std::string& text, const std::string& search, const std::string& replacement);
// The characters trimming removes: blanks always; line breaks add LF, FF, CR
// and 0x1C..0x1F; tabs add TAB and VT.
std::string whitespaceSet(bool lineBreaks, bool tabs);
// Removes the characters of whitespaceSet.
void trimWhitespace(std::string& text, bool lineBreaks, bool tabs, bool leading, bool trailing);

} // namespace OV::GP

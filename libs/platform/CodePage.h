#pragma once
// Conversions between UTF-16 and the 8-bit and 7-bit code pages that older files,
// settings and URLs use. Nothing here fails: what cannot be converted is dropped
// or replaced, and the caller learns when a replacement was needed.

#include <cstddef>
#include <string>

namespace platform {

enum class CodePage {
    Windows1252,
    // The ANSI code page of the Western systems the old texts were written on.
    SystemAnsi,
    MacRoman,
    UTF7,
    UTF8,
};

// Bytes to UTF-16. Every supported code page yields at most one UTF-16 unit per
// input byte, so `out` must hold `count` units. Returns the number of units written.
// Bytes a single-byte code page leaves undefined become the code point of the same
// value (as the Western systems read them); broken UTF-7 or UTF-8 bytes are dropped.
size_t decodeCodePage(CodePage codePage, const char* bytes, size_t count, char16_t* out);

// UTF-16 to bytes. A character the code page lacks becomes "?" and sets
// *usedDefaultChar (when given); UTF-7 and UTF-8 never need that. Unpaired
// surrogates are dropped.
std::string encodeCodePage(CodePage codePage, const char16_t* text, size_t count, bool* usedDefaultChar);

} // namespace platform

#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Prepares typed value text for reading a number: drops every white-space
// character, lower-cases A to Z and turns every comma into a point
// (" -12,5 dB " -> "-12.5db"). At most 511 characters are kept.
//
// The result goes to the caller's buffer (or a returned string), never to a
// shared one, so parsers may run on any thread.
inline constexpr std::size_t kNormalizedValueTextCapacity = 512;

// Writes a zero-terminated text of at most outSize - 1 (and at most 511)
// characters; returns its length. A null text gives an empty text.
std::size_t NormalizeValueText(const char* text, char* out, std::size_t outSize);

std::string NormalizeValueText(std::string_view text);

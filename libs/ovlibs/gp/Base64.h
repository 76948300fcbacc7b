#pragma once
// Base64 texts of byte blocks, standard alphabet with padding, for payloads
// and documents that carry bytes as text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace OV::GP {

std::string encodeBase64(const uint8_t* bytes, size_t count);

// Throws std::logic_error: "error: missing padding in base64 input string"
// when the length is not a multiple of 4, "error: base64 decode error" for a
// character outside the alphabet or padding before the end, "internal error in
// libbase64" when the coder cannot run (encodeBase64 throws only that).
std::vector<uint8_t> decodeBase64(const char* text, size_t length);
inline std::vector<uint8_t> decodeBase64(const std::string& text) { return decodeBase64(text.data(), text.size()); }

} // namespace OV::GP

#pragma once
// CityHash64 (version 1.1, unseeded): the hash of interned texts, path elements
// and other hashed tables. Values are stable across builds and platforms.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace OV::GP {

uint64_t CityHash64(const char* data, size_t length);

inline uint64_t CityHash64(std::string_view text) { return CityHash64(text.data(), text.size()); }

} // namespace OV::GP

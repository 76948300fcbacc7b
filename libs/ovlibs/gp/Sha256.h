#pragma once
// SHA-256 (FIPS 180-4) of a byte range. Its own code, as MD5 is: the usage
// client hashes its id at every start, and loading the crypto library for
// that kept 3.4 MiB resident. Any thread, no state.

#include <array>
#include <cstddef>
#include <cstdint>

namespace OV::GP {

std::array<uint8_t, 32> Sha256(const void* data, size_t length) noexcept;

} // namespace OV::GP

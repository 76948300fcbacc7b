#pragma once
// MD5 (RFC 1321) of a byte range. Its own code, not the crypto library's: the
// patch header's check takes one of every file loaded, and loading that
// library for it kept 1.4 MiB resident in every start. Any thread, no state.

#include <array>
#include <cstddef>
#include <cstdint>

namespace OV::GP {

std::array<uint8_t, 16> Md5(const void* data, size_t length) noexcept;

} // namespace OV::GP

#pragma once
// The standard CRC-32 (ISO-HDLC, reflected polynomial 0xEDB88320) of a byte
// range, continued from `previous` (0 for a fresh checksum), so a checksum can
// be taken piece by piece: Crc32(b, m, Crc32(a, n, 0)) is the checksum of a
// followed by b. The one checksum of the project: zlib's crc32 gives the same.

#include <cstddef>
#include <cstdint>

namespace OV::GP {

uint32_t Crc32(const void* data, size_t length, uint32_t previous) noexcept;

} // namespace OV::GP

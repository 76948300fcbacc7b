#pragma once
// Random (version 4) UUIDs from the kernel's generator; any thread, no lock.

#include <array>
#include <cstdint>

namespace platform {

// The 16 bytes in RFC 4122 order: the time-low, time-mid and version fields
// big-endian, so the version sits in the high nibble of byte 6 and the
// variant (binary 10) in the top bits of byte 8.
using UuidBytes = std::array<uint8_t, 16>;

UuidBytes randomUuid();

} // namespace platform

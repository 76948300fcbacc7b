/*
 * Builds and splits integers byte by byte with shifts, so the pointers need no alignment; callers
 * must supply enough bytes for the width.
 */
#pragma once
// Fixed-order integer fields in byte buffers, whatever the host's own order.

#include <cstdint>

namespace OV::GP {

inline uint16_t loadLE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

inline uint32_t loadLE32(const uint8_t* p)
{
    // Each byte is widened to unsigned first: a byte of 0x80 or more shifted by 24 would overflow
    // int.
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// The high half is widened before the shift, which would be undefined on 32 bits.
inline uint64_t loadLE64(const uint8_t* p) { return loadLE32(p) | uint64_t{loadLE32(p + 4)} << 32; }

inline uint16_t loadBE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

inline uint32_t loadBE32(const uint8_t* p)
{
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

inline void storeLE16(uint8_t* p, uint16_t value)
{
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
}

inline void storeLE32(uint8_t* p, uint32_t value)
{
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

inline void storeLE64(uint8_t* p, uint64_t value)
{
    for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

} // namespace OV::GP

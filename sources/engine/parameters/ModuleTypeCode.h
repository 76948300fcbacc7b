#pragma once
// Decoding of a module type code: kind in bits 16..23, class in bits 8..15,
// subtype in bits 0..7. Shared by the name and short-code tables.

#include <cstdint>

namespace module_type_code {

inline constexpr int32_t kInternalModulator = 1;
inline constexpr int32_t kExternalSource = 2;
inline constexpr int32_t kEffect = 4;
inline constexpr int32_t kFilterClass = 8;
inline constexpr int32_t kGraphicEqClass = 27;

constexpr int32_t KindOf(int32_t code) { return static_cast<int32_t>((static_cast<uint32_t>(code) >> 16) & 0xFF); }
constexpr int32_t ClassOf(int32_t code) { return static_cast<int32_t>((static_cast<uint32_t>(code) >> 8) & 0xFF); }
constexpr int32_t SubtypeOf(int32_t code) { return static_cast<int32_t>(static_cast<uint32_t>(code) & 0xFF); }
constexpr int32_t Make(int32_t kind, int32_t cls, int32_t subtype)
{
    return static_cast<int32_t>(((static_cast<uint32_t>(kind) & 0xFF) << 16) | ((static_cast<uint32_t>(cls) & 0xFF) << 8) |
                                (static_cast<uint32_t>(subtype) & 0xFF));
}

} // namespace module_type_code

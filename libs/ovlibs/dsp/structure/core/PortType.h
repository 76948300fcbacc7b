#pragma once
// The type of a pin's signal as every pin query answers it.

#include <cstdint>

namespace OV::SD {

struct PortType {
    int32_t kind = 0; // 0 none
    int32_t precision = 0;
    int32_t dimension = 0;
    bool operator==(const PortType&) const = default;
};

} // namespace OV::SD

namespace OV::SD {

// Kinds and dimensions equal; precisions too for a float that is no plain signal.
inline bool samePortType(const PortType& a, const PortType& b)
{
    if (a.kind != b.kind || a.dimension != b.dimension)
        return false;
    return a.kind != 1 || a.dimension == -1 || a.precision == b.precision;
}

// The bytes of one value: 4 for 32-bit floats and integers, 8 for doubles.
inline int32_t portValueBytes(const PortType& type)
{
    if (type.kind == 1)
        return type.precision == 2 ? 4 : type.precision == 3 ? 8 : 0;
    return type.kind == 2 ? 4 : 0;
}

inline bool isPlainScalar(const PortType& type) { return (type.kind == 1 || type.kind == 2) && type.dimension == -1; }

} // namespace OV::SD

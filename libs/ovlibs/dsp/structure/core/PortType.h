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

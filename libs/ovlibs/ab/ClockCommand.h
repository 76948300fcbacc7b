#pragma once
// One transport request to the Link clock; every part is optional.

#include "ab/Transport.h"

#include <cstdint>
#include <optional>

namespace OV::AB {

struct ClockCommand {
    std::optional<uint32_t> numerator{};
    std::optional<uint32_t> denominator{};
    std::optional<uint8_t> play{}; // 1 start, 0 stop
    std::optional<MusicalPosition> position{};
    // Applied only together with a position.
    std::optional<MusicalPosition> referencePosition{};
    std::optional<uint8_t> rewind{};
    std::optional<float> tempo{};
};

} // namespace OV::AB

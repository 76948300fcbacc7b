#pragma once

#include <cstdint>

// The modulation targets that belong to a module slot (modulator and
// slot-bound parameters): 21-23, 131-162, 170 and 173-204.
constexpr bool IsListedParameterId(int32_t id)
{
    return (id >= 21 && id <= 23) || (id >= 131 && id <= 162) || id == 170 || (id >= 173 && id <= 204);
}

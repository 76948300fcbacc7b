#pragma once
// Which module types this installation offers. The feature set that gates the
// one restricted type is not built yet, so every type is offered.

#include <cstdint>

inline bool IsFeatureAvailable(int32_t /*moduleType*/)
{
    return true;
}

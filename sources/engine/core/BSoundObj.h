#pragma once
// Root of every processing object (modulators, source machines, effects,
// filters). Such objects live in pool blocks held by a module slot and are
// always destroyed in place, never with delete.

#include <cstdint>

class BSoundObj {
public:
    BSoundObj() = default;
    BSoundObj(const BSoundObj&) = delete;
    BSoundObj& operator=(const BSoundObj&) = delete;
    virtual ~BSoundObj() = default;

    int32_t typeCode = -1;
    uint8_t disabled = 0;
    int32_t serial = -1;
    float rate = 0.0f;
};

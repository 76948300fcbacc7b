#pragma once
// A voice's last read ratio before its held pitch, and the product of tune
// factors it was bounded from. The ratio is a function of the product alone,
// so a block whose product has the same bits takes the ratio as it was: the
// read that steps by it starts without waiting for the chain of products,
// which then only confirms it. A voice starts with a true pair.

#include <cstdint>

struct ReadRatioMemo {
    uint32_t product = 0x3f800000u; // 1.0f
    float ratio = 1.0f;
};

#pragma once
// The meter state of one output (of a rack slot or an output channel).

#include <cstdint>

struct BOutputMeterBlock {
    uint8_t flag = 1;
    uint8_t data[256] = {};
    uint64_t value = 0;
};

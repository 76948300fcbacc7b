#pragma once
// What a value edit tells its listeners with 100001: the cause of the change,
// the value edit itself and whether the change is complete.

#include <cstdint>

class ValueEditBase;

struct ValueEditEventInfo {
    int32_t sourceCode = 0;
    void* sourceEvent = nullptr;
    ValueEditBase* sender = nullptr;
    // 1 when the change is complete, 0 while dragging.
    uint8_t final = 0;
};

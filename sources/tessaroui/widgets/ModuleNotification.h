#pragma once

#include <cstdint>

// A change report: which instrument address changed (-1 for any) and a sub-id.
struct ModuleNotification {
    int32_t id = -1;
    int16_t subId = 0;
};

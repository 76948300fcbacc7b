#pragma once
// One level meter: a ring of the last 32 period peaks with the peak held for
// the display. The audio side writes the ring and the hold, the display side
// takes the hold; both run without a lock.

#include <cstdint>

struct BLevelMeter {
    float peaks[32] = {};
    uint8_t idle = 1;
    uint8_t holdTaken = 0;
    float peakHold = 0.0f;
    float display = 0.0f;
    int32_t writeIndex = 0;

    // Back to the state of a new meter.
    void Clear() { *this = BLevelMeter{}; }
};

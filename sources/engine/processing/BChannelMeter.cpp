/*
 * Measures a block's absolute peak, scales it by the gain and stores it in the meter's 32-entry
 * ring.
 */
#include "engine/processing/BChannelMeter.h"

#include <algorithm>
#include <cmath>

void FeedChannelMeter(BChannelMeter& meter, const float* data, int32_t frames, int32_t latency, float gain)
{
    if (data == nullptr || frames < 1)
        return;
    // At least one frame is left to measure: latency 600 with 512 frames starts at 511.
    const int32_t from = std::clamp(latency, 0, frames - 1);
    float peak = 0.0f;
    for (int32_t i = from; i < frames; ++i)
        peak = std::max(peak, std::fabs(data[i]));
    peak *= gain;
    meter.peaks[meter.writeIndex & 31] = peak;
    meter.writeIndex = (meter.writeIndex + 1) & 31;
    meter.idle = 0;
    // A set holdTaken lets even a lower peak replace the held one.
    if (meter.holdTaken != 0 || peak > meter.peakHold) {
        meter.peakHold = peak;
        meter.holdTaken = 0;
    }
}

/*
 * Turns blocks of samples into peaks and peaks into a display reading. Whole blocks go through
 * TakePeak, while partial ones build up the current ring entry and reach the hold later. ReadLevel
 * empties the hold and sets holdTaken, which tells the feeding side that the next peak may replace
 * it.
 */
#include "dsp/BLevelMeter.h"

#include "dsp/BufferKernels.h"

#include <algorithm>
#include <bit>
#include <cmath>

void BLevelMeter::Feed(const float* data, int32_t frames, int32_t latency, float gain)
{
    if (data == nullptr || frames < 1)
        return;
    // At least the last frame is measured: 64 frames with a latency of 100 start at 63.
    const int32_t from = std::clamp(latency, 0, frames - 1);
    TakePeak(PeakMagnitude(data + from, frames - from) * gain);
}

void BLevelMeter::FeedPair(BLevelMeter& first, BLevelMeter& second, const float* firstData, const float* secondData,
                           int32_t frames, int32_t latency, float gain)
{
    if (firstData == nullptr || secondData == nullptr) {
        first.Feed(firstData, frames, latency, gain);
        second.Feed(secondData, frames, latency, gain);
        return;
    }
    if (frames < 1)
        return;
    const int32_t from = std::clamp(latency, 0, frames - 1);
    float firstPeak, secondPeak;
    PeakMagnitudePair(firstData + from, secondData + from, frames - from, firstPeak, secondPeak);
    first.TakePeak(firstPeak * gain);
    second.TakePeak(secondPeak * gain);
}

void BLevelMeter::TakePeak(float peak)
{
    peaks[writeIndex & 31] = peak;
    writeIndex = (writeIndex + 1) & 31;
    idle = 0;
    // After a reading even a lower peak, or 0, becomes the new hold.
    if (holdTaken != 0 || peak > peakHold) {
        peakHold = peak;
        holdTaken = 0;
    }
}

void BLevelMeter::Accumulate(const float* data, int32_t frames, int32_t blockLength, float gain, bool advance)
{
    idle = 0;
    // A block length of 4096 looks 4 entries back; the mask wraps a negative index, so entry 2 - 4
    // becomes 30.
    const int32_t back = std::max(blockLength / 1024, 1);
    const float completed = peaks[(writeIndex - back) & 31];
    if (completed > peakHold) {
        peakHold = completed;
        holdTaken = 0;
    }
    float peak = peaks[writeIndex & 31];
    // Null data adds no samples, but the period can still advance.
    for (int32_t i = 0; data != nullptr && i < frames; ++i)
        peak = std::max(peak, std::fabs(data[i]) * gain);
    peaks[writeIndex & 31] = peak;
    if (advance)
        Advance();
}

float BLevelMeter::ReadLevel()
{
    float level = 0.0f;
    // The fall is linear and applied after the value is taken: a hold of 0.5 reads as 0.5, 0.5,
    // then 0.49 before scaling.
    if (holdTaken != 0) {
        level = display;
        display -= 0.01f;
    } else {
        level = peakHold;
        display = peakHold;
        peakHold = 0.0f;
        holdTaken = 1;
    }
    return DisplayLevel(level);
}

float BLevelMeter::DisplayLevel(float level)
{
    // 2^-9 is the scale's floor; NaN reads as silence too.
    if (!(level >= 0.001953125f))
        return 0.0f;
    // The cap keeps the result at 1 or below.
    level = std::min(level, 1.0f);
    // log2 from the float's bits, bent by a parabola between the octaves.
    const float whole = static_cast<float>(std::bit_cast<uint32_t>(level)) * (1.0f / 8388608.0f) - 127.0f;
    const float fraction = whole - std::floor(whole);
    const float log2Level = whole + (fraction - fraction * fraction) * 0.346607f;
    // Nine octaves span the scale: 0.5 has log2 -1 and gives 8/9, about 0.89.
    return log2Level / 9.0f + 1.0f;
}

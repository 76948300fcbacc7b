/*
 * Reduces blocks of samples to peaks in a 32-slot ring and keeps the highest one held. Feed and
 * FeedPair finish one slot per block through TakePeak, while Accumulate raises the slot at
 * writeIndex without advancing it.
 */
#include "engine/patch/BLevelMeter.h"

#include "dsp/BufferKernels.h"

#include <algorithm>
#include <cmath>

void BLevelMeter::Feed(const float* data, int32_t frames, int32_t latency, float gain)
{
    if (data == nullptr || frames < 1)
        return;
    // The clamp leaves at least one frame to measure: with 64 frames and a latency of 100, from is
    // 63.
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
    float firstPeak = 0.0f, secondPeak = 0.0f;
    PeakMagnitudePair(firstData + from, secondData + from, frames - from, firstPeak, secondPeak);
    first.TakePeak(firstPeak * gain);
    second.TakePeak(secondPeak * gain);
}

void BLevelMeter::TakePeak(float peak)
{
    peaks[writeIndex & 31] = peak;
    writeIndex = (writeIndex + 1) & 31;
    idle = 0;
    // Once holdTaken is set, the next peak replaces the hold even when lower, so the level can
    // fall.
    if (holdTaken != 0 || peak > peakHold) {
        peakHold = peak;
        holdTaken = 0;
    }
}

void BLevelMeter::Accumulate(const float* data, int32_t frames, float gain)
{
    idle = 0;
    // 2048 frames look two slots back, short blocks one; the mask turns slot -1 into 31.
    const int32_t back = std::max(frames / 1024, 1);
    const float completed = peaks[(writeIndex - back) & 31];
    if (completed > peakHold) {
        peakHold = completed;
        holdTaken = 0;
    }
    float peak = peaks[writeIndex & 31];
    for (int32_t i = 0; data != nullptr && i < frames; ++i)
        peak = std::max(peak, std::fabs(data[i]) * gain);
    peaks[writeIndex & 31] = peak;
}

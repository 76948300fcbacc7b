// The min/max overview of a sample for the waveform displays.

#include "engine/patch/BSample.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

void BSample::BuildOverview(BSampleOverview& overview, bool force)
{
    (void)force; // no overview cache file exists to try first
    constexpr int32_t kFramesPerPeak = 128;
    const int64_t length = std::max<int64_t>(info.frameCount, 0);
    const int32_t channels = std::max(info.channelCount, 0);
    overview.format = 16;
    overview.framesPerPeak = kFramesPerPeak;
    overview.channelCount = channels;
    overview.sampleRate = float(info.sampleRate);
    // Rounded to the nearest peak, plus one for a part peak: a length just
    // above a half peak gets an empty last peak.
    overview.peakCount = int32_t(std::floor(double(length) / kFramesPerPeak + 0.5)) + (length % kFramesPerPeak != 0);
    overview.pairs.assign(size_t(overview.peakCount) * size_t(channels) * 2, 0);

    float values[kFramesPerPeak];
    for (int32_t c = 0; c < channels; ++c) {
        for (int32_t k = 0; k < overview.peakCount; ++k) {
            const int64_t first = int64_t(k) * kFramesPerPeak;
            const int64_t end = std::min<int64_t>(first + kFramesPerPeak, length);
            int16_t low = 32767;
            int16_t high = -32768;
            if (end > first) {
                float* out[1] = {values};
                if (!ReadFrames(first, end, c, c + 1, out)) {
                    // One at a time, so that only the frames that fail count as 0.
                    for (int64_t f = first; f < end; ++f) {
                        float* one[1] = {&values[f - first]};
                        if (!ReadFrames(f, f + 1, c, c + 1, one)) values[f - first] = 0.0f;
                    }
                }
                for (int64_t f = first; f < end; ++f) {
                    // Float samples may exceed full scale: clamped, not wrapped.
                    const float scaled = std::clamp(values[f - first] * 32767.0f, -32768.0f, 32767.0f);
                    const auto v = int16_t(scaled);
                    low = std::min(low, v);
                    high = std::max(high, v);
                }
            }
            const size_t at = (size_t(k) * size_t(channels) + size_t(c)) * 2;
            overview.pairs[at] = low;
            overview.pairs[at + 1] = high;
        }
    }
}

bool BSample::BuildPeakCache()
{
    auto fresh = std::make_unique<BSampleOverview>();
    try {
        BuildOverview(*fresh, true);
    } catch (const std::bad_alloc&) {
        peakCache.reset();
        return false;
    }
    peakCache = std::move(fresh);
    return true;
}

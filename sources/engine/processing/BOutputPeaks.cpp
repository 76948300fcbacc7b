#include "engine/processing/BOutputPeaks.h"

#include <algorithm>
#include <cmath>

void BOutputPeaks::Feed(const float* const* outputs, int32_t frames)
{
    if (outputs == nullptr)
        return;
    for (int32_t c = 0; c < kChannels; ++c) {
        const float* row = outputs[c];
        if (row == nullptr)
            continue;
        // Four running maxima, so that the compares do not wait on each other;
        // as fmax, a NaN sample leaves the peak as it was.
        float peaks[4] = {};
        int32_t i = 0;
        for (; i + 4 <= frames; i += 4)
            for (int32_t k = 0; k < 4; ++k)
                peaks[k] = std::max(peaks[k], std::fabs(row[i + k]));
        for (; i < frames; ++i)
            peaks[0] = std::max(peaks[0], std::fabs(row[i]));
        const float peak = std::max(std::max(peaks[0], peaks[1]), std::max(peaks[2], peaks[3]));
        // The UI may take the value in between: only ever raise what is there.
        float shown = peaks_[c].load(std::memory_order_relaxed);
        while (peak > shown && !peaks_[c].compare_exchange_weak(shown, peak, std::memory_order_release,
                                                                std::memory_order_relaxed)) {
        }
    }
}

float BOutputPeaks::Take(int32_t channel)
{
    if (channel < 0 || channel >= kChannels)
        return 0.0f;
    return peaks_[channel].exchange(0.0f, std::memory_order_acquire);
}

#pragma once
// The read of the "High" and "Best" wavetable readers over the program's
// short and long sinc tables: the filter widens when a level is crossed
// faster than one sample per output sample.

#include "dsp/SincTable.h"

#include <cstdint>

// Widest read the guard samples hold: the readers never cross a level more
// than about 2.7 samples per output sample (a 16-sample level played at a
// period just above 3).
inline constexpr float kMaxSincRatio = 2.75f;

// The filter's weights for one read point and ratio, left of the point
// first (samples index, index - 1, ...), then right of it (index + 1, ...).
// Worked out once, they serve the same point in every frame read.
struct WavetableSincTaps {
    static constexpr int32_t kMaxTaps = 64;
    float weights[kMaxTaps];
    int32_t left = 0;
    int32_t right = 0;
    bool wide = false;
    float ratio = 1.0f;

    // Above 1 the filter widens by the ratio and its gain drops by it.
    void Make(const OV::DSP::SincTable& table, float readRatio, float fraction)
    {
        ratio = readRatio < kMaxSincRatio ? readRatio : kMaxSincRatio;
        wide = ratio > 1.0f;
        const float step = wide ? float(table.oversampling) / ratio : float(table.oversampling);
        const float* h = table.values.data();
        const float* d = table.slopes.data();
        int32_t n = 0;
        for (float t = fraction * step; int32_t(t) < table.halfLength; t += step) {
            const auto j = int32_t(t);
            weights[n++] = h[j] + (t - float(j)) * d[j];
        }
        left = n;
        for (float t = (1.0f - fraction) * step; int32_t(t) < table.halfLength; t += step) {
            const auto j = int32_t(t);
            weights[n++] = h[j] + (t - float(j)) * d[j];
        }
        right = n - left;
    }

    float Apply(const float* samples, uint64_t index) const
    {
        float sum = 0.0f;
        for (int32_t k = 0; k < left; ++k)
            sum += weights[k] * samples[index - uint64_t(k)];
        for (int32_t k = 0; k < right; ++k)
            sum += weights[left + k] * samples[index + 1 + uint64_t(k)];
        return wide ? sum / ratio : sum;
    }
};

#pragma once
// Kaiser-windowed sinc filters of the "High" and "Best" wavetable readers,
// oversampled 256 times, and the read that widens the filter when a level
// is crossed faster than two samples per output sample. Built once at
// program start and shared read-only by every voice.

#include <cstdint>
#include <vector>

struct WavetableSincTable {
    int32_t taps = 0;
    int32_t oversampling = 0;
    // Table steps from the centre to the end of the filter.
    int32_t count = 0;
    std::vector<float> values; // count + 1
    std::vector<float> slopes; // count: values[j + 1] - values[j]
};

// 9 taps (4 samples either side of the read point) and 18 taps (8).
const WavetableSincTable& ShortWavetableSinc();
const WavetableSincTable& LongWavetableSinc();

// Widest read the guard samples hold: the readers never cross a level more
// than about 2.7 samples per output sample (a 16-sample level played at a
// period just above 3).
inline constexpr float kMaxSincRatio = 2.75f;

// The value of `samples` at index + fraction read at `ratio` samples per
// output sample; above 1 the filter widens by the ratio and its gain drops
// by it. Reads at most taps × ratio / 2 samples either side of index.
inline float WavetableSincRead(const WavetableSincTable& table, float ratio, const float* samples, uint64_t index,
                               float fraction)
{
    ratio = ratio < kMaxSincRatio ? ratio : kMaxSincRatio;
    const bool wide = ratio > 1.0f;
    const float step = wide ? float(table.oversampling) / ratio : float(table.oversampling);
    const float* h = table.values.data();
    const float* d = table.slopes.data();
    float sum = 0.0f;
    uint64_t back = 0;
    for (float t = fraction * step; int32_t(t) < table.count; t += step, ++back) {
        const auto j = int32_t(t);
        sum += (h[j] + (t - float(j)) * d[j]) * samples[index - back];
    }
    uint64_t ahead = 1;
    for (float t = (1.0f - fraction) * step; int32_t(t) < table.count; t += step, ++ahead) {
        const auto j = int32_t(t);
        sum += (h[j] + (t - float(j)) * d[j]) * samples[index + ahead];
    }
    return wide ? sum / ratio : sum;
}

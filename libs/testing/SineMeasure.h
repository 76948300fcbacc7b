#pragma once
// The pitch and level of a sine in one channel of recorded frames.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace testing_support {

struct SineMeasure {
    double frequency = 0.0;
    double peak = 0.0;
    double rmsLevel = 0.0; // RMS x sqrt(2): the amplitude of a pure sine
};

// Rising zero crossings, placed between frames, over [from, to).
inline SineMeasure MeasureSine(const std::vector<float>& x, uint32_t rate, size_t from, size_t to = SIZE_MAX)
{
    SineMeasure measure;
    to = std::min(to, x.size());
    double first = -1.0, last = -1.0, sum = 0.0;
    int64_t crossings = 0;
    for (size_t i = from + 1; i < to; ++i) {
        measure.peak = std::max(measure.peak, std::fabs(double(x[i])));
        sum += double(x[i]) * x[i];
        if (x[i - 1] < 0.0f && x[i] >= 0.0f) {
            const double t = double(i - 1) + double(-x[i - 1]) / double(x[i] - x[i - 1]);
            if (first < 0.0)
                first = t;
            last = t;
            ++crossings;
        }
    }
    if (crossings > 1 && last > first)
        measure.frequency = double(crossings - 1) / (last - first) * rate;
    if (to > from + 1)
        measure.rmsLevel = std::sqrt(sum / double(to - from - 1)) * std::sqrt(2.0);
    return measure;
}

// dB of the part of x at `hz` over [from, to): a single-bin Fourier sum, 0 dB
// for a sine of amplitude 1 (other tones of whole cycles add nothing).
inline double ToneLevelDb(const std::vector<float>& x, uint32_t rate, size_t from, size_t to, double hz)
{
    to = std::min(to, x.size());
    if (to <= from)
        return -240.0;
    double re = 0.0;
    double im = 0.0;
    for (size_t i = from; i < to; ++i) {
        const double phase = 2.0 * M_PI * hz * double(i) / rate;
        re += x[i] * std::cos(phase);
        im += x[i] * std::sin(phase);
    }
    return 20.0 * std::log10(2.0 * std::hypot(re, im) / double(to - from) + 1e-12);
}

// dB between the loudest and the quietest window of `window` frames over
// [from, to): how far a modulated level moves.
inline double WindowLevelSpreadDb(const std::vector<float>& x, size_t from, size_t to, size_t window)
{
    to = std::min(to, x.size());
    double low = 1e300;
    double high = 0.0;
    for (size_t w = from; w + window <= to; w += window) {
        double e = 0.0;
        for (size_t i = w; i < w + window; ++i)
            e += double(x[i]) * x[i];
        low = std::min(low, e);
        high = std::max(high, e);
    }
    return high > 0.0 ? 10.0 * std::log10(high / std::max(low, 1e-30)) : 0.0;
}

} // namespace testing_support

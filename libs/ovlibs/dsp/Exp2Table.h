#pragma once
// The process-wide table of 2^(k/60 - 20) with slopes, read by linear
// interpolation: frequencies from pitches (x = 5 p + 1381.8816) and gains from
// decibels (x = 1200 + 9.965784 dB) without an exponential per sample.
// Filled when the library loads; read from any thread.

#include <array>
#include <cstdint>

namespace OV::DSP {

class Exp2Table {
public:
    static constexpr int32_t kLastEntry = 2400;

    struct Entry {
        float value;
        float slope;
    };

    // Below 0 gives 0, from 2400 on 2^20; between, value(i) + (x - i) slope(i).
    static float lookup(float x)
    {
        // The comparisons also send NaN to 0.
        if (!(x >= 0.0f))
            return 0.0f;
        if (x >= static_cast<float>(kLastEntry))
            return entries()[kLastEntry].value;
        const int32_t i = static_cast<int32_t>(x);
        const Entry& entry = entries()[static_cast<std::size_t>(i)];
        return entry.value + (x - static_cast<float>(i)) * entry.slope;
    }

    static const std::array<Entry, kLastEntry + 1>& entries() { return table; }

private:
    static const std::array<Entry, kLastEntry + 1> table;
};

// The same table under the name the effects use.
inline float Pow2Lookup(float x) { return Exp2Table::lookup(x); }

} // namespace OV::DSP

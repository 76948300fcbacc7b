#pragma once
// The LFOs' band-limited one-cycle tables (4096 values each, from phase 0)
// and their 4-point interpolated lookup. Built once, on first use from an
// editing thread (an LFO's constructor), never on the audio thread.

#include <cstdint>

namespace lfo_tables {

constexpr int32_t kSize = 4096;

struct Tables {
    float sine[kSize];
    float saw[kSize];       // falling ramp, +1 just after 0, -1 just before 1
    float triangle[kSize];  // 0 at 0, +1 at 1/4, -1 at 3/4
    float square[kSize];    // +1 in the first half, -1 in the second
};

const Tables& Get();

// Cubic Lagrange interpolation of `table` at phase x (any value; the table
// repeats every cycle, non-finite phases read phase 0).
float Lookup(const float* table, double x);

// Rectangle of pulse width pw as the difference of two band-limited ramps;
// pulse widths within 0.01 of 0.5 read the square table.
float Rectangle(const Tables& t, double x, float pw);

} // namespace lfo_tables

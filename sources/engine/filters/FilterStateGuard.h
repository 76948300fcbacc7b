#pragma once
// Guards for a filter channel's recursive state, run after each span: a value
// that is not sound (from NaN, inf or near-limit input) would otherwise ring
// forever, and decaying values would crawl through the denormal range without
// flush-to-zero, which tests and non-render threads do not have.

#include <cmath>
#include <cstdint>

namespace filter_state {

// Normalised parameters are clamped by their users; NaN lands on 0.
inline float Clamp01(float v)
{
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

// Far below anything audible, far above the denormal range.
inline constexpr float kFlushThreshold = 1.0e-15f;

// From here on a state is as damaged as a NaN: input near the float limit
// leaves values that are still finite after the span and overflow in the
// next one. Two values below it multiply without overflow.
inline constexpr float kDamagedLevel = 1.0e18f;

// False for NaN, infinities and magnitudes from kDamagedLevel on.
inline bool Sound(float v)
{
    return std::fabs(v) < kDamagedLevel;
}

// Clears the record when any value is not sound, else flushes values below
// floor to 0. Each family passes its own floor: some feed their state back
// with gain and need a lower one.
inline void Sanitize(float* values, int32_t count, float floor)
{
    bool sound = true;
    for (int32_t i = 0; i < count; ++i)
        sound = sound && Sound(values[i]);
    for (int32_t i = 0; i < count; ++i)
        if (!sound || std::fabs(values[i]) < floor)
            values[i] = 0.0f;
}

// The channels a span may touch: both counts bound it and null buffers are skipped.
inline int32_t SpanChannels(int32_t inputs, int32_t outputs, int32_t limit)
{
    int32_t n = inputs < outputs ? inputs : outputs;
    return n < 0 ? 0 : (n > limit ? limit : n);
}

} // namespace filter_state

/*
 * Plain per-sample loops over caller-owned buffers. The scaled kernels share one gain ramp, and
 * both balance and channel routing are built on them where the gain is constant. A frame count of
 * zero or less leaves the buffers alone.
 */
#include "engine/processing/BufferKernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Builds the float's bits directly: the integer part lands in the exponent, and the corrected
// fraction becomes the mantissa. For x = 1.5, f is 0.5 and the sum is about 128.415, which reads
// as 2 x 1.415 = 2.830 against a true 2.828. Whole x has no correction, so 3 gives exactly 8. A
// NaN comes out as 0.
float FastExp2(float x)
{
    const float f = x - std::floor(x);
    const float scaled = (x + 127.0f - (f - f * f) * 0.33971f) * 8388608.0f;
    // Below the smallest exponent the pattern would go negative: flush to 0.
    if (!(scaled > 0.0f))
        return 0.0f;
    const uint32_t bits = scaled >= 4294967040.0f ? 0x7F800000u : static_cast<uint32_t>(scaled);
    float result;
    std::memcpy(&result, &bits, sizeof result);
    return result;
}

void FastExp2InPlace(float* buffer, int32_t frames)
{
    for (int32_t i = 0; i < frames; ++i)
        buffer[i] = FastExp2(buffer[i]);
}

void MixBufferAdd(float* destination, const float* source, int32_t frames)
{
    for (int32_t i = 0; i < frames; ++i)
        destination[i] += source[i];
}

void MixBufferAddScaled(float* destination, const float* source, float gain, const float* increment,
                        int32_t frames)
{
    // Each gain is worked out from the frame index, so rounding does not build up along the ramp.
    // The end gain is not handed back: a caller continuing the ramp starts its next block at gain
    // + frames x step.
    const float step = increment != nullptr ? *increment : 0.0f;
    for (int32_t i = 0; i < frames; ++i)
        destination[i] += source[i] * (gain + float(i) * step);
}

void MixBufferCopyScaled(float* destination, const float* source, float gain, const float* increment,
                         int32_t frames)
{
    const float step = increment != nullptr ? *increment : 0.0f;
    for (int32_t i = 0; i < frames; ++i)
        destination[i] = source[i] * (gain + float(i) * step);
}

void ScaleBuffer(float* buffer, float gain, const float* increment, int32_t frames)
{
    // Only a constant gain may be skipped; a ramp that starts at 1 still moves away from it.
    if (increment == nullptr && std::fabs(gain - 1.0f) < 1e-5f)
        return;
    const float step = increment != nullptr ? *increment : 0.0f;
    for (int32_t i = 0; i < frames; ++i)
        buffer[i] *= gain + float(i) * step;
}

void ApplyBalanceGain(float* buffer, const float* modulation, float offset, int32_t side, int32_t frames)
{
    if (modulation == nullptr) {
        // Only the side turned away from is lowered: offset 0.25 gives left 0.75 and right 1,
        // offset -0.25 gives left 1 and right 0.75.
        const float gain = side != 0 ? std::clamp(offset + 1.0f, 0.0f, 1.0f) : 1.0f - std::clamp(offset, 0.0f, 1.0f);
        ScaleBuffer(buffer, gain, nullptr, frames);
        return;
    }
    if (side != 0) {
        // Offset and modulation are summed before the clamp, so an offset beyond the range can be
        // brought back by modulation.
        for (int32_t i = 0; i < frames; ++i)
            buffer[i] *= std::clamp(offset + modulation[i] + 1.0f, 0.0f, 1.0f);
    } else {
        for (int32_t i = 0; i < frames; ++i)
            buffer[i] *= 1.0f - std::clamp(offset + modulation[i], 0.0f, 1.0f);
    }
}

void MixChannelSet(float* const* destinations, const float* const* sources, int32_t destinationCount,
                   int32_t sourceCount, int32_t frames, float gain, bool replace)
{
    // With nothing to route, the destinations keep their contents even when `replace` is set.
    if (destinationCount <= 0 || sourceCount <= 0)
        return;
    const auto put = [&](int32_t d, int32_t s, bool overwrite) {
        if (overwrite)
            MixBufferCopyScaled(destinations[d], sources[s], gain, nullptr, frames);
        else
            MixBufferAddScaled(destinations[d], sources[s], gain, nullptr, frames);
    };
    // Here each destination is written exactly once, so `replace` holds for every write. With more
    // sources, say five into two, sources 0 and 1 may overwrite while 2, 3 and 4 must add, or they
    // would erase the earlier ones.
    if (sourceCount <= destinationCount) {
        // Equal counts, one source everywhere and fewer sources all take i mod sources.
        for (int32_t d = 0; d < destinationCount; ++d)
            put(d, d % sourceCount, replace);
    } else {
        // Source d is the first to reach destination d; the rest add to it.
        for (int32_t s = 0; s < sourceCount; ++s)
            put(s % destinationCount, s, replace && s < destinationCount);
    }
}

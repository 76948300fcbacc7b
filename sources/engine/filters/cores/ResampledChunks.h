#pragma once
// The chunk loop of the cores that filter at a multiple of the sample rate:
// one channel goes up through the resampler pair in chunks that fit the work
// buffer, and a chunk whose input was damaged or whose state turned
// non-finite leaves the channel clean for the next one.

#include "engine/effects/PolyphaseResampler.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace OV::TESSAROFX::resampled {

// A chunk whose summed input magnitude reaches this (or is not finite) was
// damaged: values near the float limit stay finite through the state check
// but overflow to NaN in the resamplers' sums of a later chunk.
inline constexpr float kDamagedInputLevel = 1.0e18f;

// render(count) filters the count oversampled samples in work in place;
// stateFinite() tells whether the channel's state is finite; clearState()
// zeroes that state.
template <class Render, class StateFinite, class ClearState>
void ProcessChannel(PolyphaseResampler& upsampler, PolyphaseResampler& downsampler, float* work, uint32_t chunk,
                    uint32_t factor, const float* input, float* output, uint32_t frames, unsigned channel,
                    Render&& render, StateFinite&& stateFinite, ClearState&& clearState)
{
    float* workRow[1] = {work};
    for (uint32_t done = 0; done < frames;)
    {
        const uint32_t n = std::min(frames - done, chunk);
        const float* in = input + done;
        float* out = output + done;
        float level = 0.0f;
        for (uint32_t i = 0; i < n; ++i)
            level += std::fabs(in[i]);
        upsampler.process(&in, n, workRow, factor * n, 1, channel);
        render(factor * n);
        downsampler.process(workRow, factor * n, &out, n, 1, channel);
        if (!(level < kDamagedInputLevel) || !stateFinite())
        {
            clearState();
            upsampler.resetChannel(channel);
            downsampler.resetChannel(channel);
        }
        done += n;
    }
}

} // namespace OV::TESSAROFX::resampled

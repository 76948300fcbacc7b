#pragma once
// The chunk loop of the cores that filter at a multiple of the sample rate:
// one channel goes up through the resampler pair in chunks that fit the work
// buffer, and a chunk whose input or state turned non-finite leaves the
// channel clean for the next one.

#include "engine/effects/PolyphaseResampler.h"

#include <algorithm>
#include <cstdint>

namespace OV::TESSAROFX::resampled {

// render(count) filters the count oversampled samples in work in place;
// stateFinite(probe) tells whether probe plus the channel's state is finite;
// clearState() zeroes that state.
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
        // Non-finite input turns the probe into NaN.
        float probe = 0.0f;
        for (uint32_t i = 0; i < n; ++i)
            probe += in[i] * 0.0f;
        upsampler.process(&in, n, workRow, factor * n, 1, channel);
        render(factor * n);
        downsampler.process(workRow, factor * n, &out, n, 1, channel);
        if (!stateFinite(probe))
        {
            clearState();
            upsampler.resetChannel(channel);
            downsampler.resetChannel(channel);
        }
        done += n;
    }
}

} // namespace OV::TESSAROFX::resampled

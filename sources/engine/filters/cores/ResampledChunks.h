#pragma once
// The chunk loop of the cores that filter at a multiple of the sample rate:
// one channel goes up through the resampler pair in chunks that fit the work
// buffer, and a chunk whose input was damaged or whose state turned
// non-finite leaves the channel clean for the next one.

#include "engine/effects/PolyphaseResampler.h"
#include "engine/filters/FilterStateGuard.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace OV::TESSAROFX::resampled {

// render(count) filters the count oversampled samples in work in place;
// stateSound() tells whether the channel's state is sound (filter_state);
// clearState() zeroes that state. A chunk whose summed input magnitude is not
// sound was damaged too: values near the float limit can leave the state
// sound and still overflow the resamplers' sums in a later chunk.
template <class Render, class StateSound, class ClearState>
void ProcessChannel(PolyphaseResampler& upsampler, PolyphaseResampler& downsampler, float* work, uint32_t chunk,
                    uint32_t factor, const float* input, float* output, uint32_t frames, unsigned channel,
                    Render&& render, StateSound&& stateSound, ClearState&& clearState)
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
        if (!filter_state::Sound(level) || !stateSound())
        {
            clearState();
            upsampler.resetChannel(channel);
            downsampler.resetChannel(channel);
        }
        done += n;
    }
}

} // namespace OV::TESSAROFX::resampled

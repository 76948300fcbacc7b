/*
 * Delays audio through one ring per channel, laid end to end in a single vector and sharing one
 * position; until prepare sets a length, run leaves the rows untouched.
 */
#include "engine/units/DryDelayLine.h"

#include <algorithm>

void DryDelayLine::prepare(int32_t channels, int32_t frames)
{
    width = std::max(channels, 0);
    length = std::max(frames, 0);
    ring.assign(static_cast<size_t>(width) * static_cast<size_t>(length), 0.0f);
    position = 0;
}

void DryDelayLine::clear()
{
    std::fill(ring.begin(), ring.end(), 0.0f);
    position = 0;
}

void DryDelayLine::run(float* const* rows, int32_t channels, int32_t count)
{
    if (length == 0)
        return;
    channels = std::min(channels, width);
    for (int32_t i = 0; i < count; ++i) {
        for (int32_t ch = 0; ch < channels; ++ch) {
            // This cell was written `length` frames ago: with length 3, the input of frame 0 comes
            // out at frame 3.
            float& held = ring[static_cast<size_t>(ch) * static_cast<size_t>(length) + static_cast<size_t>(position)];
            const float now = rows[ch] != nullptr ? rows[ch][i] : 0.0f;
            if (rows[ch] != nullptr)
                rows[ch][i] = held;
            held = now;
        }
        position = position + 1 == length ? 0 : position + 1;
    }
}

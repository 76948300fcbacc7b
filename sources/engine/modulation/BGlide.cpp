/*
 * Draws a straight line from the previous note's offset to 0: Start sets direction and slope, and
 * Render walks the ramp across blocks until it changes sign.
 */
#include "engine/modulation/BGlide.h"

#include <algorithm>
#include <cmath>

BGlide::BGlide()
{
    capabilityFlags |= kGlide;
}

void BGlide::Start(float semitones)
{
    const float s = std::clamp(semitones, -12.0f, 12.0f);
    const float interval = std::fabs(s);
    scale = interval / 12.0f;
    const float time = constantTime ? glideTime : glideTime * interval;
    // The ramp covers 1 in the glide's time: 100 ms at rate 1000 makes a step of 0.01.
    step = 1.0f / (time * 0.001f * rate);
    ramp = -1.0f;
    if (s < 0.0f) {
        step = -step;
        ramp = 1.0f;
    }
}

void BGlide::Render(float* output, int32_t count)
{
    int32_t i = 0;
    for (; i < count; ++i) {
        if ((step > 0.0f && ramp > 0.0f) || (step < 0.0f && ramp < 0.0f))
            break;
        output[i] = ramp * scale;
        ramp += step;
    }
    for (; i < count; ++i)
        output[i] = 0.0f;
}

/*
 * Applies gain rows, writes one-pole ramps and interpolates control values to one value per frame,
 * with state between calls kept in the caller's smoother.
 */
#include "engine/processing/VoiceBufferOps.h"

#include "engine/processing/BVoice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

void MultiplyBuffer(float* buffer, const float* factors, int32_t frames)
{
    for (int32_t i = 0; i < frames; ++i)
        buffer[i] *= factors[i];
}

bool GainNeedsRamp(float target, float current)
{
    // The guard makes 0 to 0 a ratio of 1, so silence needs no ramp, while 0 to 0.5 gives a huge
    // ratio and ramps.
    const double ratio = std::fabs(double(target) + 1e-12) / std::fabs(double(current) + 1e-12);
    return ratio < 0.999 || ratio > 1.001;
}

float WriteOnePoleRamp(float* out, float start, float target, float coefficient, int32_t frames)
{
    float g = start;
    for (int32_t i = 0; i < frames; ++i) {
        out[i] = g;
        g += (target - g) * coefficient;
    }
    return g;
}

int32_t ControlValueCount(int32_t phase, int32_t frames)
{
    return ((phase & 31) + std::max(frames, 0) + 31) / 32;
}

void UpsampleControlBuffer(float* out, const float* control, int32_t frames, bool write, BVoiceModSmoother& smoother,
                           int32_t phase)
{
    if (frames <= 0)
        return;
    int32_t ph = phase & 31;
    const int32_t available = ControlValueCount(ph, frames);
    if (!smoother.initialised) {
        // Equal ends make the first value hold flat instead of gliding up from nothing.
        smoother.previous = smoother.current = control[0];
        smoother.initialised = true;
    }
    // The tick in progress is the smoother's current value already.
    int32_t next = ph != 0 ? 1 : 0;
    constexpr float kStep = 1.0f / 32.0f;
    for (int32_t i = 0; i < frames; ++i) {
        if (ph == 0) {
            smoother.previous = smoother.current;
            smoother.current = control[std::min(next, available - 1)];
            ++next;
        }
        // The line runs from the previous tick to the current one, so a new value is reached a
        // period late: from 0 to 1, phase 8 gives 0.25.
        const float value = smoother.previous + (smoother.current - smoother.previous) * (float(ph) * kStep);
        out[i] = write ? value : out[i] * value;
        ph = (ph + 1) & 31;
    }
}

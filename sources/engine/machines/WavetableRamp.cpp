#include "engine/machines/WavetableRamp.h"

void WavetableRamp::Clear()
{
    *this = WavetableRamp{};
}

void WavetableRamp::SetLength(float rate, float chunksPerHz)
{
    const float x = rate * chunksPerHz + 0.5f;
    // Compared before the conversion: a NaN or huge value has no integer.
    int32_t n = 1;
    if (x >= 2.0f)
        n = x < 2147483520.0f ? int32_t(x) : 2147483520;
    chunks = n;
    stepScale = 1.0f / (float(chunks) * 32.0f);
}

void WavetableRamp::SetTarget(int32_t lane, float value)
{
    target[lane] = value;
    pending = true;
    state = kTargetSet;
}

void WavetableRamp::SetImmediate(int32_t lane, float value)
{
    increment[lane] = 0.0f;
    target[lane] = current[lane] = value;
}

void WavetableRamp::Step()
{
    if (pending) {
        pending = false;
        state = kStarted;
        for (int32_t k = 0; k < 4; ++k)
            increment[k] = (target[k] - current[k]) * stepScale;
        float kept = 0.0f;
        for (int32_t k = 0; k < 4; ++k) {
            float square = increment[k] * increment[k];
            // A step below about 3.2e-8 per frame is not worth a ramp.
            if (!(double(square) >= 1e-15)) {
                increment[k] = 0.0f;
                current[k] = target[k];
                square = 0.0f;
            }
            kept += square;
        }
        if (kept > 0.0f) {
            remaining = chunks;
            active = true;
        } else {
            // Every lane took its target; a running count goes on.
            state = kArrived;
        }
        return;
    }
    remaining = int32_t(uint32_t(remaining) - 1u);
    if (remaining == 0) {
        for (int32_t k = 0; k < 4; ++k) {
            current[k] = target[k];
            increment[k] = 0.0f;
        }
        active = false;
        state = kArrived;
    } else if (state == kArrived) {
        state = kIdle;
    } else if (state == kStarted) {
        state = kRunning;
    }
}

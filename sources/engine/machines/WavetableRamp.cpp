#include "engine/machines/WavetableRamp.h"

void WavetableRamp::Clear()
{
    for (int32_t k = 0; k < 4; ++k)
        current[k] = increment[k] = target[k] = 0.0f;
    pending = active = false;
    remaining = 0;
    state = kIdle;
}

void WavetableRamp::SetLength(float rate, float chunksPerHz)
{
    const auto n = int32_t(rate * chunksPerHz + 0.5f);
    chunks = n > 1 ? n : 1;
    stepScale = 1.0f / float(chunks * 32);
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
        float kept = 0.0f;
        for (int32_t k = 0; k < 4; ++k) {
            increment[k] = (target[k] - current[k]) * stepScale;
            const float square = increment[k] * increment[k];
            // A step below about 3.2e-8 per frame is not worth a ramp.
            if (!(double(square) >= 1e-15)) {
                increment[k] = 0.0f;
                current[k] = target[k];
            } else {
                kept += square;
            }
        }
        if (kept > 0.0f) {
            remaining = chunks;
            active = true;
            state = kRunning;
        } else {
            // Every lane took its target; a running countdown goes on.
            active = false;
            state = kArrived;
        }
        return;
    }
    if (--remaining == 0) {
        for (int32_t k = 0; k < 4; ++k) {
            current[k] = target[k];
            increment[k] = 0.0f;
        }
        active = false;
        state = kArrived;
    }
}

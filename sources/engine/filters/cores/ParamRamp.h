#pragma once
// One linearly ramped value of the adaptive-resonance filter cores. Setters
// store a target; the core's update, once per control block, starts or ends
// the ramp, and its process adds the step once per sample, so a ramp covers a
// whole number of blocks and lands exactly on the target at a block boundary.

#include "engine/filters/cores/CoreSmoothing.h"

#include <algorithm>
#include <cstdint>

namespace OV::TESSAROFX {

struct ParamRamp {
    float current = 0.0f;
    float step = 0.0f;
    // -1 so that the first target set always differs.
    float target = -1.0f;
    bool pending = false;
    bool ramping = false;
    int32_t remainingBlocks = 0;
    int32_t rampBlocks = 0;
    int32_t blockSize = 0;
    float inverseLength = 0.0f;

    // Everything but the block size back to 0.
    void clear()
    {
        current = step = target = 0.0f;
        pending = ramping = false;
        remainingBlocks = rampBlocks = 0;
        inverseLength = 0.0f;
    }

    // About 1 ms, at least one block; the value stands at its target.
    void prepare(float sampleRate, int32_t frames)
    {
        blockSize = frames;
        const float blocks = sampleRate * 0.001f / static_cast<float>(std::max(frames, 1)) + 0.5f;
        rampBlocks = RampBlockCount(blocks);
        inverseLength = 1.0f / static_cast<float>(std::max(frames, 1) * rampBlocks);
        current = target;
    }

    void setTarget(float value)
    {
        target = value;
        pending = true;
    }

    void snap()
    {
        current = target;
        step = 0.0f;
        ramping = false;
        remainingBlocks = 0;
    }

    void update()
    {
        if (pending)
        {
            pending = false;
            step = (target - current) * inverseLength;
            remainingBlocks = rampBlocks;
            ramping = true;
            // Also ends a ramp whose step is NaN.
            if (!(step * step >= 1e-15f))
                snap();
            return;
        }
        if (remainingBlocks > 0 && --remainingBlocks == 0)
            snap();
    }

    void advance() { current += step; }
};

} // namespace OV::TESSAROFX

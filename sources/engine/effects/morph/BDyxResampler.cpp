/*
 * Reads a stream through consecutive buffers at a fractional step, carrying four samples and the
 * position across each change of buffer.
 */
#include "engine/effects/morph/BDyxResampler.h"

#include <cmath>

void BDyxResampler::Clear(double newStep)
{
    for (float& h : history)
        h = 0.0f;
    count = 0;
    source = nullptr;
    position = 0;
    phase = 0.0;
    step = newStep;
}

float BDyxResampler::Next()
{
    const double x0 = At(position);
    const double x1 = At(position - 1);
    const double x2 = At(position - 2);
    const double x3 = At(position - 3);
    const double t = phase;
    // Phase 0 gives x2 and a phase near 1 approaches x1, so the output lies two source samples
    // behind the position.
    const double value = ((t + 1.0) * t * (t - 1.0) * x0 - t * (t - 1.0) * (t - 2.0) * x3) / 6.0 +
                         ((t + 1.0) * (t - 1.0) * x2 - (t + 1.0) * t * x1) * (t - 2.0) / 2.0;
    const double advanced = phase + step;
    const double whole = std::floor(advanced);
    position += static_cast<int32_t>(whole);
    phase = advanced - whole;
    return static_cast<float>(value);
}

void BDyxResampler::Detach()
{
    for (int32_t i = 0; i < 4; ++i) {
        const int32_t index = count - 4 + i;
        // A short buffer keeps part of the old history: with count 1 it becomes old 1, 2, 3, then
        // source[0].
        history[i] = index >= 0 ? source[index] : history[i + count];
    }
    position -= count;
    source = nullptr;
    count = 0;
}

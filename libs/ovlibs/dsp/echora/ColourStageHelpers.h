#pragma once
// Small numeric routines the echo lines' colour stages are built from: the
// 4 x 4 inverse that designs the shaper, a state-variable damping from a
// bandwidth and a one-pole coefficient from a cutoff.

#include "dsp/StateVariableFilter.h"

#include <array>

namespace OV::DSP {

// Four stored vectors (rows or columns); the inverse keeps the storage order.
using Matrix4x4 = std::array<std::array<float, 4>, 4>;

// From the 2 x 2 minors with one reciprocal of the determinant; a singular
// matrix gives infinite or NaN elements.
void invert4x4(const Matrix4x4& matrix, Matrix4x4& inverse);

// Damping of a band `octaves` wide, k = 2^(b/2) - 2^(-b/2), and the
// integrator gains for the filter's current g.
void setBandwidth(StateVariableFilter& filter, float octaves);

// A one-pole smoother: y = (y - x) * coefficient + x.
struct OnePoleRecord {
    float state = 0.0f;
    float coefficient = 0.0f;

    float process(float x)
    {
        state = (state - x) * coefficient + x;
        return state;
    }
};

// coefficient = exp(-2 pi frequency / rate).
void setOnePoleCutoff(OnePoleRecord& record, float frequency, float rate);

// tan(t) by t + t^3/3 + 2t^5/15: the prewarp of the per-sample retuned filters.
inline float tanSeries(float t)
{
    const float t2 = t * t;
    return t + t * t2 / 3.0f + 2.0f * t * t2 * t2 / 15.0f;
}

} // namespace OV::DSP

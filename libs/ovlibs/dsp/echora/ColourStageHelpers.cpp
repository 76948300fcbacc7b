/*
 * Provides the matrix inverse, the bandwidth-to-damping conversion and the smoother coefficient as
 * free functions that keep no state of their own; results go into the caller's objects.
 */
#include "dsp/echora/ColourStageHelpers.h"

#include <cmath>
#include <numbers>

namespace OV::DSP {

// The inverse is the adjugate times the reciprocal determinant, with twelve shared 2 x 2 minors.
// The two arguments must be different objects, because elements of m are still read after the
// first results are written.
void invert4x4(const Matrix4x4& m, Matrix4x4& inverse)
{
    // Minors of the upper two and the lower two stored vectors.
    const float s0 = m[0][0] * m[1][1] - m[1][0] * m[0][1];
    const float s1 = m[0][0] * m[1][2] - m[1][0] * m[0][2];
    const float s2 = m[0][0] * m[1][3] - m[1][0] * m[0][3];
    const float s3 = m[0][1] * m[1][2] - m[1][1] * m[0][2];
    const float s4 = m[0][1] * m[1][3] - m[1][1] * m[0][3];
    const float s5 = m[0][2] * m[1][3] - m[1][2] * m[0][3];
    // Each c minor covers the two columns that its partner s minor leaves out: s0 uses columns 0
    // and 1, c5 uses 2 and 3. The determinant below sums these pairs with alternating signs by
    // column choice, so a swapped index spoils all sixteen results.
    const float c5 = m[2][2] * m[3][3] - m[3][2] * m[2][3];
    const float c4 = m[2][1] * m[3][3] - m[3][1] * m[2][3];
    const float c3 = m[2][1] * m[3][2] - m[3][1] * m[2][2];
    const float c2 = m[2][0] * m[3][3] - m[3][0] * m[2][3];
    const float c1 = m[2][0] * m[3][2] - m[3][0] * m[2][2];
    const float c0 = m[2][0] * m[3][1] - m[3][0] * m[2][1];
    const float r = 1.0f / (s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0);

    inverse[0][0] = (m[1][1] * c5 - m[1][2] * c4 + m[1][3] * c3) * r;
    inverse[0][1] = (-m[0][1] * c5 + m[0][2] * c4 - m[0][3] * c3) * r;
    inverse[0][2] = (m[3][1] * s5 - m[3][2] * s4 + m[3][3] * s3) * r;
    inverse[0][3] = (-m[2][1] * s5 + m[2][2] * s4 - m[2][3] * s3) * r;
    inverse[1][0] = (-m[1][0] * c5 + m[1][2] * c2 - m[1][3] * c1) * r;
    inverse[1][1] = (m[0][0] * c5 - m[0][2] * c2 + m[0][3] * c1) * r;
    inverse[1][2] = (-m[3][0] * s5 + m[3][2] * s2 - m[3][3] * s1) * r;
    inverse[1][3] = (m[2][0] * s5 - m[2][2] * s2 + m[2][3] * s1) * r;
    inverse[2][0] = (m[1][0] * c4 - m[1][1] * c2 + m[1][3] * c0) * r;
    inverse[2][1] = (-m[0][0] * c4 + m[0][1] * c2 - m[0][3] * c0) * r;
    inverse[2][2] = (m[3][0] * s4 - m[3][1] * s2 + m[3][3] * s0) * r;
    inverse[2][3] = (-m[2][0] * s4 + m[2][1] * s2 - m[2][3] * s0) * r;
    inverse[3][0] = (-m[1][0] * c3 + m[1][1] * c1 - m[1][2] * c0) * r;
    inverse[3][1] = (m[0][0] * c3 - m[0][1] * c1 + m[0][2] * c0) * r;
    inverse[3][2] = (-m[3][0] * s3 + m[3][1] * s1 - m[3][2] * s0) * r;
    inverse[3][3] = (m[2][0] * s3 - m[2][1] * s1 + m[2][2] * s0) * r;
}

void setBandwidth(StateVariableFilter& filter, float octaves)
{
    // With a = 2^(b/2) the damping is a - 1/a: one octave gives 1.4142 - 0.7071 = 0.7071, and zero
    // octaves gives 0.
    const float a = std::exp2(octaves * 0.5f);
    // Passing g back keeps the tuning, so the caller must set the frequency beforehand.
    filter.setGainAndDamping(filter.g, (a * a - 1.0f) / a);
}

void setOnePoleCutoff(OnePoleRecord& record, float frequency, float rate)
{
    // 25 Hz at 44100 Hz gives exp(-0.00356), about 0.9964. A frequency of 0 gives 1, which freezes
    // the smoother. The state is not touched, so retuning does not make it jump.
    const double argument = static_cast<double>(frequency * -2.0f) * std::numbers::pi / static_cast<double>(rate);
    record.coefficient = static_cast<float>(std::exp(argument));
}

} // namespace OV::DSP

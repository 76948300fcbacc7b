/*
 * Solves a small linear system for the four sine weights, then evaluates the clipping curve and
 * its antiderivative from them. setUpSoftClipSeries has to fill the record first, as the weights
 * and offsets of a default one are zero.
 */
#include "dsp/SoftClipSeries.h"

#include "dsp/FourLaneTrig.h"

#include <cmath>
#include <utility>

namespace OV::DSP {

namespace {

constexpr float kClipPi = 3.1415927f;
constexpr float kClipInversePi = 0.31830987f;

// Row 0 of the inverse of m, by Gauss-Jordan elimination with partial pivoting.
std::array<double, 4> firstRowOfInverse(std::array<std::array<double, 4>, 4> m)
{
    std::array<std::array<double, 4>, 4> inverse{};
    for (int i = 0; i < 4; ++i)
        inverse[i][i] = 1.0;
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        // On equal magnitudes the upper row stays the pivot. The same swap is made in both
        // matrices, so their rows keep matching.
        for (int r = col + 1; r < 4; ++r)
            if (std::fabs(m[r][col]) > std::fabs(m[pivot][col]))
                pivot = r;
        std::swap(m[col], m[pivot]);
        std::swap(inverse[col], inverse[pivot]);
        const double scale = 1.0 / m[col][col];
        for (int c = 0; c < 4; ++c) {
            m[col][c] *= scale;
            inverse[col][c] *= scale;
        }
        for (int r = 0; r < 4; ++r) {
            if (r == col)
                continue;
            const double factor = m[r][col];
            for (int c = 0; c < 4; ++c) {
                m[r][c] -= factor * m[col][c];
                inverse[r][c] -= factor * inverse[col][c];
            }
        }
    }
    return inverse[0];
}

} // namespace

float SoftClipSeries::curve(float x) const
{
    if (x >= 1.0f)
        return 1.0f;
    if (x <= -1.0f)
        return -1.0f;
    const Lanes4 s = sin4({w[0] * x, w[1] * x, w[2] * x, w[3] * x});
    return x + a[0] * s[0] + a[1] * s[1] + a[2] * s[2] + a[3] * s[3];
}

float SoftClipSeries::antiderivative(float x) const
{
    if (x > 1.0f)
        return x + upperOffset;
    // The curve is odd, so its antiderivative is even: below -1 it is |x| plus the same offset as
    // above 1.
    if (x < -1.0f)
        return upperOffset - x;
    const Lanes4 c = cos4({w[0] * x, w[1] * x, w[2] * x, w[3] * x});
    return 0.5f * x * x - (b[0] * c[0] + b[1] * c[1] + b[2] * c[2] + b[3] * c[3]) - antiderivativeAtZero;
}

void setUpSoftClipSeries(SoftClipSeries& series)
{
    series = SoftClipSeries{};
    std::array<std::array<double, 4>, 4> m{};
    for (int k = 0; k < 4; ++k) {
        for (int j = 0; j < 4; ++j) {
            const float power = std::pow(static_cast<float>(k + 1), static_cast<float>(2 * j + 1));
            // The sign is -cos(w[k]), which alternates from +1; k = 1, j = 1 gives -(2^3) = -8.
            m[k][j] = (k % 2 == 0 ? 1.0 : -1.0) * power;
        }
        series.w[k] = static_cast<float>(k + 1) * kClipPi;
    }
    // a M = (1/pi, 0, 0, 0): the first derivative vanishes at 1, and with it
    // the third, fifth and seventh.
    const std::array<double, 4> row = firstRowOfInverse(m);
    float slopeAtZero = 1.0f;
    for (int k = 0; k < 4; ++k) {
        series.a[k] = static_cast<float>(kClipInversePi * row[k]);
        series.b[k] = series.a[k] / series.w[k];
        slopeAtZero += series.a[k] * series.w[k];
    }
    // The order matters. antiderivativeAtZero is still 0 here, so this call returns the raw
    // constant that later calls subtract. The next line needs that constant, and x = 1 takes the
    // series branch, which does not read upperOffset.
    series.antiderivativeAtZero = series.antiderivative(0.0f);
    series.upperOffset = series.antiderivative(1.0f) - 1.0f;
    series.normaliser = 1.0f / slopeAtZero;
}

} // namespace OV::DSP

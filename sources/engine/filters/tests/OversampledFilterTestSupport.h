#pragma once
// Independent double-precision models for the oversampled filter cores: the
// windowed-sinc prototype, the response of the 2x resampler pair, the
// frequency response of a linear per-sample step given as a function, and a
// render of a filter through its own block entry at uneven buffer lengths.

#include "engine/effects/tests/CoreTestSupport.h"
#include "engine/units/BRenderThreadArea.h"
#include "engine/units/BEffectBase.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace oversampled_test {

using Complex = std::complex<double>;
constexpr double kPi = 3.14159265358979323846;

// The 16-tap Kaiser-windowed sinc of beta 8 at offset t, with the exact Bessel function.
inline double Prototype(double t)
{
    if (t == 0.0)
        return 1.0;
    if (std::fabs(t) >= 8.0)
        return 0.0;
    const double sinc = std::sin(kPi * t) / (kPi * t);
    const double e = t / 8.0;
    return sinc * std::cyl_bessel_i(0.0, 8.0 * std::sqrt(1.0 - e * e)) / std::cyl_bessel_i(0.0, 8.0);
}

// Interpolation by 2 as a filter at the doubled rate: taps K(t / 2 - 8).
inline Complex UpsamplerResponse(double theta)
{
    Complex sum = 0.0;
    for (int t = 0; t < 32; ++t)
        sum += Prototype(t / 2.0 - 8.0) * std::polar(1.0, -theta * t);
    return sum;
}

// Decimation by 2 before dropping samples: taps K((j - 16) / 2) / 2.
inline Complex DownsamplerResponse(double theta)
{
    Complex sum = 0.0;
    for (int j = 1; j < 32; ++j)
        sum += 0.5 * Prototype((j - 16) / 2.0) * std::polar(1.0, -theta * j);
    return sum;
}

// A linear step: state in, input sample in; state updated, output returned.
using LinearStep = std::function<double(std::vector<double>& state, double input)>;

// H(e^{j theta}) of the state-space system the step defines, from probing it.
inline Complex StepResponse(const LinearStep& step, int order, double theta)
{
    const int n = order;
    std::vector<std::vector<Complex>> A(n, std::vector<Complex>(n));
    std::vector<Complex> B(n), C(n);
    for (int i = 0; i < n; ++i)
    {
        std::vector<double> state(n, 0.0);
        state[i] = 1.0;
        C[i] = step(state, 0.0);
        for (int r = 0; r < n; ++r)
            A[r][i] = state[r];
    }
    std::vector<double> state(n, 0.0);
    const double D = step(state, 1.0);
    for (int r = 0; r < n; ++r)
        B[r] = state[r];
    // (zI - A) v = B by elimination with partial pivoting.
    const Complex z = std::polar(1.0, theta);
    std::vector<std::vector<Complex>> M(n, std::vector<Complex>(n + 1));
    for (int r = 0; r < n; ++r)
    {
        for (int c = 0; c < n; ++c)
            M[r][c] = (r == c ? z : Complex(0.0)) - A[r][c];
        M[r][n] = B[r];
    }
    for (int c = 0; c < n; ++c)
    {
        int pivot = c;
        for (int r = c + 1; r < n; ++r)
            if (std::abs(M[r][c]) > std::abs(M[pivot][c]))
                pivot = r;
        std::swap(M[c], M[pivot]);
        for (int r = 0; r < n; ++r)
        {
            if (r == c)
                continue;
            const Complex f = M[r][c] / M[c][c];
            for (int k = c; k <= n; ++k)
                M[r][k] -= f * M[c][k];
        }
    }
    Complex y = D;
    for (int r = 0; r < n; ++r)
        y += C[r] * M[r][n] / M[r][r];
    return y;
}

// Base-rate response of interpolation by 2, the step at the doubled rate and
// decimation by 2 (angle omega of the base rate): the image at omega / 2 + pi
// folds back in the decimation, so it counts too.
inline Complex OversampledResponse(const LinearStep& step, int order, double omega)
{
    Complex sum = 0.0;
    for (int m = 0; m < 2; ++m)
    {
        const double theta = omega / 2.0 + m * kPi;
        sum += UpsamplerResponse(theta) * StepResponse(step, order, theta) * DownsamplerResponse(theta);
    }
    return 0.5 * sum;
}

// Magnitude of the DFT of a signal at angle omega.
inline double MagnitudeAt(const std::vector<float>& signal, double omega)
{
    // A rotating phasor, set exactly every 1024 samples.
    Complex sum = 0.0;
    const Complex rotation = std::polar(1.0, -omega);
    Complex phasor = 1.0;
    for (size_t n = 0; n < signal.size(); ++n)
    {
        if (n % 1024 == 0)
            phasor = std::polar(1.0, -omega * static_cast<double>(n));
        sum += static_cast<double>(signal[n]) * phasor;
        phasor *= rotation;
    }
    return std::abs(sum);
}

// Renders `input` on channel 0 (and its copy on the other channels) through
// the effect's own block entry, cycling through buffer lengths that are no
// multiples of 32; returns channel `channel` of the output.
inline std::vector<float> Render(BEffectBase& effect, const std::vector<float>& input, int32_t channels = 1,
                                 int32_t channel = 0,
                                 const std::vector<int32_t>& lengths = {17, 33, 100, 441, 1})
{
    // One context and one set of buffers serve every render of the test binary.
    static const std::unique_ptr<BRenderThreadArea> context = core_test::MakeRenderContext();
    static const std::unique_ptr<core_test::BlockBuffers> buffers = std::make_unique<core_test::BlockBuffers>();
    std::vector<float> output(input.size());
    size_t done = 0;
    for (size_t block = 0; done < input.size(); ++block)
    {
        const int32_t n =
            static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(lengths[block % lengths.size()]), input.size() - done));
        for (int32_t ch = 0; ch < channels; ++ch)
            std::copy_n(input.begin() + static_cast<std::ptrdiff_t>(done), n, buffers->samples[ch]);
        buffers->WireInPlace(effect, channels, n);
        effect.ProcessBlock(*context, true);
        std::copy_n(buffers->samples[channel], n, output.begin() + static_cast<std::ptrdiff_t>(done));
        done += static_cast<size_t>(n);
    }
    return output;
}

inline std::vector<float> Impulse(size_t length, float amplitude, size_t at = 0)
{
    std::vector<float> signal(length, 0.0f);
    signal[at] = amplitude;
    return signal;
}

inline double Decibels(double magnitude) { return 20.0 * std::log10(std::max(magnitude, 1e-30)); }

// 440 Hz at pitch 69, 12 pitches an octave.
inline double PitchHz(double pitch) { return 440.0 * std::exp2((pitch - 69.0) / 12.0); }

// tan(pi f T) by the cores' fifth-power series.
inline double TangentSeries(double u) { return ((12.987881 * u * u + 3.2898684) * u * u + 1.0) * kPi * u; }

} // namespace oversampled_test

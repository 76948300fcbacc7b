#pragma once
// What the tests of the wavetable panels play and measure: a WAV of
// single cycles, and sine partials of known frequencies fitted to what is
// heard.

#include "formats/patch/tests/PatchFileTestSupport.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace rack_test {

inline constexpr int32_t kCycleFrames = 2048;
// Key 60 in equal temperament from A 440.
inline constexpr double kKey60Hz = 261.6255653005986;

// `cycles` cycles of 2048 frames, 16-bit mono at 44.1 kHz; shape(cycle,
// radians) gives each value in -1..1.
template <typename Shape>
std::string CycleWavBytes(int32_t cycles, Shape shape)
{
    return Pcm16WavBytes(cycles * kCycleFrames, 1, 44100, [&](int i, int) {
        const double t = 2.0 * M_PI * double(i % kCycleFrames) / kCycleFrames;
        return int16_t(std::lrint(14000.0 * shape(i / kCycleFrames, t)));
    });
}

// Amplitudes of sine partials at `hz` fitted to `x` (sampled at `rate`) by
// least squares, with a constant, and what the fit leaves, in dB against
// the fitted power.
struct PartialFit {
    std::vector<double> amplitudes;
    double residualDb = 0.0;
};

inline PartialFit FitPartials(const std::vector<float>& x, double rate, const std::vector<double>& hz)
{
    const size_t n = 2 * hz.size() + 1;
    const auto basis = [&](size_t k, size_t i) {
        if (k == n - 1) return 1.0;
        const double w = 2.0 * M_PI * hz[k / 2] * double(i) / rate;
        return k % 2 == 0 ? std::sin(w) : std::cos(w);
    };
    std::vector<std::vector<double>> a(n, std::vector<double>(n + 1, 0.0));
    for (size_t i = 0; i < x.size(); ++i)
        for (size_t r = 0; r < n; ++r) {
            const double br = basis(r, i);
            for (size_t c = 0; c < n; ++c) a[r][c] += br * basis(c, i);
            a[r][n] += br * double(x[i]);
        }
    for (size_t p = 0; p < n; ++p)
        for (size_t r = 0; r < n; ++r) {
            if (r == p) continue;
            const double f = a[r][p] / a[p][p];
            for (size_t c = p; c <= n; ++c) a[r][c] -= f * a[p][c];
        }
    std::vector<double> coefficient(n);
    for (size_t r = 0; r < n; ++r) coefficient[r] = a[r][n] / a[r][r];
    double fitted = 0.0, left = 0.0;
    for (size_t i = 0; i < x.size(); ++i) {
        double y = 0.0;
        for (size_t k = 0; k < n; ++k) y += coefficient[k] * basis(k, i);
        fitted += y * y;
        left += (double(x[i]) - y) * (double(x[i]) - y);
    }
    PartialFit fit;
    for (size_t k = 0; k + 1 < n; k += 2) fit.amplitudes.push_back(std::hypot(coefficient[k], coefficient[k + 1]));
    fit.residualDb = 10.0 * std::log10(left / fitted + 1e-30);
    return fit;
}

} // namespace rack_test

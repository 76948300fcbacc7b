#pragma once
// Stereo signals through a shifter core in the engine's 32-frame control
// blocks, in host calls of a chosen length, and the measures the shifter
// tests take of them: the amplitude of one frequency and a spectrum's
// strongest frequency and band levels.

#include "CoreHostLoop.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <vector>

namespace shifter_test {

using Channels = std::vector<std::vector<float>>;

inline Channels StereoSine(double hz, double rate, int32_t frames, float amplitude)
{
    Channels c(2, std::vector<float>(static_cast<size_t>(frames)));
    for (int32_t i = 0; i < frames; ++i)
        c[0][i] = c[1][i] =
            amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / rate));
    return c;
}

// The whole signal in place, in host calls of hostBlock frames.
inline void RenderInCalls(OV::FXPLUGIN::IDSPCore& core, Channels& c, int32_t hostBlock)
{
    core_test::CoreHostLoop host;
    const auto frames = static_cast<int32_t>(c[0].size());
    for (int32_t at = 0; at < frames; at += hostBlock)
        host.render(core, c, at, std::min(hostBlock, frames - at));
}

// Amplitude of the component at hz over [from, to), Hann-windowed so that
// neighbours tens of hertz away do not leak in.
inline double ComponentAmplitude(const std::vector<float>& x, double hz, double rate, size_t from, size_t to)
{
    std::complex<double> sum;
    double weights = 0.0;
    const double n = static_cast<double>(to - from);
    for (size_t i = from; i < to; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i - from) / n);
        sum += w * static_cast<double>(x[i]) * std::polar(1.0, -2.0 * std::numbers::pi * hz * static_cast<double>(i) / rate);
        weights += w;
    }
    return 2.0 * std::abs(sum) / weights;
}

// The averaged power spectrum of [from, to) in Hann-windowed segments of
// 8192 frames, half overlapping: a grain shifter's tone spreads into side
// bands a few hertz apart, which this resolution of a few hertz gathers.
struct Spectrum {
    static constexpr size_t kSegment = 8192;
    std::vector<double> power; // per bin, of amplitude^2
    double binHz = 0.0;

    Spectrum(const std::vector<float>& x, double rate, size_t from, size_t to)
        : power(kSegment / 2, 0.0), binHz(rate / static_cast<double>(kSegment))
    {
        std::vector<std::complex<double>> work(kSegment);
        double windowSum = 0.0;
        for (size_t i = 0; i < kSegment; ++i)
            windowSum += 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / kSegment);
        int32_t segments = 0;
        for (size_t start = from; start + kSegment <= to; start += kSegment / 2, ++segments) {
            for (size_t i = 0; i < kSegment; ++i)
                work[i] = (0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / kSegment)) *
                          static_cast<double>(x[start + i]);
            Transform(work);
            for (size_t k = 0; k < kSegment / 2; ++k)
                power[k] += std::norm(2.0 * work[k] / windowSum);
        }
        for (double& p : power)
            p /= std::max(segments, 1);
    }

    // The strongest frequency between low and high, between bins by a parabola.
    double strongest(double low, double high) const
    {
        const auto first = std::max<size_t>(1, static_cast<size_t>(low / binHz));
        const auto last = std::min(power.size() - 2, static_cast<size_t>(high / binHz));
        size_t best = first;
        for (size_t k = first; k <= last; ++k)
            if (power[k] > power[best])
                best = k;
        const double a = std::log(power[best - 1] + 1e-300), b = std::log(power[best] + 1e-300),
                     c = std::log(power[best + 1] + 1e-300);
        const double offset = 0.5 * (a - c) / (a - 2.0 * b + c);
        return (static_cast<double>(best) + offset) * binHz;
    }

    // The amplitude of what lies within width hertz of hz (the Hann window's
    // power gain of 1.5 taken out).
    double bandAmplitude(double hz, double width) const
    {
        double sum = 0.0;
        const auto first = static_cast<size_t>(std::max(0.0, (hz - width) / binHz));
        const auto last = std::min(power.size() - 1, static_cast<size_t>((hz + width) / binHz));
        for (size_t k = first; k <= last; ++k)
            sum += power[k];
        return std::sqrt(sum / 1.5);
    }

private:
    static void Transform(std::vector<std::complex<double>>& a)
    {
        const size_t n = a.size();
        for (size_t i = 1, j = 0; i < n; ++i) {
            size_t bit = n >> 1;
            for (; j & bit; bit >>= 1)
                j ^= bit;
            j ^= bit;
            if (i < j)
                std::swap(a[i], a[j]);
        }
        for (size_t len = 2; len <= n; len <<= 1) {
            const std::complex<double> root = std::polar(1.0, -2.0 * std::numbers::pi / static_cast<double>(len));
            for (size_t i = 0; i < n; i += len) {
                std::complex<double> w(1.0);
                for (size_t k = 0; k < len / 2; ++k) {
                    const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
                    a[i + k] = u + v;
                    a[i + k + len / 2] = u - v;
                    w *= root;
                }
            }
        }
    }
};

inline double Decibels(double ratio) { return 20.0 * std::log10(ratio); }

} // namespace shifter_test

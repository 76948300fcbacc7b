#pragma once
// Rendering a core filter through its engine render entry and measuring what
// comes out: impulse responses at block lengths that are not multiples of 32,
// their spectrum at any frequency, and the pitch and decibel scale of the
// cores computed exactly.

#include "engine/effects/tests/CoreTestSupport.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

namespace core_filter_measure {

using core_test::BlockBuffers;

inline constexpr double kPi = std::numbers::pi;
// The block lengths a host uses, none a multiple of the 32-frame tick.
inline constexpr int32_t kBlockLengths[] = {1, 17, 33, 100, 441};

// The cores' scale: entry x of the table is 2^(x / 60 - 20).
inline double Exp2Scale(double x) { return std::exp2(x / 60.0 - 20.0); }
inline double Decibels(double linear) { return 20.0 * std::log10(linear); }

struct Rig {
    std::unique_ptr<BRenderThreadArea> context = core_test::MakeRenderContext();
    std::unique_ptr<BlockBuffers> buffers = std::make_unique<BlockBuffers>();

    // Channel 0 of `input` fed to `channels` channels in blocks of `block`
    // frames; returns channel 0 of the output.
    std::vector<float> Render(BEffectBase& filter, const std::vector<float>& input, int32_t block, int32_t channels = 1)
    {
        std::vector<float> out(input.size());
        size_t done = 0;
        while (done < input.size())
        {
            const auto n = static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(block), input.size() - done));
            buffers->WireInPlace(filter, channels, n);
            // A count beyond the 16 buffers is the filter's to refuse.
            for (int32_t ch = 0; ch < std::min(channels, 16); ++ch)
                std::copy_n(input.begin() + static_cast<std::ptrdiff_t>(done), n, buffers->samples[ch]);
            filter.ProcessBlock(*context, true);
            std::copy_n(buffers->samples[0], n, out.begin() + static_cast<std::ptrdiff_t>(done));
            done += static_cast<size_t>(n);
        }
        return out;
    }

    std::vector<float> Silence(BEffectBase& filter, int32_t frames, int32_t block)
    {
        return Render(filter, std::vector<float>(static_cast<size_t>(frames), 0.0f), block);
    }
};

// An impulse of `amplitude` followed by frames - 1 zeros.
inline std::vector<float> Impulse(int32_t frames, float amplitude)
{
    std::vector<float> x(static_cast<size_t>(frames), 0.0f);
    x[0] = amplitude;
    return x;
}

// Sum of h[n] e^(-j 2 pi f n / rate), divided by `scale`.
inline std::complex<double> Spectrum(const std::vector<float>& h, double hz, double rate, double scale = 1.0)
{
    const double w = 2.0 * kPi * hz / rate;
    const std::complex<double> rotate = std::polar(1.0, -w);
    std::complex<double> phasor = 1.0;
    std::complex<double> sum = 0.0;
    for (size_t n = 0; n < h.size(); ++n)
    {
        sum += static_cast<double>(h[n]) * phasor;
        phasor *= rotate;
        // Exact again now and then, so the rotation does not drift.
        if ((n & 511u) == 511u)
            phasor = std::polar(1.0, -w * static_cast<double>(n + 1));
    }
    return sum / scale;
}

// Deterministic white noise in -amplitude .. amplitude.
inline std::vector<float> Noise(int32_t frames, float amplitude, uint32_t seed = 12345u)
{
    std::vector<float> x(static_cast<size_t>(frames));
    uint32_t s = seed;
    for (float& v : x)
    {
        s = s * 1664525u + 1013904223u;
        v = amplitude * (static_cast<float>(s >> 8) / 8388608.0f - 1.0f);
    }
    return x;
}

inline bool AllFinite(const std::vector<float>& x)
{
    return std::all_of(x.begin(), x.end(), [](float v) { return std::isfinite(v); });
}

inline float Peak(const std::vector<float>& x, size_t from = 0)
{
    float peak = 0.0f;
    for (size_t i = from; i < x.size(); ++i)
        peak = std::max(peak, std::fabs(x[i]));
    return peak;
}

inline bool AnySubnormal(const std::vector<float>& x)
{
    return std::any_of(x.begin(), x.end(), [](float v) { return std::fpclassify(v) == FP_SUBNORMAL; });
}

} // namespace core_filter_measure

#pragma once
// State-variable filters driven through their adapter's render entry, and the
// design they are measured against, written out here in double precision:
// pitch to Hz, the tangent series, and the trapezoidal sections as the
// analog prototype seen through the bilinear map.

// First: the adapter header copies its arrays with std::begin.
#include <iterator>

#include "engine/effects/tests/CoreTestSupport.h"
#include "engine/filters/BFilterMultiSV.h"
#include "engine/filters/BFilterSV.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace sv_test {

using Complex = std::complex<double>;
using core_test::BlockBuffers;

// Block lengths that are not multiples of 32, cycled through a render.
inline constexpr int32_t kBlockCycle[] = {441, 17, 100, 33, 1};

inline double PitchToHz(double pitch) { return 440.0 * std::exp2((pitch - 69.0) / 12.0); }
inline double CutoffHz(double x) { return PitchToHz(std::min(20.0 + 115.0 * x, 160.0)); }

// The coefficient series of the design: tan(pi f T) to the fifth power.
inline double TanSeries(double hz, double rate)
{
    const double ft = hz / rate;
    return ((12.987881 * ft * ft + 3.2898684) * ft * ft + 1.0) * (std::numbers::pi * ft);
}

// S = s / wc: analog j f / fc, or what the trapezoidal integrators with
// coefficient g make of the digital frequency f.
inline Complex AnalogS(double hz, double cutoffHz) { return {0.0, hz / cutoffHz}; }
inline Complex DigitalS(double hz, double rate, double g) { return {0.0, std::tan(std::numbers::pi * hz / rate) / g}; }

// One section with damping R: 0 low 1/D, 1 band 2S/D, 2 high S^2/D,
// 3 notch 1 - 2S/D, D = S^2 + 2RS + 1.
inline Complex Section(int32_t mode, double damping, Complex s)
{
    const Complex d = s * s + 2.0 * damping * s + 1.0;
    switch (mode) {
    case 0: return 1.0 / d;
    case 1: return 2.0 * s / d;
    case 2: return s * s / d;
    default: return 1.0 - 2.0 * s / d;
    }
}

inline double Cubic(double x) { return 1.0 - (1.0 - x) * (1.0 - x) * (1.0 - x); }

enum class Kind { SV1, SV2, SV4, SV6 };

struct Design {
    Kind kind;
    int32_t mode;
    double cutoff;
    double resonance;

    double Hz() const { return CutoffHz(cutoff); }

    // The response at S, compensation included.
    Complex At(Complex s) const
    {
        switch (kind) {
        case Kind::SV1: return mode == 0 ? 1.0 / (s + 1.0) : s / (s + 1.0);
        case Kind::SV2: {
            const double r = Cubic(resonance);
            return Section(mode, 1.0 - r, s) * (1.0 - 0.5 * std::pow(r, 5));
        }
        case Kind::SV4: {
            const double a = Cubic(resonance);
            const double k = mode == 1 ? 0.9334 : (mode == 3 ? 0.88 : 0.77);
            return Section(mode, 1.0 - a, s) * Section(mode, 1.0 - 0.666 * a, s) * (1.0 - k * a);
        }
        case Kind::SV6: {
            const double pitch = std::min(20.0 + 115.0 * cutoff, 160.0);
            const double scale = 1.0 - (std::clamp(pitch, 90.0, 128.0) - 90.0) * 0.00039473647;
            const double a = scale * (1.0 - std::pow(1.0 - 0.96 * resonance, 3));
            double d;
            if (mode == 1)
                d = 1.0 - 0.991 * (2.0 - a) * a;
            else if (mode == 3)
                d = 1.0 - (1.482 - 0.494 * a) * a;
            else
                d = 1.0 - (1.2125 - 0.2425 * a) * a;
            const Complex h = Section(mode, 1.0 - a, s);
            return h * h * h * d;
        }
        }
        return 0.0;
    }

    double Analog(double hz) const { return std::abs(At(AnalogS(hz, Hz()))); }
    double Digital(double hz, double rate) const { return std::abs(At(DigitalS(hz, rate, TanSeries(Hz(), rate)))); }
};

inline double Db(double magnitude) { return 20.0 * std::log10(std::max(magnitude, 1e-30)); }

// Measured against expected: 0.05 dB where the design is above -60 dB,
// otherwise both within 1e-3 of each other.
inline void ExpectMagnitude(double measured, double expected, const std::string& where)
{
    if (expected > 1e-3)
        EXPECT_NEAR(Db(measured), Db(expected), 0.05) << where;
    else
        EXPECT_NEAR(measured, expected, 1e-3) << where;
}

// The part of a case name the response grids share, e.g. "44100Hz_c50_r30".
inline std::string RateCutoffResonanceName(float rate, float cutoff, float resonance)
{
    return std::to_string(static_cast<int>(rate)) + "Hz_c" + std::to_string(static_cast<int>(cutoff * 100)) + "_r" +
           std::to_string(static_cast<int>(resonance * 100));
}

// |sum h[n] e^(-j 2 pi f n / rate)|.
// The phasor turns by multiplication (plain doubles: the suite runs
// unoptimised), renormalised every 1024 samples.
inline double DftMagnitude(const std::vector<float>& h, double hz, double rate)
{
    const double w = 2.0 * std::numbers::pi * hz / rate;
    const double turnRe = std::cos(w);
    const double turnIm = -std::sin(w);
    double re = 1.0;
    double im = 0.0;
    double sumRe = 0.0;
    double sumIm = 0.0;
    const std::size_t count = h.size();
    const float* data = h.data();
    for (std::size_t n = 0; n < count; ++n) {
        const double v = static_cast<double>(data[n]);
        sumRe += v * re;
        sumIm += v * im;
        const double nextRe = re * turnRe - im * turnIm;
        im = re * turnIm + im * turnRe;
        re = nextRe;
        if ((n & 1023u) == 1023u) {
            re = std::cos(w * static_cast<double>(n + 1));
            im = -std::sin(w * static_cast<double>(n + 1));
        }
    }
    return std::hypot(sumRe, sumIm);
}

// Display grid frequency k of count.
inline double GridHz(int32_t k, int32_t count) { return std::exp2(4.4285 + 10.0 * k / static_cast<double>(count)); }

// A filter prepared at a rate with its subtype, cutoff and resonance, fed
// and read through its own render entry in place.
template <class Filter>
class Rig {
public:
    Rig(int32_t subtype, float rate, float cutoff, float resonance, int32_t channels = 1)
        : filter(std::make_unique<Filter>()), buffers(std::make_unique<BlockBuffers>()),
          context(core_test::MakeRenderContext()), channels_(channels)
    {
        filter->SetFilterType(subtype);
        filter->SetValue(rate);
        filter->SetCutoffAndResonance(cutoff, resonance);
        buffers->WireInPlace(*filter, channels, 32);
        filter->SetInputActive(true);
    }

    // Renders the input on every channel in blocks of the cycle; returns channel 0.
    std::vector<float> Render(const std::vector<float>& input, std::size_t cycleStart = 0)
    {
        std::vector<float> out(input.size());
        std::size_t done = 0;
        std::size_t cycle = cycleStart;
        while (done < input.size()) {
            const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(kBlockCycle[cycle++ % 5]),
                                                        input.size() - done);
            RenderBlock(input.data() + done, static_cast<int32_t>(n));
            std::copy_n(buffers->samples[0], n, out.data() + done);
            done += n;
        }
        return out;
    }

    void RenderBlock(const float* input, int32_t frames)
    {
        for (int32_t ch = 0; ch < channels_; ++ch)
            std::copy_n(input, frames, buffers->samples[ch]);
        filter->SetBlockSize(frames);
        filter->PassThrough();
        filter->ProcessBlock(*context, true);
    }

    // Impulse response of the given amplitude, divided back by it.
    std::vector<float> ImpulseResponse(std::size_t frames, float amplitude = 0.01f)
    {
        std::vector<float> input(frames, 0.0f);
        input[0] = amplitude;
        std::vector<float> h = Render(input);
        for (float& v : h)
            v /= amplitude;
        return h;
    }

    std::unique_ptr<Filter> filter;
    std::unique_ptr<BlockBuffers> buffers;
    std::unique_ptr<BRenderThreadArea> context;

private:
    int32_t channels_;
};

// Deterministic white noise in -1..1.
inline std::vector<float> Noise(std::size_t frames, uint32_t seed = 12345u)
{
    std::vector<float> v(frames);
    for (float& x : v) {
        seed = seed * 1664525u + 1013904223u;
        x = static_cast<float>(static_cast<int32_t>(seed >> 8) - (1 << 23)) / static_cast<float>(1 << 23);
    }
    return v;
}

} // namespace sv_test

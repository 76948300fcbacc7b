#pragma once
// Measurements on the output of the modulated-delay cores: a core prepared
// as the engine prepares it, rendered through the host loop, and the level
// of a frequency or the strongest frequency in a band of what came out.

#include "CoreHostLoop.h"
#include "dsp/IDSPCore.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace core_test {

// init, the rate with 32-frame control blocks, suspended for values that
// apply at once; the caller sets them and resumes.
inline void PrepareSuspended(OV::FXPLUGIN::IDSPCore4Tessaro& core, float rate)
{
    core.init();
    core.setSampleRate(rate, kControlBlock);
    core.reset();
    core.suspend();
}

// Both channels carry `left`; renders in host calls of `callFrames`.
inline std::vector<std::vector<float>> RenderStereo(OV::FXPLUGIN::IDSPCore& core, const std::vector<float>& left,
                                                    int32_t callFrames)
{
    std::vector<std::vector<float>> channels{left, left};
    CoreHostLoop host;
    const auto total = static_cast<int32_t>(left.size());
    for (int32_t at = 0; at < total; at += callFrames)
        host.render(core, channels, at, std::min(callFrames, total - at));
    return channels;
}

inline std::vector<float> Impulse(int32_t frames, int32_t at)
{
    std::vector<float> x(static_cast<std::size_t>(frames), 0.0f);
    x[static_cast<std::size_t>(at)] = 1.0f;
    return x;
}

inline std::vector<float> Sine(int32_t frames, double hz, double rate, double amplitude = 0.5)
{
    std::vector<float> x(static_cast<std::size_t>(frames));
    for (int32_t i = 0; i < frames; ++i)
        x[static_cast<std::size_t>(i)] = static_cast<float>(amplitude * std::sin(2.0 * M_PI * hz * i / rate));
    return x;
}

// Amplitude of the component at hz in [from, to), Hann-windowed: a pure
// sine of amplitude a reads a.
inline double ToneAmplitude(const std::vector<float>& x, double hz, double rate, std::size_t from, std::size_t to)
{
    // Phasors by recurrence, renormalised now and then: long windows stay cheap.
    const double n = static_cast<double>(to - from);
    const double toneStep = 2.0 * M_PI * hz / rate;
    const double windowStep = 2.0 * M_PI / n;
    double toneRe = std::cos(toneStep * static_cast<double>(from)), toneIm = std::sin(toneStep * static_cast<double>(from));
    double windowRe = 1.0, windowIm = 0.0;
    const double toneCos = std::cos(toneStep), toneSin = std::sin(toneStep);
    const double windowCos = std::cos(windowStep), windowSin = std::sin(windowStep);
    double re = 0.0, im = 0.0, weights = 0.0;
    // A plain pointer: the test code is unoptimised, and an indexing call per
    // sample was a third of the measure's time.
    const float* const samples = x.data();
    for (std::size_t i = from; i < to; ++i) {
        const double w = 0.5 - 0.5 * windowRe;
        re += w * samples[i] * toneRe;
        im += w * samples[i] * toneIm;
        weights += w;
        const double nextTone = toneRe * toneCos - toneIm * toneSin;
        toneIm = toneRe * toneSin + toneIm * toneCos;
        toneRe = nextTone;
        const double nextWindow = windowRe * windowCos - windowIm * windowSin;
        windowIm = windowRe * windowSin + windowIm * windowCos;
        windowRe = nextWindow;
        if (((i - from) & 4095u) == 4095u) {
            const double t = 1.0 / std::hypot(toneRe, toneIm);
            toneRe *= t;
            toneIm *= t;
            const double u = 1.0 / std::hypot(windowRe, windowIm);
            windowRe *= u;
            windowIm *= u;
        }
    }
    return 2.0 * std::sqrt(re * re + im * im) / weights;
}

inline double Db(double amplitude)
{
    return 20.0 * std::log10(std::max(amplitude, 1e-30));
}

// The frequency in [lo, hi] where x is strongest: a coarse grid, then a
// finer one around its best point.
inline double StrongestFrequency(const std::vector<float>& x, double rate, double lo, double hi)
{
    double best = lo;
    double bestLevel = -1.0;
    double step = (hi - lo) / 200.0;
    for (int pass = 0; pass < 3; ++pass) {
        const double from = std::max(lo, best - (pass == 0 ? 0.0 : 10.0 * step));
        const double to = pass == 0 ? hi : std::min(hi, best + 10.0 * step);
        for (double f = from; f <= to; f += step) {
            const double level = ToneAmplitude(x, f, rate, 0, x.size());
            if (level > bestLevel) {
                bestLevel = level;
                best = f;
            }
        }
        step /= 20.0;
    }
    return best;
}

// Index of the largest magnitude in [from, to).
inline std::size_t PeakIndex(const std::vector<float>& x, std::size_t from, std::size_t to)
{
    std::size_t best = from;
    for (std::size_t i = from; i < to && i < x.size(); ++i)
        if (std::fabs(x[i]) > std::fabs(x[best]))
            best = i;
    return best;
}

} // namespace core_test

/*
 * Drives one echo line sample by sample for the tests and supplies test signals and a pitch
 * measurement. Each step() advances the modulation sources before the line writes and then reads,
 * so the line sees the current sample's modulation. State carries over from one run() to the next,
 * which lets a test change a setting between blocks. Both triangle LFOs hold 0 until a test sets
 * their rate.
 */
#pragma once
// One echo line with the modulation sources a core would own, stepped once
// per sample as the core steps them.

#include "dsp/echora/EchoLine.h"
#include "dsp/echora/SineOscillator.h"
#include "dsp/echora/TriangleLfo.h"
#include "dsp/echora/WowFlutterSource.h"

#include <cmath>
#include <cstdint>
#include <numbers>
#include <utility>
#include <vector>

namespace echora_test {

struct EchoLineRig {
    static constexpr double kMaxMs = 5500.0;

    explicit EchoLineRig(double rate, int32_t kind = 0) : sampleRate(rate)
    {
        line.setSampleRate(0.0, kMaxMs, rate, 50.0);
        line.setKind(kind);
    }
    void placeMs(double ms, double stereo = 0.0) { line.setPosition(ms / kMaxMs, stereo); }
    std::pair<float, float> step(float left, float right)
    {
        lfo1.step();
        lfo2.step();
        sine.step();
        wow.step();
        line.write(left, right);
        float l = 0.0f;
        float r = 0.0f;
        line.read(l, r);
        return {l, r};
    }
    // Left outputs of a mono input.
    std::vector<float> run(const std::vector<float>& input)
    {
        std::vector<float> out(input.size());
        for (std::size_t n = 0; n < input.size(); ++n)
            out[n] = step(input[n], input[n]).first;
        return out;
    }
    std::vector<float> silence(int32_t frames) { return run(std::vector<float>(static_cast<std::size_t>(frames), 0.0f)); }

    double sampleRate;
    OV::DSP::TriangleLfo lfo1;
    OV::DSP::TriangleLfo lfo2;
    OV::DSP::SineOscillator sine;
    OV::DSP::WowFlutterSource wow;
    // The line receives the addresses of the sources above, which are declared first so that they
    // are built before it and destroyed after it.
    OV::DSP::EchoLine line{OV::DSP::EchoModulationSources{&lfo1, &lfo2, &sine, &wow}};
};

// Passing the number of frames already played as start continues the phase, so two blocks join
// without a click.
inline std::vector<float> sineWave(double hz, double rate, float amplitude, int32_t frames, int64_t start = 0)
{
    std::vector<float> out(static_cast<std::size_t>(frames));
    for (int32_t n = 0; n < frames; ++n)
        out[static_cast<std::size_t>(n)] =
            amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(start + n) / rate));
    return out;
}

// Mean frequency from the rising zero crossings of x[from, to).
inline double zeroCrossingHz(const std::vector<float>& x, std::size_t from, std::size_t to, double rate)
{
    double first = -1.0;
    double last = -1.0;
    int32_t crossings = 0;
    for (std::size_t n = from + 1; n < to; ++n) {
        if (x[n - 1] < 0.0f && x[n] >= 0.0f) {
            // Interpolates between the two samples: -0.25 followed by 0.75 puts the crossing a
            // quarter of a sample after n - 1.
            const double t = static_cast<double>(n - 1) + x[n - 1] / (x[n - 1] - x[n]);
            if (first < 0.0)
                first = t;
            else
                ++crossings;
            last = t;
        }
    }
    // The first crossing is not counted, so crossings holds whole periods: at 100, 200 and 300
    // with a rate of 44100 it gives 2 x 44100 / 200 = 441 Hz. Fewer than two crossings give 0.
    return crossings > 0 ? crossings * rate / (last - first) : 0.0;
}

} // namespace echora_test

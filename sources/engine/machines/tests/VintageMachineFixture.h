#pragma once
// A vintage machine playing a real WAV sample (written by the test and read
// back) through its render entries, in calls of a chosen length, and the
// measures the tests take of what comes out.

#include "TempFolder.h"
#include "engine/machines/BVintageMachine.h"
#include "engine/machines/tests/MachineRenderTest.h"
#include "engine/patch/BSample.h"
#include "engine/patch/BSampleBlockCache.h"
#include "engine/renderdata/BVoice.h"
#include "engine/processing/tests/SampleSignals.h"
#include "engine/units/BRenderThreadArea.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace vintage_test {

using sample_signals::Signal;

inline Signal Sine(int64_t frames, double frequency, double rate, double level = 0.5)
{
    Signal s(1, std::vector<float>(size_t(frames)));
    for (int64_t f = 0; f < frames; ++f)
        s[0][size_t(f)] = float(level * std::sin(2.0 * std::numbers::pi * frequency * double(f) / rate));
    return s;
}

// Upward zero crossings from `first` on, linearly placed, each counted only
// after the signal went below a fifth of its peak (a held converter step
// may wiggle around 0): cycles per second.
inline double ZeroCrossingFrequency(const std::vector<float>& x, size_t first, double rate)
{
    float peak = 0.0f;
    for (size_t i = first; i < x.size(); ++i)
        peak = std::max(peak, std::fabs(x[i]));
    double firstCrossing = -1.0;
    double lastCrossing = -1.0;
    int crossings = 0;
    bool armed = false;
    for (size_t i = first + 1; i < x.size(); ++i) {
        if (x[i] < -0.2f * peak)
            armed = true;
        else if (armed && x[i - 1] < 0.0f && x[i] >= 0.0f) {
            const double at = double(i - 1) + double(x[i - 1]) / double(x[i - 1] - x[i]);
            if (firstCrossing < 0.0)
                firstCrossing = at;
            lastCrossing = at;
            ++crossings;
            armed = false;
        }
    }
    return crossings < 2 ? 0.0 : double(crossings - 1) * rate / (lastCrossing - firstCrossing);
}

// Level in dB (re amplitude 1) of the component at `frequency` in frames
// first .. first + count, Hann-windowed.
inline double ToneLevelDb(const std::vector<float>& x, size_t first, size_t count, double frequency, double rate)
{
    std::complex<double> sum = 0.0;
    double window = 0.0;
    for (size_t i = 0; i < count; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * double(i) / double(count));
        const double phase = 2.0 * std::numbers::pi * frequency * double(i) / rate;
        sum += w * double(x[first + i]) * std::polar(1.0, -phase);
        window += w;
    }
    return 20.0 * std::log10(std::max(2.0 * std::abs(sum) / window, 1e-12));
}

// The magnitude in dB of a cascade of sections (b, a with a[0] = 1) at
// `frequency`: golden values from the filters' constants.
struct Section {
    std::vector<double> b;
    std::vector<double> a;
};
inline double CascadeDb(const std::vector<Section>& sections, double gain, double frequency, double rate)
{
    const std::complex<double> z = std::polar(1.0, -2.0 * std::numbers::pi * frequency / rate);
    std::complex<double> h = gain;
    for (const Section& s : sections) {
        std::complex<double> num = 0.0, den = 0.0, zk = 1.0;
        for (size_t k = 0; k < std::max(s.b.size(), s.a.size()); ++k, zk *= z) {
            if (k < s.b.size())
                num += s.b[k] * zk;
            if (k < s.a.size())
                den += s.a[k] * zk;
        }
        h *= num / den;
    }
    return 20.0 * std::log10(std::abs(h));
}

class VintageMachineTest : public MachineRenderTest {
protected:
    void SetUp() override
    {
        MachineRenderTest::SetUp();
        for (auto& o : outputBuffers)
            o.assign(BRenderThreadArea::kFrames, 0.0f);
        for (int c = 0; c < BRenderThreadArea::kChannels; ++c)
            outputs[c] = outputBuffers[c].data();
    }

    BSample& Load(const Signal& signal, int32_t rate) { return LoadWav(signal, rate); }

    // A note from `start` on the sample at engine rate `engineRate`, no loop.
    void Start(BVintageMachine& machine, BSample& sample, float engineRate, double start = 0.0)
    {
        BindVoice(sample);
        machine.SetValue(engineRate);
        machine.StartNote(start);
        machine.SetEndPosition(int32_t(sample.info.frameCount));
        machine.loopStart = machine.loopEnd = -1;
    }

    // `frames` output frames in calls of `block`; the first channel, and the
    // silent frames the last call reported.
    std::vector<float> Render(BVintageMachine& machine, float ratio, int32_t frames, int32_t block,
                              int32_t* lastSilent = nullptr, const float* pitch = nullptr)
    {
        std::vector<float> out;
        for (int32_t done = 0; done < frames; done += block) {
            int32_t n = std::min(block, frames - done);
            const int32_t wanted = n;
            if (pitch != nullptr)
                machine.Render(*area, voice, outputs, pitch, ratio, n, 0);
            else if (ratio == 1.0f)
                machine.RenderUnity(*area, voice, outputs, n, 0);
            else
                machine.RenderAtRatio(*area, voice, outputs, ratio, n, 0);
            if (lastSilent != nullptr)
                *lastSilent = n;
            out.insert(out.end(), outputs[0], outputs[0] + wanted);
        }
        return out;
    }

    std::vector<float> outputBuffers[BRenderThreadArea::kChannels];
    float* outputs[BRenderThreadArea::kChannels] = {};
};

}  // namespace vintage_test

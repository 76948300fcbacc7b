#pragma once
// A tone machine playing a loaded sample through its own render entries: a
// vowel-like WAV written by the test and read back into a resident sample,
// period markers every period of it, and the block loop a voice render runs
// (the render variant, then the DC filter).

#include "TempFolder.h"
#include "engine/machines/BToneMachine.h"
#include "engine/machines/tests/MachineRenderTest.h"
#include "engine/patch/BSample.h"
#include "engine/patch/SliceTable.h"
#include "engine/renderdata/BSampleReaders.h"
#include "engine/renderdata/BVoice.h"
#include "engine/processing/tests/SampleSignals.h"
#include "engine/units/BRenderThreadArea.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

namespace tone_machine_test {

using sample_signals::Signal;

constexpr int32_t kToneRate = 48000;

// A pulse train of `period` frames through two resonators (100 Hz wide) at
// f1 and f2 Hz: a vowel whose spectral envelope peaks at the formants.
inline Signal ToneVowelSignal(int64_t frames, int32_t period, double f1, double f2, double dc = 0.0)
{
    std::vector<double> x(size_t(frames), 0.0);
    for (int64_t f = 0; f < frames; f += period)
        x[size_t(f)] = 1.0;
    for (const double formant : {f1, f2}) {
        const double r = std::exp(-M_PI * 100.0 / kToneRate);
        const double c = 2.0 * r * std::cos(2.0 * M_PI * formant / kToneRate);
        double y1 = 0.0, y2 = 0.0;
        for (double& v : x) {
            const double y = v + c * y1 - r * r * y2;
            y2 = y1;
            y1 = y;
            v = y;
        }
    }
    double peak = 0.0;
    for (const double v : x)
        peak = std::max(peak, std::fabs(v));
    Signal s(1, std::vector<float>(size_t(frames)));
    for (size_t f = 0; f < x.size(); ++f)
        s[0][f] = float(0.5 * x[f] / peak + dc);
    return s;
}

// Energy of the harmonics of f0 (peak magnitude within 2 bins of k f0) on
// the spectrum of `frames` values.
inline std::vector<double> ToneHarmonicLevels(const std::vector<double>& spectrum, size_t frames, double f0, double top)
{
    std::vector<double> levels;
    for (double f = f0; f < top; f += f0) {
        const auto bin = size_t(std::lround(f * double(frames) / kToneRate));
        double m = 0.0;
        for (size_t k = bin - 2; k <= bin + 2 && k < spectrum.size(); ++k)
            m = std::max(m, spectrum[k]);
        levels.push_back(m);
    }
    return levels;
}

// Share of the spectrum's energy (above 40 Hz) within 3 bins of a multiple of f0.
inline double ToneHarmonicShare(const std::vector<double>& spectrum, size_t frames, double f0)
{
    const double binsPerHarmonic = f0 * double(frames) / kToneRate;
    double on = 0.0, total = 0.0;
    for (size_t k = size_t(40.0 * double(frames) / kToneRate); k < spectrum.size(); ++k) {
        const double e = spectrum[k] * spectrum[k];
        total += e;
        const double nearest = std::round(double(k) / binsPerHarmonic) * binsPerHarmonic;
        if (nearest > 0.0 && std::fabs(double(k) - nearest) <= 3.0)
            on += e;
    }
    return total > 0.0 ? on / total : 0.0;
}

// The frequency of the spectral envelope's peak between lo and hi Hz: the
// strongest harmonic there, refined by a parabola through its neighbours in dB.
inline double ToneEnvelopePeak(const std::vector<double>& levels, double f0, double lo, double hi)
{
    size_t best = 0;
    for (size_t i = 0; i < levels.size(); ++i) {
        const double f = f0 * double(i + 1);
        if (f >= lo && f <= hi && (best == 0 || levels[i] > levels[best]))
            best = i;
    }
    if (best == 0 || best + 1 >= levels.size())
        return f0 * double(best + 1);
    const double a = std::log(levels[best - 1]), b = std::log(levels[best]), c = std::log(levels[best + 1]);
    const double d = a - 2.0 * b + c;
    const double shift = d < 0.0 ? 0.5 * (a - c) / d : 0.0;
    return f0 * (double(best + 1) + shift);
}

enum class ToneVariant { kDirect, kResampled, kModulated };

class ToneMachineTest : public MachineRenderTest {
protected:
    void SetUp() override
    {
        MachineRenderTest::SetUp();
        machine.reset(new BToneMachine());
        machine->SetValue(float(kToneRate));
    }

    void TearDown() override
    {
        machine.reset();
        MachineRenderTest::TearDown();
    }

    // The signal as a WAV file read back into a resident sample, with a
    // period marker every `markerPeriod` frames (the last entry its end).
    BSample& Load(const Signal& signal, int32_t markerPeriod)
    {
        BSample& sample = LoadWav(signal, kToneRate);
        const auto frames = int32_t(sample.info.frameCount);
        tables.push_back(std::make_unique<SliceTable>());
        SliceTable& table = *tables.back();
        for (int32_t at = 0; at < frames; at += markerPeriod)
            table.push_back({at, float(at), SliceTable::StrengthBits(0.5f)});
        table.push_back({frames, float(frames), 0});
        table.SetHeaderValue(uint32_t(frames));
        return sample;
    }

    // A fresh voice on the last loaded sample and the machine started at 0.
    void Start(BSample& sample, int32_t period, double speed = 1.0)
    {
        BindVoice(sample);
        machine->sliceTable = tables.back().get();
        machine->SetSpeed(speed);
        machine->period = period;
        machine->StartNote(0.0);
        finishedAt = -1;
    }

    // `frames` frames in calls of `block`, channel 0, as a voice renders them:
    // the variant, then the DC filter over what it produced. Frames after the
    // machine finished are silent; finishedAt is where that happened.
    std::vector<float> Render(int32_t frames, int32_t block, ToneVariant variant = ToneVariant::kDirect, float ratio = 1.0f,
                              const float* pitch = nullptr)
    {
        std::vector<float> out(size_t(frames), 0.0f);
        std::vector<float> buffer(BRenderThreadArea::kFrames);
        for (int32_t done = 0; done < frames && finishedAt < 0; done += block) {
            const int32_t n = std::min(block, frames - done);
            std::fill(buffer.begin(), buffer.end(), 0.0f);
            float* outputs[1] = {buffer.data()};
            int32_t left = n;
            switch (variant) {
            case ToneVariant::kDirect: machine->RenderDirect(*area, voice, outputs, left); break;
            case ToneVariant::kResampled: machine->RenderResampled(*area, voice, outputs, ratio, left); break;
            case ToneVariant::kModulated: machine->RenderModulated(*area, voice, outputs, pitch, ratio, left); break;
            }
            machine->RunDcFilter(*area, n - left, 1, outputs);
            std::copy_n(buffer.begin(), n - left, out.begin() + done);
            if (machine->finished != 0)
                finishedAt = done + n - left;
        }
        return out;
    }

    std::unique_ptr<BToneMachine> machine;
    std::vector<std::unique_ptr<SliceTable>> tables;
    int32_t finishedAt = -1;
};

} // namespace tone_machine_test

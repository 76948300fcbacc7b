// The library's three LFO cores (Stoned phaser with 20 sections, chorus-
// flanger, modulated filter) on stereo 1024-frame blocks cut into 32-frame
// control blocks, steady and with a control ramping, at 44.1 and 96 kHz,
// against a plain copy of the same buffers: the ratio is the cost per
// channel-second in units of a copy.

#include "BaselineReporter.h"
#include "dsp/ChorusFlangerTCSCF.h"
#include "dsp/ModulatedFilter.h"
#include "dsp/VevavaDadidi.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t kModulationBenchFrames = 1024;
constexpr int32_t kModulationBenchControl = 32;

using CoreMaker = std::unique_ptr<OV::FXPLUGIN::IDSPCore> (*)();

struct BenchCore {
    const char* name;
    CoreMaker make;
    // Index and the two values it moves between while ramping.
    uint32_t rampIndex;
    std::vector<std::pair<uint32_t, float>> voice;
};

struct ModulationBenchRows {
    std::vector<float> left, right, outLeft, outRight;

    ModulationBenchRows() : left(kModulationBenchFrames), right(kModulationBenchFrames), outLeft(kModulationBenchFrames), outRight(kModulationBenchFrames)
    {
        for (int32_t i = 0; i < kModulationBenchFrames; ++i) {
            left[size_t(i)] = 0.4f * std::sin(0.031f * float(i));
            right[size_t(i)] = 0.4f * std::sin(0.027f * float(i) + 1.0f);
        }
    }
};

void countModulationChannelSeconds(benchmark::State& state, float rate)
{
    state.counters["per_channel_second"] =
        benchmark::Counter(double(kModulationBenchFrames) * 2.0 / rate,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void copyModulationBlocks(benchmark::State& state, float rate)
{
    ModulationBenchRows rows;
    for (auto _ : state) {
        std::memcpy(rows.outLeft.data(), rows.left.data(), kModulationBenchFrames * sizeof(float));
        std::memcpy(rows.outRight.data(), rows.right.data(), kModulationBenchFrames * sizeof(float));
        benchmark::DoNotOptimize(rows.outLeft.data());
        benchmark::ClobberMemory();
    }
    countModulationChannelSeconds(state, rate);
}

void renderModulationBlocks(benchmark::State& state, const BenchCore& kind, float rate, bool ramping)
{
    auto core = kind.make();
    core->init();
    core->setSampleRate(rate, kModulationBenchControl);
    for (auto [index, value] : kind.voice)
        core->setParameter(index, value);
    core->reset();
    core->resume();
    ModulationBenchRows rows;
    int64_t block = 0;
    for (auto _ : state) {
        // Every block a new target, so the ramp never settles.
        if (ramping)
            core->setParameter(kind.rampIndex, block % 2 == 0 ? 0.3f : 0.7f);
        ++block;
        for (int32_t at = 0; at < kModulationBenchFrames; at += kModulationBenchControl) {
            const float* in[2] = {rows.left.data() + at, rows.right.data() + at};
            float* out[2] = {rows.outLeft.data() + at, rows.outRight.data() + at};
            core->updateParameters();
            core->process(in, out, kModulationBenchControl, nullptr, 0);
        }
        benchmark::DoNotOptimize(rows.outLeft.data());
        benchmark::ClobberMemory();
    }
    countModulationChannelSeconds(state, rate);
}

} // namespace

int main(int argc, char** argv)
{
    static const BenchCore cores[] = {
        {"stoned phaser 20 sections", [] { return std::unique_ptr<OV::FXPLUGIN::IDSPCore>(new OV::DSP::VevavaDadidi()); },
         7, {{0, 1.0f}, {3, 0.6f}, {4, 0.5f}, {8, 0.5f}, {9, 1.0f}}},
        {"chorus-flanger", [] { return std::unique_ptr<OV::FXPLUGIN::IDSPCore>(new OV::DSP::ChorusFlangerTCSCF()); },
         3, {{0, 0.4f}, {1, 0.7f}, {2, 0.5f}, {5, 0.9f}}},
        {"modulated filter", [] { return std::unique_ptr<OV::FXPLUGIN::IDSPCore>(new OV::DSP::ModulatedFilter()); },
         2, {{0, 0.5f}, {1, 0.6f}, {3, 0.5f}, {4, 0.5f}}},
    };
    for (const BenchCore& kind : cores)
        for (float rate : {44100.0f, 96000.0f})
            for (bool ramping : {false, true}) {
                const std::string name = std::string(kind.name) + " at " + std::to_string(int(rate)) + " Hz " +
                                         (ramping ? "ramping" : "steady");
                benchmark::RegisterBenchmark((name + "/baseline").c_str(), copyModulationBlocks, rate);
                benchmark::RegisterBenchmark((name + "/ours").c_str(), renderModulationBlocks, kind, rate, ramping);
            }
    return bench::runWithRatios(argc, argv);
}

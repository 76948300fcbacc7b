// The library's three LFO cores (Stoned phaser with 20 sections, chorus-
// flanger, modulated filter) on stereo 1024-frame blocks cut into 32-frame
// control blocks, steady and with a control ramping, at 44.1 and 96 kHz,
// against a plain copy of the same buffers: the ratio is the cost per
// channel-second in units of a copy. And the silence after a loud chord
// against the same core on noise: a denormal stall would show as a ratio
// well above 1.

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

// One core to measure: how to make it, which control to ramp and which settings to start from. The
// maker is a plain function pointer, so the lambdas in main's table must not capture.
struct BenchCore {
    const char* name;
    CoreMaker make;
    // Index and the two values it moves between while ramping.
    uint32_t rampIndex;
    // Pairs of parameter index and value, set once before the core is reset. In main's table no
    // row lists its own rampIndex here, so a steady run leaves that control where init put it.
    std::vector<std::pair<uint32_t, float>> voice;
};

enum class BenchInput { kTone, kNoise, kSilence };

// Input and output for one stereo block. The vectors start at zero, which is why the constructor
// has no branch for kSilence: its input is left as allocated.
struct ModulationBenchRows {
    std::vector<float> left, right, outLeft, outRight;

    explicit ModulationBenchRows(BenchInput input = BenchInput::kTone)
        : left(kModulationBenchFrames), right(kModulationBenchFrames), outLeft(kModulationBenchFrames),
          outRight(kModulationBenchFrames)
    {
        // The fixed seed gives the same noise in every run, so timings can be compared.
        uint32_t noise = 22222u;
        for (int32_t i = 0; i < kModulationBenchFrames; ++i) {
            if (input == BenchInput::kTone) {
                left[size_t(i)] = 0.4f * std::sin(0.031f * float(i));
                right[size_t(i)] = 0.4f * std::sin(0.027f * float(i) + 1.0f);
            } else if (input == BenchInput::kNoise) {
                // The 32-bit unsigned product wraps by definition, which keeps the generator going
                // without any masking.
                noise = noise * 1664525u + 1013904223u;
                // The top 24 bits fit a float exactly. Divided by 8388608 and lowered by 1 they
                // span -1 to just under 1. For example, 4194304 gives 0.5 - 1 = -0.5, scaled to
                // -0.15. The right channel is the left one negated.
                left[size_t(i)] = 0.3f * (float(noise >> 8) / 8388608.0f - 1.0f);
                right[size_t(i)] = -left[size_t(i)];
            }
        }
    }
};

void countModulationChannelSeconds(benchmark::State& state, float rate)
{
    // The value is the channel-seconds in one iteration: 1024 * 2 / 44100 is about 0.0464. The
    // flags multiply it by the iterations, divide by the time and invert, leaving seconds of work
    // per channel-second. A block that takes 10 microseconds reports about 215 microseconds.
    state.counters["per_channel_second"] =
        benchmark::Counter(double(kModulationBenchFrames) * 2.0 / rate,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Moves the same two channels of 1024 frames that the cores render and reports through the same
// counter, so the two results share a unit.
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

void renderModulationBlocks(benchmark::State& state, const BenchCore& kind, float rate, bool ramping,
                            BenchInput input)
{
    auto core = kind.make();
    core->init();
    // The core is told the control block size here, and every process call below passes exactly
    // that many frames.
    core->setSampleRate(rate, kModulationBenchControl);
    for (auto [index, value] : kind.voice)
        core->setParameter(index, value);
    // Comes after the voice settings, so the core is reset with them already in place.
    core->reset();
    core->resume();
    ModulationBenchRows rows(input);
    // The loud input is separate from rows, whose own input stays zero. The core is not reset
    // afterwards, so the timed loop starts with the state the chord left in it.
    if (input == BenchInput::kSilence) {
        // Two seconds of a loud chord, then only what rings of it.
        const ModulationBenchRows loud(BenchInput::kTone);
        // Steps in control blocks until two seconds are covered: at 44100 Hz that is 2757 calls,
        // the last one running slightly past 88200 frames.
        for (int32_t at = 0; at < int32_t(2.0f * rate); at += kModulationBenchControl) {
            // Wraps the running position into the 1024-frame rows, so at = 1056 reads from frame
            // 32. As 1024 is a multiple of 32, i + 32 never passes the end of a row.
            const int32_t i = at % kModulationBenchFrames;
            const float* in[2] = {loud.left.data() + i, loud.right.data() + i};
            float* out[2] = {rows.outLeft.data() + i, rows.outRight.data() + i};
            core->updateParameters();
            core->process(in, out, kModulationBenchControl, nullptr, 0);
        }
    }
    int64_t block = 0;
    for (auto _ : state) {
        // Every block a new target, so the ramp never settles.
        if (ramping)
            core->setParameter(kind.rampIndex, block % 2 == 0 ? 0.3f : 0.7f);
        ++block;
        // Cuts the block into 32 control blocks, calling updateParameters before each process as
        // the warm-up does. A new ramp target is therefore set once per 32 of these steps.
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
    // The table holds indices and values in each core's own numbering, so an index means something
    // different from row to row.
    static const BenchCore cores[] = {
        {"stoned phaser 20 sections", [] { return std::unique_ptr<OV::FXPLUGIN::IDSPCore>(new OV::DSP::VevavaDadidi()); },
         7, {{0, 1.0f}, {3, 0.6f}, {4, 0.5f}, {8, 0.5f}, {9, 1.0f}}},
        {"chorus-flanger", [] { return std::unique_ptr<OV::FXPLUGIN::IDSPCore>(new OV::DSP::ChorusFlangerTCSCF()); },
         3, {{0, 0.4f}, {1, 0.7f}, {2, 0.5f}, {5, 0.9f}}},
        {"modulated filter", [] { return std::unique_ptr<OV::FXPLUGIN::IDSPCore>(new OV::DSP::ModulatedFilter()); },
         2, {{0, 0.5f}, {1, 0.6f}, {3, 0.5f}, {4, 0.5f}}},
    };
    // Three cores, two rates and steady or ramping make twelve pairs. The two names of a pair
    // differ only in their ending, and the baseline gets the same rate because the counter depends
    // on it.
    for (const BenchCore& kind : cores)
        for (float rate : {44100.0f, 96000.0f})
            for (bool ramping : {false, true}) {
                const std::string name = std::string(kind.name) + " at " + std::to_string(int(rate)) + " Hz " +
                                         (ramping ? "ramping" : "steady");
                benchmark::RegisterBenchmark((name + "/baseline").c_str(), copyModulationBlocks, rate);
                benchmark::RegisterBenchmark((name + "/ours").c_str(), renderModulationBlocks, kind, rate, ramping,
                                             BenchInput::kTone);
            }
    // Here the baseline is the core itself on noise, not a copy. Both sides run steady at 44100 Hz
    // and differ only in the input, and the chord is rendered before timing starts.
    for (const BenchCore& kind : cores) {
        const std::string name = std::string(kind.name) + " silence after a loud chord against noise";
        benchmark::RegisterBenchmark((name + "/baseline").c_str(), renderModulationBlocks, kind, 44100.0f, false,
                                     BenchInput::kNoise);
        benchmark::RegisterBenchmark((name + "/ours").c_str(), renderModulationBlocks, kind, 44100.0f, false,
                                     BenchInput::kSilence);
    }
    return bench::runWithRatios(argc, argv);
}

// The pitch, micro and frequency shifter cores as the delay's echo units run
// them (32-frame control blocks in 1024-frame host blocks, in place, two
// channels) at 44.1 and 96 kHz, steady and with a parameter moving every
// block, each against a plain copy of the same buffers: the ratio is the
// cost per channel-second in units of a copy.

#include "BaselineReporter.h"
#include "dsp/FreqShifter.h"
#include "dsp/MicroShifter.h"
#include "dsp/PitchShifter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Times each shifter core against a memcpy loop over buffers of the same size. main registers a
// baseline and an ours row for each core, rate and motion; both refill their working buffer from
// the shifterSource signal and end in countShifterChannelSeconds, so their counters share a unit
// and can be divided. renderShifterBlocks takes a core through a host block in control-sized
// slices, with updateParameters ahead of each process call.
constexpr int32_t kShifterBenchFrames = 1024;
// Must divide kShifterBenchFrames: 1024 / 32 gives 32 whole slices. The render loop has no shorter
// last slice, so any other size would run past the end of the rows.
constexpr int32_t kShifterBenchControl = 32;

using ShifterRows = std::vector<std::vector<float>>;

ShifterRows shifterSource()
{
    // The channel index shifts the first sine by one radian, so the two channels differ; the sum
    // stays within 0.7 of zero.
    ShifterRows rows(2, std::vector<float>(kShifterBenchFrames));
    for (size_t c = 0; c < rows.size(); ++c)
        for (int32_t i = 0; i < kShifterBenchFrames; ++i)
            rows[c][size_t(i)] = 0.5f * std::sin(0.031f * float(i) + float(c)) + 0.2f * std::sin(0.17f * float(i));
    return rows;
}

void countShifterChannelSeconds(benchmark::State& state, float rate)
{
    // One iteration covers 1024 * 2 / 44100 = 0.0464 channel-seconds. The rate flag scales that by
    // the iterations and divides by the elapsed time, and kInvert turns the result into time spent
    // per channel-second.
    state.counters["per_channel_second"] =
        benchmark::Counter(double(kShifterBenchFrames) * 2.0 / rate,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The same refill as the core's case, then one copy of each channel.
void copyShifterBlocks(benchmark::State& state, float rate)
{
    const ShifterRows source = shifterSource();
    ShifterRows in = source;
    ShifterRows out = source;
    for (auto _ : state) {
        for (size_t c = 0; c < 2; ++c)
            std::memcpy(in[c].data(), source[c].data(), kShifterBenchFrames * sizeof(float));
        for (size_t c = 0; c < 2; ++c)
            std::memcpy(out[c].data(), in[c].data(), kShifterBenchFrames * sizeof(float));
        benchmark::DoNotOptimize(out[0].data());
        benchmark::ClobberMemory();
    }
    countShifterChannelSeconds(state, rate);
}

struct ShifterCase {
    const char* name;
    std::function<std::unique_ptr<OV::FXPLUGIN::IDSPCore>()> make;
    uint32_t parameterCount;
    // The parameter that moves every block while gliding.
    uint32_t glidingIndex;
};

void renderShifterBlocks(benchmark::State& state, const ShifterCase& kind, float rate, bool gliding)
{
    // Each call builds its own core, so no run inherits state from the one before.
    auto core = kind.make();
    core->init();
    // Steady rows keep 0.7 throughout; in gliding rows the first block already overwrites the
    // gliding parameter.
    for (uint32_t index = 0; index < kind.parameterCount; ++index)
        core->setParameter(index, 0.7f);
    core->setSampleRate(rate, kShifterBenchControl);
    core->reset();
    core->resume();
    const ShifterRows source = shifterSource();
    ShifterRows audio = source;
    int64_t block = 0;
    for (auto _ : state) {
        // The core writes over its input, so without this refill each iteration would shift the
        // output of the last one instead of the tone.
        for (size_t c = 0; c < 2; ++c)
            std::memcpy(audio[c].data(), source[c].data(), kShifterBenchFrames * sizeof(float));
        // Even blocks get 0.3 and odd ones 0.8, so the value differs from the previous block's
        // each time. It is set once per host block, before the first slice.
        if (gliding)
            core->setParameter(kind.glidingIndex, block % 2 == 0 ? 0.3f : 0.8f);
        ++block;
        for (int32_t at = 0; at < kShifterBenchFrames; at += kShifterBenchControl) {
            const float* in[2] = {audio[0].data() + at, audio[1].data() + at};
            float* out[2] = {audio[0].data() + at, audio[1].data() + at};
            core->updateParameters();
            core->process(in, out, kShifterBenchControl, nullptr, 0);
        }
        benchmark::DoNotOptimize(audio[0].data());
        benchmark::ClobberMemory();
    }
    countShifterChannelSeconds(state, rate);
}

} // namespace

int main(int argc, char** argv)
{
    // The last number of each entry is glidingIndex and has to stay below that core's
    // kParameterCount. Each lambda's pointer to a concrete core converts to the IDSPCore pointer
    // that make returns.
    const ShifterCase cases[] = {
        {"pitch shifter", [] { return std::make_unique<OV::DSP::PitchShifter>(); },
         OV::DSP::PitchShifter::kParameterCount, 6},
        {"micro shifter", [] { return std::make_unique<OV::DSP::MicroShifter>(); },
         OV::DSP::MicroShifter::kParameterCount, 3},
        {"frequency shifter", [] { return std::make_unique<OV::DSP::FreqShifter>(); },
         OV::DSP::FreqShifter::kParameterCount, 2},
    };
    for (const ShifterCase& kind : cases)
        for (float rate : {44100.0f, 96000.0f})
            for (bool gliding : {false, true}) {
                const std::string name = std::string(kind.name) + " " + std::to_string(int(rate)) + " Hz " +
                                         (gliding ? "gliding" : "steady");
                // The copy does not depend on the core or the motion, but is registered again for
                // each of the 12 combinations so that every ours row has a baseline with the same
                // name prefix.
                benchmark::RegisterBenchmark((name + "/baseline").c_str(), copyShifterBlocks, rate);
                benchmark::RegisterBenchmark((name + "/ours").c_str(), renderShifterBlocks, kind, rate, gliding);
            }
    return bench::runWithRatios(argc, argv);
}

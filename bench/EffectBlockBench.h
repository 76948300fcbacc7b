#pragma once
// An effect's cost per channel-second as the engine renders it (1024-frame
// blocks, in place), at rest and with a parameter gliding, on 2 and 16
// channels, each case paired with a plain copy of the same buffers in the
// same run.

#include "BaselineReporter.h"
#include "engine/units/BEffectBase.h"
#include "engine/units/BRenderThreadArea.h"
#include "memory/SampleMemory.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace bench {

constexpr int32_t kEffectBlockFrames = 1024;

using EffectRows = std::vector<std::vector<float>>;

inline EffectRows makeEffectRows(int32_t channels)
{
    return EffectRows(size_t(channels), std::vector<float>(kEffectBlockFrames));
}

// Writes the input of a block, given the block's number.
using EffectFill = std::function<void(EffectRows&, int64_t)>;

// Silence, for the cost of a tail.
inline void fillEffectSilence(EffectRows& rows, int64_t)
{
    for (auto& row : rows)
        std::fill(row.begin(), row.end(), 0.0f);
}

// Moves the effect's parameters before the block of the given number.
using EffectGlide = std::function<void(int64_t)>;

inline void countChannelSeconds(benchmark::State& state, int32_t channels, float rate)
{
    state.SetItemsProcessed(int64_t(state.iterations()) * kEffectBlockFrames * channels);
    // Printed in seconds with a unit prefix: "2m" is 2 ms per channel-second.
    state.counters["per_channel_second"] =
        benchmark::Counter(double(kEffectBlockFrames) * channels / rate,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The baseline: the same fill as the effect's case (none where the effect's
// case refills nothing), then one copy of every channel.
inline void copyEffectBlocks(benchmark::State& state, int32_t channels, float rate, const EffectFill& fill)
{
    EffectRows in = makeEffectRows(channels);
    EffectRows out = makeEffectRows(channels);
    int64_t block = 0;
    for (auto _ : state) {
        if (fill)
            fill(in, block);
        ++block;
        for (int32_t c = 0; c < channels; ++c)
            std::memcpy(out[size_t(c)].data(), in[size_t(c)].data(), kEffectBlockFrames * sizeof(float));
        benchmark::DoNotOptimize(out[0].data());
        benchmark::ClobberMemory();
    }
    countChannelSeconds(state, channels, rate);
}

// prepare sets the effect's fixed parameters once it knows its rate and block;
// leadIn, when given, plays for leadInSeconds before the timed blocks.
inline void renderEffectBlocks(benchmark::State& state, BEffectBase& effect, int32_t channels, float rate,
                               const EffectFill& fill, const std::function<void()>& prepare,
                               const EffectGlide& glide, const EffectFill& leadIn = {}, float leadInSeconds = 0.0f)
{
    auto context = std::make_unique<BRenderThreadArea>();
    EffectRows audio = makeEffectRows(channels);
    fill(audio, 0);
    effect.SetValue(rate);
    effect.SetChannelCount(channels);
    for (int32_t c = 0; c < channels; ++c)
        effect.SetInputBuffer(audio[size_t(c)].data(), c);
    effect.PassThrough();
    effect.SetBlockSize(kEffectBlockFrames);
    if (prepare)
        prepare();
    effect.SetInputActive(true);
    int64_t block = 0;
    if (leadIn)
        for (; block < int64_t(leadInSeconds * rate) / kEffectBlockFrames; ++block) {
            leadIn(audio, block);
            effect.ProcessBlock(*context, true);
        }
    for (auto _ : state) {
        fill(audio, block);
        if (glide)
            glide(block);
        ++block;
        effect.ProcessBlock(*context, true);
        benchmark::DoNotOptimize(audio[0].data());
        benchmark::ClobberMemory();
    }
    countChannelSeconds(state, channels, rate);
}

// Registers "<kind> <channels><unit> <gliding or rest>/baseline" and ".../ours"
// for each channel count (2 and 16 unless given), at rest and (where the
// effect has a glide) gliding. ours takes the state, the channel count and
// whether to glide.
template <class Ours>
void registerEffectPairs(const std::string& kind, const char* unit, const char* rest, float rate,
                         const EffectFill& baselineFill, Ours ours, bool glides = true,
                         std::initializer_list<int32_t> channelCounts = {2, 16})
{
    for (const int32_t channels : channelCounts)
        for (const bool gliding : {false, true}) {
            if (gliding && !glides)
                continue;
            const std::string label =
                kind + " " + std::to_string(channels) + unit + " " + (gliding ? "gliding" : rest);
            benchmark::RegisterBenchmark((label + "/baseline").c_str(), [=](benchmark::State& state) {
                copyEffectBlocks(state, channels, rate, baselineFill);
            });
            benchmark::RegisterBenchmark((label + "/ours").c_str(),
                                         [=](benchmark::State& state) { ours(state, channels, gliding); });
        }
}

// Registers "<kind> silence after loud input against input/baseline", the
// effect going on with the input after leadInSeconds of it, and ".../ours",
// the effect fed silence after the same: a denormal stall in a tail shows as
// a ratio well above 1. render takes the state and the timed blocks' fill.
template <class Render>
void registerSilencePair(const std::string& kind, const EffectFill& input, Render render)
{
    const std::string label = kind + " silence after loud input against input";
    benchmark::RegisterBenchmark((label + "/baseline").c_str(),
                                 [=](benchmark::State& state) { render(state, input); });
    benchmark::RegisterBenchmark((label + "/ours").c_str(),
                                 [=](benchmark::State& state) { render(state, EffectFill(fillEffectSilence)); });
}

// The sample memory the engine's effects expect, around the run.
inline int runEffectPairs(int argc, char** argv)
{
    InitSampleMemory();
    const int result = runWithRatios(argc, argv);
    ReleaseSampleMemory();
    return result;
}

} // namespace bench

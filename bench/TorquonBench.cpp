// The Torquon GT compressor per frame as the engine renders it (1024-frame
// blocks, 32-frame control blocks), with its knobs at rest and while the
// compressor macro glides, on 2 and 16 channels, against a plain copy of the
// same channels: the ratio is the compressor's cost per channel-second over
// the copy's. The core works on two channels; the rest pass.

#include "BaselineReporter.h"
#include "engine/effects/BEffectTorquon.h"
#include "engine/units/BRenderThreadArea.h"
#include "memory/SampleMemory.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t kTorquonBenchFrames = 1024;

std::vector<std::vector<float>> benchTone(int32_t channels)
{
    std::vector<std::vector<float>> rows(static_cast<size_t>(channels), std::vector<float>(kTorquonBenchFrames));
    for (auto& row : rows)
        for (int32_t i = 0; i < kTorquonBenchFrames; ++i)
            row[size_t(i)] = 0.7f * std::sin(0.0313f * float(i));
    return rows;
}

void copyBlocks(benchmark::State& state, int32_t channels, bool)
{
    auto source = benchTone(channels);
    auto target = benchTone(channels);
    for (auto _ : state) {
        for (int32_t ch = 0; ch < channels; ++ch)
            std::memcpy(target[size_t(ch)].data(), source[size_t(ch)].data(), kTorquonBenchFrames * sizeof(float));
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kTorquonBenchFrames * channels);
}

// gliding: every fourth block the compressor and saturation knobs move, so
// the macros and the smoothed values are always on their way.
void renderBlocks(benchmark::State& state, int32_t channels, bool gliding)
{
    auto effect = std::make_unique<BEffectTorquon>();
    auto context = std::make_unique<BRenderThreadArea>();
    auto tone = benchTone(channels);
    auto rows = benchTone(channels);
    effect->SetValue(44100.0f);
    effect->SetChannelCount(channels);
    for (int32_t ch = 0; ch < channels; ++ch)
        effect->SetInputBuffer(rows[size_t(ch)].data(), ch);
    effect->PassThrough();
    effect->SetBlockSize(kTorquonBenchFrames);
    effect->SetInputActive(true);
    effect->SetCoreParameter(5, 0.8f);
    int64_t blocks = 0;
    for (auto _ : state) {
        for (int32_t ch = 0; ch < channels; ++ch)
            std::memcpy(rows[size_t(ch)].data(), tone[size_t(ch)].data(), kTorquonBenchFrames * sizeof(float));
        if (gliding && blocks % 4 == 0) {
            const bool up = (blocks / 4) % 2 == 0;
            effect->SetCoreParameter(5, up ? 0.9f : 0.3f);
            effect->SetCoreParameter(1, up ? 0.7f : 0.2f);
        }
        ++blocks;
        effect->ProcessBlock(*context, true);
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kTorquonBenchFrames * channels);
}

} // namespace

int main(int argc, char** argv)
{
    InitSampleMemory();
    for (const int32_t channels : {2, 16}) {
        for (const bool gliding : {false, true}) {
            const std::string name =
                "torquon " + std::to_string(channels) + " channels" + (gliding ? " gliding" : " static");
            benchmark::RegisterBenchmark((name + "/baseline").c_str(), copyBlocks, channels, gliding);
            benchmark::RegisterBenchmark((name + "/ours").c_str(), renderBlocks, channels, gliding);
        }
    }
    const int result = bench::runWithRatios(argc, argv);
    ReleaseSampleMemory();
    return result;
}

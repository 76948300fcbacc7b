// The feedback compressor and the transparent limiter as the engine renders
// them (1024-frame blocks), steady and with a gliding parameter, at 2 and 16
// channels, against a plain copy of the same buffers: the ratio is the cost
// per channel-second in units of a copy.

#include "BaselineReporter.h"
#include "engine/effects/BEffectFBComp.h"
#include "engine/effects/BEffectHilbertLimiter.h"
#include "engine/units/BRenderThreadArea.h"
#include "memory/SampleMemory.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t kDynamicsBenchFrames = 1024;

// The input of every block: a sine that steps between two levels every 256
// frames, refilled from one prepared block so that the fill costs a copy.
struct Rows {
    explicit Rows(int32_t channels)
        : samples(size_t(channels), std::vector<float>(kDynamicsBenchFrames)),
          source(size_t(channels), std::vector<float>(kDynamicsBenchFrames))
    {
        for (size_t c = 0; c < source.size(); ++c)
            for (int32_t i = 0; i < kDynamicsBenchFrames; ++i)
                source[c][size_t(i)] = 0.9f * std::sin(0.02f * float(i) + float(c)) * ((i / 256) % 2 ? 1.0f : 0.1f);
    }
    void fill()
    {
        for (size_t c = 0; c < samples.size(); ++c)
            std::memcpy(samples[c].data(), source[c].data(), kDynamicsBenchFrames * sizeof(float));
    }
    std::vector<std::vector<float>> samples;
    std::vector<std::vector<float>> source;
};

void countFrames(benchmark::State& state, int32_t channels)
{
    state.SetItemsProcessed(int64_t(state.iterations()) * kDynamicsBenchFrames * channels);
}

// The buffers copied once, as an effect that only passes them would.
void copyBlocks(benchmark::State& state, int32_t channels, int32_t)
{
    Rows rows(channels);
    Rows copy(channels);
    for (auto _ : state) {
        rows.fill();
        for (int32_t c = 0; c < channels; ++c)
            std::memcpy(copy.samples[size_t(c)].data(), rows.samples[size_t(c)].data(), kDynamicsBenchFrames * sizeof(float));
        benchmark::DoNotOptimize(copy.samples[0].data());
    }
    countFrames(state, channels);
}

// glidingIndex: the parameter that moves every block (-1 for none).
template <class Effect>
void renderBlocks(benchmark::State& state, int32_t channels, int32_t glidingIndex)
{
    auto effect = std::make_unique<Effect>();
    auto context = std::make_unique<BRenderThreadArea>();
    Rows rows(channels);
    effect->SetValue(48000.0f);
    effect->SetChannelCount(channels);
    for (int32_t c = 0; c < channels; ++c)
        effect->SetInputBuffer(rows.samples[size_t(c)].data(), c);
    effect->PassThrough();
    effect->SetBlockSize(kDynamicsBenchFrames);
    effect->SetInputActive(true);
    int64_t blocks = 0;
    for (auto _ : state) {
        rows.fill();
        if (glidingIndex >= 0)
            effect->SetCoreParameter(glidingIndex, (blocks % 2) == 0 ? 0.3f : 0.7f);
        ++blocks;
        effect->ProcessBlock(*context, true);
        benchmark::DoNotOptimize(rows.samples[0].data());
    }
    countFrames(state, channels);
}

} // namespace

int main(int argc, char** argv)
{
    InitSampleMemory();
    struct Kind {
        const char* name;
        void (*render)(benchmark::State&, int32_t, int32_t);
        int32_t gliding;
    };
    const Kind kinds[] = {
        {"feedback compressor", &renderBlocks<BEffectFBComp>, 0},
        {"transparent limiter", &renderBlocks<BEffectHilbertLimiter>, 0},
    };
    for (const Kind& kind : kinds)
        for (const int32_t channels : {2, 16})
            for (const bool gliding : {false, true}) {
                const std::string name = std::string(kind.name) + " " + std::to_string(channels) + " channels" +
                                         (gliding ? " gliding" : " steady");
                benchmark::RegisterBenchmark((name + "/baseline").c_str(), copyBlocks, channels, 0);
                benchmark::RegisterBenchmark((name + "/ours").c_str(), kind.render, channels,
                                             gliding ? kind.gliding : -1);
            }
    const int result = bench::runWithRatios(argc, argv);
    ReleaseSampleMemory();
    return result;
}

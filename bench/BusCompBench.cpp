// The bus compressor effect per channel-second as the engine renders it
// (1024-frame blocks cut into 32-frame control blocks by the core wrapper),
// on 2 and 16 channels, with its settings at rest and with the threshold
// gliding every block, against a plain copy of the same buffers: the ratio
// is the compressor's cost in copies.

#include "BaselineReporter.h"
#include "dsp/G_BusComp.h"
#include "engine/effects/BEffectSSLGBusComp.h"
#include "engine/units/BRenderThreadArea.h"
#include "memory/SampleMemory.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t kBusCompBenchFrames = 1024;
constexpr float kBusCompBenchRate = 48000.0f;

using Channels = std::vector<std::vector<float>>;

// A compressing square on every channel, a little different on each.
void fillBusCompInput(Channels& channels)
{
    for (size_t c = 0; c < channels.size(); ++c)
        for (int32_t i = 0; i < kBusCompBenchFrames; ++i)
            channels[c][size_t(i)] = ((i + int32_t(c) * 7) / 48) % 2 == 0 ? 0.7f : -0.6f;
}

void countChannelSeconds(benchmark::State& state, int32_t channels)
{
    // Printed in seconds with a unit prefix: "2m" is 2 ms per channel-second.
    state.counters["per_channel_second"] =
        benchmark::Counter(double(kBusCompBenchFrames) * channels / kBusCompBenchRate,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void copyBlocks(benchmark::State& state, int32_t channels, bool)
{
    Channels in(static_cast<size_t>(channels), std::vector<float>(kBusCompBenchFrames));
    Channels out = in;
    for (auto _ : state) {
        fillBusCompInput(in);
        for (int32_t c = 0; c < channels; ++c)
            std::memcpy(out[size_t(c)].data(), in[size_t(c)].data(), kBusCompBenchFrames * sizeof(float));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    countChannelSeconds(state, channels);
}

void compressBlocks(benchmark::State& state, int32_t channels, bool gliding)
{
    auto effect = std::make_unique<BEffectSSLGBusComp>();
    auto context = std::make_unique<BRenderThreadArea>();
    Channels audio(static_cast<size_t>(channels), std::vector<float>(kBusCompBenchFrames));
    effect->SetValue(kBusCompBenchRate);
    effect->SetChannelCount(channels);
    for (int32_t c = 0; c < channels; ++c)
        effect->SetInputBuffer(audio[size_t(c)].data(), c);
    effect->PassThrough();
    effect->SetBlockSize(kBusCompBenchFrames);
    effect->SetParameter(OV::DSP::CSL::G_BusComp::kThreshold, 0.3f);
    effect->SetParameter(OV::DSP::CSL::G_BusComp::kRatio, 0.5f);
    effect->SetInputActive(true);
    int64_t blocks = 0;
    for (auto _ : state) {
        fillBusCompInput(audio);
        if (gliding)
            effect->SetParameter(OV::DSP::CSL::G_BusComp::kThreshold, float(blocks % 64) / 64.0f);
        ++blocks;
        effect->ProcessBlock(*context, true);
        benchmark::DoNotOptimize(audio.data());
        benchmark::ClobberMemory();
    }
    countChannelSeconds(state, channels);
}

} // namespace

int main(int argc, char** argv)
{
    InitSampleMemory();
    for (const int32_t channels : {2, 16}) {
        for (const bool gliding : {false, true}) {
            const std::string name =
                "bus comp " + std::to_string(channels) + " channels" + (gliding ? " gliding" : " static");
            benchmark::RegisterBenchmark((name + "/baseline").c_str(), copyBlocks, channels, gliding);
            benchmark::RegisterBenchmark((name + "/ours").c_str(), compressBlocks, channels, gliding);
        }
    }
    const int result = bench::runWithRatios(argc, argv);
    ReleaseSampleMemory();
    return result;
}

// The dynamics effects per channel-second as the engine renders them
// (1024-frame blocks, in place, through the output stage), at rest and with
// a parameter gliding, on 2 and 16 channels, against a plain copy of the
// same buffers in the same run.

#include "BaselineReporter.h"
#include "engine/effects/BEffectCompressor.h"
#include "engine/effects/BEffectGainer.h"
#include "engine/effects/BEffectInverter.h"
#include "engine/effects/BEffectLimiter.h"
#include "engine/effects/BEffectTrans.h"
#include "engine/units/BRenderThreadArea.h"
#include "memory/SampleMemory.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t kDynamicsBenchFrames = 1024;
constexpr float kDynamicsBenchRate = 48000.0f;

struct Channels {
    explicit Channels(int32_t count) : rows(size_t(count), std::vector<float>(kDynamicsBenchFrames)) {}
    void fill(int64_t block)
    {
        for (size_t c = 0; c < rows.size(); ++c)
            for (int32_t i = 0; i < kDynamicsBenchFrames; ++i)
                rows[c][size_t(i)] = 0.6f * float(((i + block * 7 + int64_t(c) * 13) % 101) - 50) / 50.0f;
    }
    std::vector<std::vector<float>> rows;
};

void reportPerChannelSecond(benchmark::State& state, int32_t channels)
{
    state.SetItemsProcessed(int64_t(state.iterations()) * kDynamicsBenchFrames * channels);
    // Seconds of work per second of one channel's audio.
    state.counters["per_channel_second"] = benchmark::Counter(
        double(kDynamicsBenchFrames) * channels / kDynamicsBenchRate,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void copyBlocks(benchmark::State& state, int32_t channels)
{
    Channels in(channels);
    Channels out(channels);
    int64_t block = 0;
    for (auto _ : state) {
        in.fill(block++);
        for (int32_t c = 0; c < channels; ++c)
            std::memcpy(out.rows[size_t(c)].data(), in.rows[size_t(c)].data(), kDynamicsBenchFrames * sizeof(float));
        benchmark::DoNotOptimize(out.rows[0].data());
    }
    reportPerChannelSecond(state, channels);
}

// Before every block, with the sounding instance, its editing twin and the
// block's number: moves a parameter.
using Glide = std::function<void(BEffectBase&, BEffectBase&, int64_t)>;

void renderBlocks(benchmark::State& state, std::function<std::unique_ptr<BEffectBase>()> make, int32_t channels,
                  Glide glide)
{
    std::unique_ptr<BEffectBase> effect = make();
    std::unique_ptr<BEffectBase> editing = make();
    editing->SetValue(kDynamicsBenchRate);
    auto context = std::make_unique<BRenderThreadArea>();
    Channels audio(channels);
    effect->SetValue(kDynamicsBenchRate);
    effect->SetChannelCount(channels);
    for (int32_t c = 0; c < channels; ++c)
        effect->SetInputBuffer(audio.rows[size_t(c)].data(), c);
    effect->PassThrough();
    effect->SetBlockSize(kDynamicsBenchFrames);
    effect->SetInputActive(true);
    int64_t block = 0;
    for (auto _ : state) {
        audio.fill(block);
        if (glide)
            glide(*effect, *editing, block);
        ++block;
        effect->ProcessBlock(*context, true);
        benchmark::DoNotOptimize(audio.rows[0].data());
    }
    reportPerChannelSecond(state, channels);
}

std::unique_ptr<BEffectBase> makeCompressor(int32_t mode)
{
    auto compressor = std::make_unique<BEffectCompressor>();
    compressor->SetParameters(-24.0f, 0.25f, 5.0f, 200.0f, mode, true);
    return compressor;
}

struct Kind {
    const char* name;
    std::function<std::unique_ptr<BEffectBase>()> make;
    Glide glide;
};

} // namespace

int main(int argc, char** argv)
{
    InitSampleMemory();
    const auto up = [](int64_t block) { return (block / 4) % 2 == 0; };
    const std::vector<Kind> kinds = {
        {"compressor classic", [] { return makeCompressor(0); },
         [up](BEffectBase& e, BEffectBase&, int64_t b) {
             static_cast<BEffectCompressor&>(e).SetParameters(up(b) ? -30.0f : -20.0f, 0.25f, 5.0f, 200.0f, 0, true);
         }},
        {"compressor enhanced", [] { return makeCompressor(1); },
         [up](BEffectBase& e, BEffectBase&, int64_t b) {
             static_cast<BEffectCompressor&>(e).SetParameters(up(b) ? -30.0f : -20.0f, 0.25f, 5.0f, 200.0f, 1, true);
         }},
        {"compressor pro", [] { return makeCompressor(2); },
         [up](BEffectBase& e, BEffectBase&, int64_t b) {
             static_cast<BEffectCompressor&>(e).SetParameters(up(b) ? -30.0f : -20.0f, 0.25f, 5.0f, 200.0f, 2, true);
         }},
        {"limiter", [] { return std::unique_ptr<BEffectBase>(std::make_unique<BEffectLimiter>()); },
         [up](BEffectBase& e, BEffectBase&, int64_t b) { static_cast<BEffectLimiter&>(e).SetParameters(up(b) ? 6.0f : 0.0f, 20.0f); }},
        {"gainer", [] { return std::unique_ptr<BEffectBase>(std::make_unique<BEffectGainer>()); },
         [up](BEffectBase& e, BEffectBase& editing, int64_t b) {
             // The editing instance takes the gain, the sounding one glides to it.
             BParFXGainer gain;
             gain.SetDefaults();
             gain.values[BParFXGainer::Gain] = up(b) ? 0.5f : 0.8f;
             static_cast<BEffectGainer&>(editing).ApplyTransfer(effect_transfer::PlainValuesOf(gain));
             e.CopyState(editing);
         }},
        {"inverter", [] {
             auto inverter = std::make_unique<BEffectInverter>();
             inverter->SetSwitches(true, true);
             return std::unique_ptr<BEffectBase>(std::move(inverter));
         },
         {}},
        {"punchwright", [] {
             auto trans = std::make_unique<BEffectTrans>();
             trans->SetParameter(0, 0.8f);
             return std::unique_ptr<BEffectBase>(std::move(trans));
         },
         [up](BEffectBase& e, BEffectBase&, int64_t b) { static_cast<BEffectTrans&>(e).SetParameter(0, up(b) ? 0.8f : 0.2f); }},
    };
    for (const int32_t channels : {2, 16})
        for (const Kind& kind : kinds)
            for (const bool gliding : {false, true}) {
                if (gliding && !kind.glide)
                    continue;
                const std::string name =
                    std::string(kind.name) + " " + std::to_string(channels) + (gliding ? " gliding" : " static");
                benchmark::RegisterBenchmark((name + "/baseline").c_str(), copyBlocks, channels);
                benchmark::RegisterBenchmark((name + "/ours").c_str(), renderBlocks, kind.make, channels,
                                             gliding ? kind.glide : Glide{});
            }
    const int result = bench::runWithRatios(argc, argv);
    ReleaseSampleMemory();
    return result;
}

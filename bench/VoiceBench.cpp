// Voices rendered per second for plain sample playback: one stereo 16-bit
// voice a little above its root key, 512-frame blocks, into a stereo
// destination, against the least a voice could cost: copying the same
// frames' floats out of the block cache.

#include "BaselineReporter.h"
#include "engine/core/BInstrument.h"
#include "engine/memory/SampleMemory.h"
#include "engine/patch/BSample.h"
#include "engine/processing/BRenderThreadArea.h"
#include "engine/processing/BVoice.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int32_t kBlock = 512;
constexpr int64_t kFrames = 44100 * 4;

struct Setup {
    Setup()
    {
        InitSampleMemory();
        engine = std::make_unique<BInstrument>(nullptr);
        area.reset(new BRenderThreadArea());
        sample = std::make_unique<BSample>(BPath(), BSample::kFileWav);
        sample->info.formatCode = 2;
        sample->info.channelCount = 2;
        sample->info.frameCount = kFrames;
        sample->audioMemory.Allocate(uint32_t(kFrames * 4));
        auto* data = static_cast<int16_t*>(sample->audioMemory.GetData());
        for (int64_t f = 0; f < kFrames * 2; ++f)
            data[f] = int16_t(12000.0 * std::sin(0.01 * double(f)));
        sample->flags |= BSample::kFlagDataResident;
        for (auto& b : cache)
            b.assign(kBlock, 0.0f);
        for (auto& d : destination)
            d.assign(1024, 0.0f);
    }

    void Restart()
    {
        voice.Reset();
        voice.sample = sample.get();
        voice.blockCache.voice = &voice;
        for (int s = 0; s < 2; ++s)
            for (int c = 0; c < 2; ++c)
                voice.blockCache.SetBuffer(s, c, cache[s * 2 + c].data());
        voice.pitchRatio = 1.0594631f; // a semitone up
        voice.destinationChannels = 2;
    }

    std::unique_ptr<BInstrument> engine;
    std::unique_ptr<BRenderThreadArea> area;
    std::unique_ptr<BSample> sample;
    std::vector<float> cache[4];
    std::vector<float> destination[2];
    BVoice voice;
};

Setup& Get()
{
    static Setup setup;
    return setup;
}

void copyFrames(benchmark::State& state)
{
    Setup& s = Get();
    for (auto _ : state) {
        for (int c = 0; c < 2; ++c)
            std::memcpy(s.destination[c].data(), s.cache[c].data(), sizeof(float) * kBlock);
        benchmark::DoNotOptimize(s.destination[0].data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

void renderVoices(benchmark::State& state)
{
    Setup& s = Get();
    s.Restart();
    float* pointers[2] = {s.destination[0].data(), s.destination[1].data()};
    for (auto _ : state) {
        if (s.voice.state == BVoice::kStopped)
            s.Restart();
        s.engine->RenderVoice(*s.area, 1, 1, pointers, s.voice, kBlock, true);
        benchmark::DoNotOptimize(s.destination[0].data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(copyFrames)->Name("voice block/baseline");
BENCHMARK(renderVoices)->Name("voice block/ours");

int main(int argc, char** argv) { return bench::runWithRatios(argc, argv); }

// Voices rendered per second for plain sample playback: one stereo 16-bit
// voice a little above its root key, 512-frame blocks, into a stereo
// destination, against the least a voice could cost: copying the same
// frames' floats out of the block cache.
//
// And the sampler source alone at each quality and at ratios 1, 1.5 and 3,
// against a plain reference loop: linear interpolation of the same frames
// (as floats) into a stereo output.
//
// And the 4-point reader's eight-frame runs against its four-frame runs, in
// 64- and 512-frame blocks, held and under a vibrato, where the machine has
// the eight-frame runs.

#include "BaselineReporter.h"
#include "StereoSampleVoice.h"
#include "engine/core/BInstrument.h"
#include "engine/patch/BSample.h"
#include "engine/renderdata/BVoice.h"
#include "engine/renderdata/LagrangeRunAvx2.h"
#include "engine/units/BRenderThreadArea.h"
#include "memory/SampleMemory.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t kBlock = 512;
constexpr int64_t kFrames = 44100 * 4;

// The voice every benchmark here renders, made on first use.
bench::StereoSampleVoice& Get()
{
    static bench::StereoSampleVoice setup(kFrames);
    return setup;
}

void copyFrames(benchmark::State& state)
{
    bench::StereoSampleVoice& s = Get();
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
    bench::StereoSampleVoice& s = Get();
    s.Restart();
    for (auto _ : state) {
        s.RenderBlock(kBlock);
        benchmark::DoNotOptimize(s.destination[0].data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

// The sampler source: one voice per quality and ratio.
struct SamplerSetup {
    SamplerSetup()
    {
        bench::StereoSampleVoice& shared = Get();
        area.reset(new BRenderThreadArea());
        frames.resize(2);
        const auto* data = static_cast<const int16_t*>(shared.sample->audioMemory.GetData());
        for (int c = 0; c < 2; ++c) {
            frames[c].resize(size_t(kFrames) + 2);
            for (int64_t f = 0; f < kFrames; ++f)
                frames[c][size_t(f)] = float(data[f * 2 + c]) * 0x1p-15f;
        }
        for (auto& b : cache)
            b.assign(kBlock, 0.0f);
        for (auto& o : output)
            o.assign(kBlock, 0.0f);
    }

    void Restart(int8_t quality, float ratio)
    {
        voice.Reset();
        voice.sample = Get().sample.get();
        voice.blockCache.voice = &voice;
        for (int s = 0; s < 2; ++s)
            for (int c = 0; c < 2; ++c)
                voice.blockCache.SetBuffer(s, c, cache[s * 2 + c].data());
        voice.quality = quality;
        voice.keyTrackingRatio = ratio;
        voice.started = true;
    }

    std::unique_ptr<BRenderThreadArea> area;
    std::vector<std::vector<float>> frames;
    std::vector<float> cache[4];
    std::vector<float> output[2];
    BVoice voice;
};

SamplerSetup& GetSampler()
{
    static SamplerSetup setup;
    return setup;
}

void referenceLoop(benchmark::State& state, float rate)
{
    SamplerSetup& s = GetSampler();
    const auto ratio = double(rate);
    double position = 0.0;
    for (auto _ : state) {
        if (position + ratio * kBlock >= double(kFrames - 1))
            position = 0.0;
        const float* left = s.frames[0].data();
        const float* right = s.frames[1].data();
        float* outLeft = s.output[0].data();
        float* outRight = s.output[1].data();
        for (int32_t i = 0; i < kBlock; ++i) {
            const double at = position + double(i) * ratio;
            const auto p = int64_t(at);
            const auto t = float(at - double(p));
            outLeft[i] = left[p] + (left[p + 1] - left[p]) * t;
            outRight[i] = right[p] + (right[p + 1] - right[p]) * t;
        }
        position += ratio * kBlock;
        benchmark::DoNotOptimize(outLeft);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

void samplerVoice(benchmark::State& state, int8_t quality, float ratio)
{
    SamplerSetup& s = GetSampler();
    s.Restart(quality, ratio);
    for (auto _ : state) {
        if (s.voice.state == BVoice::kStopped)
            s.Restart(quality, ratio);
        Get().engine->GetVoiceRenderer().RenderSamplerVoice(*s.area, s.voice, nullptr, nullptr, kBlock);
        benchmark::DoNotOptimize(s.area->channels[0]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

// The sampler voice at ratio 1.5 in `frames`-frame blocks, the eight-frame
// runs on or off, held or under a vibrato of a quarter tone each way.
void samplerRuns(benchmark::State& state, int32_t frames, bool eight, bool vibrato)
{
    SamplerSetup& s = GetSampler();
    const bool machine = LagrangeAvx2Runs();
    SetLagrangeAvx2Runs(eight);
    s.Restart(0, 1.5f);
    float octaves[kBlock];
    for (int32_t i = 0; i < kBlock; ++i)
        octaves[i] = float(std::sin(double(i) * 0.05) / 24.0);
    for (auto _ : state) {
        if (s.voice.state == BVoice::kStopped)
            s.Restart(0, 1.5f);
        // The render turns the octaves into factors in place.
        s.area->pitchBufferReady = vibrato;
        if (vibrato)
            std::memcpy(s.area->modBuffer, octaves, sizeof(float) * size_t(frames));
        Get().engine->GetVoiceRenderer().RenderSamplerVoice(*s.area, s.voice, nullptr, nullptr, frames);
        benchmark::DoNotOptimize(s.area->channels[0]);
        benchmark::ClobberMemory();
    }
    s.area->pitchBufferReady = false;
    SetLagrangeAvx2Runs(machine);
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(copyFrames)->Name("voice block/baseline");
BENCHMARK(renderVoices)->Name("voice block/ours");

void registerSamplerBenchmarks()
{
    static const char* const qualities[] = {"Lagrange", "high", "perfect"};
    static const char* const ratioNames[] = {"1", "1.5", "3"};
    const float ratios[] = {1.0f, 1.5f, 3.0f};
    for (int quality = 0; quality < 3; ++quality) {
        for (int r = 0; r < 3; ++r) {
            const std::string name = std::string("sampler ") + qualities[quality] + " ratio " + ratioNames[r];
            const float ratio = ratios[r];
            benchmark::RegisterBenchmark((name + "/baseline").c_str(),
                                         [ratio](benchmark::State& state) { referenceLoop(state, ratio); });
            benchmark::RegisterBenchmark((name + "/ours").c_str(), [quality, ratio](benchmark::State& state) {
                samplerVoice(state, int8_t(quality), ratio);
            });
        }
    }
    if (!LagrangeAvx2Runs())
        return;
    for (const bool vibrato : {false, true})
        for (const int32_t frames : {64, 512}) {
            const std::string name = std::string("sampler Lagrange runs of eight, ") + (vibrato ? "vibrato, " : "") +
                                     std::to_string(frames) + " frames";
            benchmark::RegisterBenchmark((name + "/baseline").c_str(), [frames, vibrato](benchmark::State& state) {
                samplerRuns(state, frames, false, vibrato);
            });
            benchmark::RegisterBenchmark((name + "/ours").c_str(), [frames, vibrato](benchmark::State& state) {
                samplerRuns(state, frames, true, vibrato);
            });
        }
}

int main(int argc, char** argv)
{
    registerSamplerBenchmarks();
    return bench::runWithRatios(argc, argv);
}

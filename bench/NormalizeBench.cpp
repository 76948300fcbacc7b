// Normalizing ten minutes of 16-bit stereo in the sample editor's working copy,
// against a plain loop over the same 16-bit values (peak, then scale with
// rounding and clamping).

#include "BaselineReporter.h"
#include "engine/core/BEngineTypes.h"
#include "engine/core/SampleEditOperations.h"
#include "engine/patch/BSample.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr int64_t kFrames = int64_t{10} * 60 * 44100;

// Peak at half scale, so that every pass has the whole work to do.
std::vector<int16_t> TenMinutes()
{
    std::vector<int16_t> values(size_t(kFrames) * 2);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = int16_t(int32_t((i * 2654435761u) >> 16) % 16384 - 8192);
    values[12345] = 16384;
    return values;
}

void plainLoop(benchmark::State& state)
{
    const std::vector<int16_t> source = TenMinutes();
    std::vector<int16_t> values = source;
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(values.data(), source.data(), values.size() * sizeof(int16_t));
        state.ResumeTiming();
        int32_t peak = 0;
        for (int16_t v : values)
            peak = std::max(peak, std::abs(int32_t(v)));
        const float gain = 32768.0f / float(peak);
        for (int16_t& v : values)
            v = int16_t(std::clamp(std::nearbyint(float(v) * gain), -32768.0f, 32767.0f));
        benchmark::DoNotOptimize(values.data());
    }
}

void sampleEditor(benchmark::State& state)
{
    const std::vector<int16_t> source = TenMinutes();
    BSample copy(BPath(), BSample::kFileWav);
    if (copy.CreateEmpty(2, 16, 44100, kFrames) != 0) {
        state.SkipWithError("no memory for ten minutes");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(copy.audioMemory.GetData(), source.data(), source.size() * sizeof(int16_t));
        state.ResumeTiming();
        ApplySampleSelectionEdit(copy, BEngineTypes::kSampleNormalize, 0, kFrames);
        benchmark::DoNotOptimize(copy.audioMemory.GetData());
    }
}

BENCHMARK(plainLoop)->Name("normalize 10 stereo minutes/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(sampleEditor)->Name("normalize 10 stereo minutes/ours")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return bench::runWithRatios(argc, argv); }

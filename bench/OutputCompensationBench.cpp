// The render's latency compensation of 128 stereo outputs (each block into
// its output's ring and the due block out) against a plain copy of the same
// frames: the ratio is what the delay costs over moving the audio once.

#include "BaselineReporter.h"

#include "engine/patch/BMultiChannelProcessBuffer.h"
#include "engine/render/OutputCompensation.h"
#include "memory/SampleMemory.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Times the delay of 128 stereo outputs against a memcpy of equally large buffers. Each benchmark
// builds its own set of rows, copies and rings before the timed loop, then handles every output
// once per iteration. Both count single samples as items, so the two rates can be compared for
// each block length.
constexpr int32_t kOutputs = 128;
constexpr int32_t kChannels = 2;
constexpr int32_t kDelay = 128;

struct Outputs {
    explicit Outputs(int32_t frames) : rows(size_t(kOutputs * kChannels), std::vector<float>(size_t(frames), 0.25f))
    {
        // Copying the rows gives every destination its full size up front, so the memcpy loop
        // never allocates.
        copies = rows;
        rings = std::make_unique<BMultiChannelDelayBuffer[]>(kOutputs);
        for (int32_t o = 0; o < kOutputs; ++o) {
            rings[o].SetChannelCount(kChannels);
            rings[o].SetLatency(kDelay);
        }
    }
    std::vector<std::vector<float>> rows;
    std::vector<std::vector<float>> copies;
    std::unique_ptr<BMultiChannelDelayBuffer[]> rings;
};

void Compensated(benchmark::State& state, int32_t frames)
{
    Outputs outputs(frames);
    for (auto _ : state) {
        for (int32_t o = 0; o < kOutputs; ++o) {
            // Channels of an output lie next to each other in the rows: output 5 uses rows 10 and
            // 11.
            float* rows[kChannels] = {outputs.rows[size_t(o * kChannels)].data(),
                                      outputs.rows[size_t(o * kChannels + 1)].data()};
            DelayOutputBlock(outputs.rings[o], rows, frames, kDelay);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * frames * kOutputs * kChannels);
}

void Copied(benchmark::State& state, int32_t frames)
{
    Outputs outputs(frames);
    for (auto _ : state) {
        for (size_t r = 0; r < outputs.rows.size(); ++r)
            std::memcpy(outputs.copies[r].data(), outputs.rows[r].data(), sizeof(float) * size_t(frames));
        // Makes the compiler treat the copied samples as read, so that it cannot drop copies whose
        // result is not used.
        benchmark::ClobberMemory();
    }
    // With 441 frames an iteration counts 441 * 128 * 2 = 112,896 samples.
    state.SetItemsProcessed(state.iterations() * frames * kOutputs * kChannels);
}

} // namespace

int main(int argc, char** argv)
{
    InitSampleMemory();
    // One length is below the delay of 128 frames and two are above it, so a block can be shorter
    // or longer than the delay.
    for (const int32_t frames : {100, 441, 1024}) {
        const std::string prefix = "128 stereo outputs, " + std::to_string(frames) + " frames";
        // The lambda takes the frame count by value, because it runs after this loop has ended.
        benchmark::RegisterBenchmark((prefix + "/baseline").c_str(),
                                     [=](benchmark::State& state) { Copied(state, frames); });
        benchmark::RegisterBenchmark((prefix + "/ours").c_str(),
                                     [=](benchmark::State& state) { Compensated(state, frames); });
    }
    const int result = bench::runWithRatios(argc, argv);
    // The benchmarks' rings are locals and are gone by now, so the memory is released after its
    // last user.
    ReleaseSampleMemory();
    return result;
}

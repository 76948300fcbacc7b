// The console equaliser core per frame and channel as the engine drives it
// (32-frame control blocks), all bands and both filters in the chain, with
// its knobs at rest and while a gain and a frequency glide (the ramped
// kernel, which redesigns the gliding bands every frame), against a plain
// copy of the same buffers.

#include "BaselineReporter.h"
#include "dsp/G_EQ.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t kConsoleEqBenchFrames = 1024;
constexpr int32_t kConsoleEqControlBlock = 32;

struct Buffers {
    explicit Buffers(int32_t channels) : data(size_t(channels), std::vector<float>(kConsoleEqBenchFrames))
    {
        for (size_t c = 0; c < data.size(); ++c) {
            for (int32_t i = 0; i < kConsoleEqBenchFrames; ++i)
                data[c][size_t(i)] = float((i * 37 + int32_t(c) * 11) % 101) / 101.0f - 0.5f;
            pointers.push_back(data[c].data());
        }
    }
    std::vector<std::vector<float>> data;
    std::vector<float*> pointers;
};

void plainCopy(benchmark::State& state, int32_t channels, bool)
{
    Buffers in(channels), out(channels);
    for (auto _ : state) {
        for (int32_t c = 0; c < channels; ++c)
            std::memcpy(out.pointers[size_t(c)], in.pointers[size_t(c)], sizeof(float) * kConsoleEqBenchFrames);
        benchmark::DoNotOptimize(out.pointers.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kConsoleEqBenchFrames * channels);
}

void equaliser(benchmark::State& state, int32_t channels, bool gliding)
{
    using OV::DSP::CSL::G_EQ;
    auto core = std::make_unique<G_EQ>(true);
    core->setNumInputs(channels);
    core->setNumOutputs(channels);
    core->init();
    core->setSampleRate(48000.0f, kConsoleEqControlBlock);
    core->reset();
    for (uint32_t i : {G_EQ::HPFOn, G_EQ::LPFOn})
        core->setParameter(i, 1.0f);
    core->resume();
    Buffers in(channels), out(channels);
    int64_t blocks = 0;
    for (auto _ : state) {
        // A new target every block keeps the glide running throughout.
        if (gliding) {
            const bool up = blocks % 2 == 0;
            core->setParameter(G_EQ::HMFGain, up ? 0.9f : 0.1f);
            core->setParameter(G_EQ::LMFFreq, up ? 0.2f : 0.8f);
        }
        ++blocks;
        for (int32_t f = 0; f < kConsoleEqBenchFrames; f += kConsoleEqControlBlock) {
            const float* inputs[16];
            float* outputs[16];
            for (int32_t c = 0; c < channels; ++c) {
                inputs[c] = in.pointers[size_t(c)] + f;
                outputs[c] = out.pointers[size_t(c)] + f;
            }
            core->updateParameters();
            core->process(inputs, outputs, kConsoleEqControlBlock, nullptr, 0);
        }
        benchmark::DoNotOptimize(out.pointers.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kConsoleEqBenchFrames * channels);
}

} // namespace

int main(int argc, char** argv)
{
    for (const int32_t channels : {2, 16}) {
        for (const bool gliding : {false, true}) {
            const std::string name = "console eq " + std::to_string(channels) + " ch" + (gliding ? " gliding" : " static");
            benchmark::RegisterBenchmark((name + "/baseline").c_str(), plainCopy, channels, gliding);
            benchmark::RegisterBenchmark((name + "/ours").c_str(), equaliser, channels, gliding);
        }
    }
    return bench::runWithRatios(argc, argv);
}

// The console equaliser core per frame and channel as the engine drives it
// (32-frame control blocks), all bands and both filters in the chain, with
// its knobs at rest and while a gain and a frequency glide (the ramped
// kernel, which redesigns the gliding bands every frame), against a plain
// copy of the same buffers.

#include "EffectBlockBench.h"
#include "dsp/G_EQ.h"

#include <memory>

namespace {

constexpr int32_t kConsoleEqControlBlock = 32;
constexpr float kConsoleEqBenchRate = 48000.0f;

bench::EffectRows consoleEqInput(int32_t channels)
{
    bench::EffectRows rows = bench::makeEffectRows(channels);
    for (size_t c = 0; c < rows.size(); ++c)
        for (int32_t i = 0; i < bench::kEffectBlockFrames; ++i)
            rows[c][size_t(i)] = float((i * 37 + int32_t(c) * 11) % 101) / 101.0f - 0.5f;
    return rows;
}

void equaliser(benchmark::State& state, int32_t channels, bool gliding)
{
    using OV::DSP::CSL::G_EQ;
    auto core = std::make_unique<G_EQ>(true);
    core->setNumInputs(channels);
    core->setNumOutputs(channels);
    core->init();
    core->setSampleRate(kConsoleEqBenchRate, kConsoleEqControlBlock);
    core->reset();
    for (uint32_t i : {G_EQ::HPFOn, G_EQ::LPFOn})
        core->setParameter(i, 1.0f);
    core->resume();
    const bench::EffectRows in = consoleEqInput(channels);
    bench::EffectRows out = consoleEqInput(channels);
    int64_t blocks = 0;
    for (auto _ : state) {
        // A new target every block keeps the glide running throughout.
        if (gliding) {
            const bool up = blocks % 2 == 0;
            core->setParameter(G_EQ::HMFGain, up ? 0.9f : 0.1f);
            core->setParameter(G_EQ::LMFFreq, up ? 0.2f : 0.8f);
        }
        ++blocks;
        for (int32_t f = 0; f < bench::kEffectBlockFrames; f += kConsoleEqControlBlock) {
            const float* inputs[16];
            float* outputs[16];
            for (int32_t c = 0; c < channels; ++c) {
                inputs[c] = in[size_t(c)].data() + f;
                outputs[c] = out[size_t(c)].data() + f;
            }
            core->updateParameters();
            core->process(inputs, outputs, kConsoleEqControlBlock, nullptr, 0);
        }
        benchmark::DoNotOptimize(out[0].data());
    }
    bench::countChannelSeconds(state, channels, kConsoleEqBenchRate);
}

} // namespace

int main(int argc, char** argv)
{
    // The core reads one set of buffers and writes another: the baseline refills nothing.
    bench::registerEffectPairs("console eq", " ch", "static", kConsoleEqBenchRate, {}, equaliser);
    return bench::runWithRatios(argc, argv);
}

// The reverb per sample through the engine's 32-frame control blocks, with
// its controls at rest and while they ramp, against a pass-through core run
// through the same host loop: the ratio is the reverb's own cost.

#include "BaselineReporter.h"
#include "dsp/IDSPCore.h"
#include "dsp/QuorinReverb.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int32_t kQuorinBenchBlock = 32;
// Frames per benchmark iteration: one engine block.
constexpr int32_t kQuorinBenchFrames = 1024;

class PassThroughCore : public OV::FXPLUGIN::IDSPCore4Tessaro {
public:
    bool init() override { return true; }
    void release() override {}
    bool setSampleRate(float, int32_t) override { return true; }
    void reset() override {}
    void process(const float* const* inputs, float* const* outputs, uint32_t frames, const void*, int32_t) override
    {
        for (int32_t ch = 0; ch < numInputs; ++ch)
            if (outputs[ch] != inputs[ch])
                std::memcpy(outputs[ch], inputs[ch], frames * sizeof(float));
    }
    void updateParameters() override {}
    void setParameter(uint32_t, float) override {}
    float getParameter(uint32_t) const override { return 0.0f; }
    void copyStateFrom(const IDSPCore4Tessaro&) override {}
};

// The engine's loop: a control block opens with the block's parameter
// writes and updateParameters, then one process call of its frames.
// ramping: every 128 control blocks the size and high cut move to new
// values, so both ramp banks are always on their way.
void runHostLoop(benchmark::State& state, OV::FXPLUGIN::IDSPCore& core, float rate, bool ramping)
{
    core.init();
    core.setSampleRate(rate, kQuorinBenchBlock);
    core.resume();
    std::vector<float> left(kQuorinBenchFrames), right(kQuorinBenchFrames);
    for (int32_t i = 0; i < kQuorinBenchFrames; ++i) {
        left[size_t(i)] = (i % 97) == 0 ? 0.5f : 0.0f;
        right[size_t(i)] = (i % 89) == 0 ? -0.5f : 0.0f;
    }
    int64_t controlBlocks = 0;
    for (auto _ : state) {
        for (int32_t offset = 0; offset < kQuorinBenchFrames; offset += kQuorinBenchBlock) {
            if (ramping && controlBlocks % 128 == 0) {
                const bool up = (controlBlocks / 128) % 2 == 0;
                core.setParameter(1, up ? 0.8f : 0.2f);
                core.setParameter(6, up ? 0.3f : 0.7f);
            }
            ++controlBlocks;
            core.updateParameters();
            const float* in[2] = {left.data() + offset, right.data() + offset};
            float* out[2] = {left.data() + offset, right.data() + offset};
            core.process(in, out, kQuorinBenchBlock, nullptr, 0);
        }
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kQuorinBenchFrames);
    // Printed in seconds with a unit prefix: "420n" is 420 ns per sample frame.
    state.counters["per_sample"] = benchmark::Counter(
        kQuorinBenchFrames, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void passThrough(benchmark::State& state, float rate, bool ramping)
{
    PassThroughCore core;
    core.setNumInputs(2);
    core.setNumOutputs(2);
    runHostLoop(state, core, rate, ramping);
}

void reverb(benchmark::State& state, int32_t voicing, float rate, bool ramping)
{
    auto core = std::make_unique<OV::DSP::QuorinReverb>(voicing);
    runHostLoop(state, *core, rate, ramping);
}

} // namespace

int main(int argc, char** argv)
{
    for (const int32_t voicing : {0, 1}) {
        for (const float rate : {44100.0f, 96000.0f}) {
            for (const bool ramping : {false, true}) {
                const std::string name = std::string("quorin ") + (voicing == 0 ? "Room" : "Hall") + " " +
                                         std::to_string(int(rate)) + (ramping ? " ramping" : " steady");
                benchmark::RegisterBenchmark((name + "/baseline").c_str(), passThrough, rate, ramping);
                benchmark::RegisterBenchmark((name + "/ours").c_str(), reverb, voicing, rate, ramping);
            }
        }
    }
    return bench::runWithRatios(argc, argv);
}

// The Quorin reverb effect per sample as the engine renders it (1024-frame
// blocks cut into 32-frame control blocks by the core wrapper), with its
// controls at rest and while they ramp, against a pass-through core in the
// same wrapper: the ratio is the reverb's own cost.

#include "BaselineReporter.h"
#include "dsp/IDSPCore.h"
#include "engine/effects/BEffectQuorinReverb.h"
#include "engine/units/BRenderThreadArea.h"
#include "memory/SampleMemory.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Frames per benchmark iteration: one engine block.
constexpr int32_t kQuorinBenchFrames = 1024;

class PassThroughCore : public OV::FXPLUGIN::IDSPCore4Tessaro {
public:
    static constexpr int32_t kParameterCount = OV::DSP::ReverbContainer::kParameterCount;

    bool init() override { return true; }
    void release() override {}
    bool setSampleRate(float, int32_t) override { return true; }
    void reset() override {}
    void process(const float* const* inputs, float* const* outputs, uint32_t frames, const void*, int32_t) override
    {
        for (int32_t ch = 0; ch < numInputs; ++ch)
            std::memcpy(outputs[ch], inputs[ch], frames * sizeof(float));
    }
    void updateParameters() override {}
    void setParameter(uint32_t, float) override {}
    float getParameter(uint32_t) const override { return 0.0f; }
    void copyStateFrom(const IDSPCore4Tessaro&) override {}
};

using WrappedPassThrough = OV::IDSPCoreWrapper<PassThroughCore, BEffectBase>;

// ramping: every fourth block the size and high cut move to new values, so
// both of the reverb's ramp banks are always on their way. voicing: the value
// of the reverb's voicing switch.
template <class Effect>
void renderBlocks(benchmark::State& state, float voicing, float rate, bool ramping)
{
    auto effect = std::make_unique<Effect>();
    effect->SetParameter(OV::DSP::ReverbContainer::kVoicingParameter, voicing);
    auto context = std::make_unique<BRenderThreadArea>();
    std::vector<float> left(kQuorinBenchFrames), right(kQuorinBenchFrames);
    effect->SetValue(rate);
    effect->SetChannelCount(2);
    effect->SetInputBuffer(left.data(), 0);
    effect->SetInputBuffer(right.data(), 1);
    effect->PassThrough();
    effect->SetBlockSize(kQuorinBenchFrames);
    effect->SetInputActive(true);
    int64_t blocks = 0;
    for (auto _ : state) {
        for (int32_t i = 0; i < kQuorinBenchFrames; ++i) {
            left[size_t(i)] = (i % 97) == 0 ? 0.5f : 0.0f;
            right[size_t(i)] = (i % 89) == 0 ? -0.5f : 0.0f;
        }
        if (ramping && blocks % 4 == 0) {
            const bool up = (blocks / 4) % 2 == 0;
            effect->SetParameter(1, up ? 0.8f : 0.2f);
            effect->SetParameter(6, up ? 0.3f : 0.7f);
        }
        ++blocks;
        effect->ProcessBlock(*context, true);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kQuorinBenchFrames);
    // Printed in seconds with a unit prefix: "420n" is 420 ns per sample frame.
    state.counters["per_sample"] = benchmark::Counter(
        kQuorinBenchFrames, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

} // namespace

int main(int argc, char** argv)
{
    InitSampleMemory();
    for (const float voicing : {0.0f, 1.0f}) {
        for (const float rate : {44100.0f, 96000.0f}) {
            for (const bool ramping : {false, true}) {
                const std::string name = std::string("quorin ") + (voicing == 0.0f ? "Room" : "Hall") + " " +
                                         std::to_string(int(rate)) + (ramping ? " ramping" : " steady");
                benchmark::RegisterBenchmark((name + "/baseline").c_str(), renderBlocks<WrappedPassThrough>, voicing,
                                             rate, ramping);
                benchmark::RegisterBenchmark((name + "/ours").c_str(), renderBlocks<BEffectQuorinReverb>, voicing,
                                             rate, ramping);
            }
        }
    }
    const int result = bench::runWithRatios(argc, argv);
    ReleaseSampleMemory();
    return result;
}

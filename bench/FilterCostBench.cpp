// What one voice-second of a group filter costs in the voice insert chain,
// for every subtype the creation table makes, with a static and a modulated
// cutoff, mono and stereo, against a plain direct-form biquad over the same
// frames.

#include "BaselineReporter.h"
#include "engine/filters/BFilterCreation.h"
#include "engine/parblocks/BParFX.h"
#include "engine/patch/BModuleSlot.h"
#include "engine/renderdata/BVoice.h"
#include "engine/processing/VoiceInsertChain.h"
#include "engine/units/BRenderThreadArea.h"
#include "engine/units/BFilterBase.h"
#include "memory/SampleMemory.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

// At this rate an iteration of 441 blocks of 100 frames covers 44,100 frames, exactly one second.
// The three constants belong together: changing one alone means the "voice-second" in the
// benchmark names no longer holds.
constexpr float kRate = 44100.0f;
// A voice-second in blocks that are not a multiple of the control tick.
constexpr int32_t kBlock = 100;
constexpr int32_t kBlocks = 441;
// The modulated case hands this one value both to modSlots.Set and to the render context. The
// static case gives the context 0 and sets no slot.
constexpr uint32_t kStamp = 9;

// One registered pair of benchmarks. Both functions get the same Case, but biquad reads only
// channels, so its work is the same for each subtype and for static and modulated alike.
struct Case {
    int32_t subtype;
    bool modulated;
    int32_t channels;
};

// Fills the whole of each channel array, not just kBlock frames. The seed is fixed, so every run
// and both sides of a pair start from the same samples; x runs on from channel to channel, so the
// channels differ.
void FillNoise(BRenderThreadArea& area, int32_t channels)
{
    uint32_t x = 1;
    for (int32_t c = 0; c < channels; ++c)
        for (float& v : area.channels[c]) {
            // Unsigned arithmetic wraps by definition, which the generator relies on. The shift
            // leaves 23 bits, 0 to 2^23 - 1; taking off 2^22 and scaling gives -0.5 up to just
            // under 0.5. The first x is 1015568748, shifted 1983532, which becomes about -0.2635.
            x = x * 1664525u + 1013904223u;
            v = float(int32_t(x >> 9) - (1 << 22)) * (0.5f / float(1 << 22));
        }
}

// Direct form I, one section per channel, over the same frames.
void biquad(benchmark::State& state, Case c)
{
    std::unique_ptr<BRenderThreadArea> area(new BRenderThreadArea());
    FillNoise(*area, c.channels);
    const float b0 = 0.0675f, b1 = 0.135f, b2 = 0.0675f, a1 = -1.143f, a2 = 0.4128f;
    // The history lives outside the timed loop, so the filter runs on across blocks and iterations
    // without a restart. There is room for 16 channels; the registered cases use one or two.
    float x1[16] = {}, x2[16] = {}, y1[16] = {}, y2[16] = {};
    for (auto _ : state) {
        for (int32_t b = 0; b < kBlocks; ++b) {
            for (int32_t ch = 0; ch < c.channels; ++ch) {
                float* s = area->channels[ch];
                for (int32_t i = 0; i < kBlock; ++i) {
                    const float x = s[i];
                    const float y = b0 * x + b1 * x1[ch] + b2 * x2[ch] - a1 * y1[ch] - a2 * y2[ch];
                    // The older sample moves first. Swapped, both delays would hold the newest
                    // input; the same goes for y2 and y1 below.
                    x2[ch] = x1[ch];
                    x1[ch] = x;
                    y2[ch] = y1[ch];
                    y1[ch] = y;
                    s[i] = y;
                }
            }
        }
        benchmark::DoNotOptimize(area->channels[0][0]);
    }
}

// Builds one filter of the case's subtype, sets it up through a parameter block and puts it in the
// voice's first insert slot, all before timing starts. An iteration then times only the chain's
// rendering of kBlocks blocks, plus the modulation update where there is one.
void voiceChain(benchmark::State& state, Case c)
{
    std::unique_ptr<BRenderThreadArea> area(new BRenderThreadArea());
    FillNoise(*area, c.channels);
    BModuleSlot slot;
    filter_creation::CreateFilter(slot, c.subtype);
    // The cast gives null both for an empty slot and for an object that is no BFilterBase, so the
    // one check below covers both, and the case is reported as an error instead of timing a chain
    // without a filter.
    auto* filter = dynamic_cast<BFilterBase*>(slot.object);
    if (filter == nullptr) {
        state.SkipWithError("no filter");
        return;
    }
    // The subtype fills the low byte under a fixed upper part: subtype 5 gives 0x40805. This holds
    // only for subtypes up to 255, the range main walks.
    filter->typeCode = ((8 | 0x400) << 8) | c.subtype;
    filter->SetValue(kRate);
    BParFX block;
    block.SetDefaults();
    block.effectType = BParFX::kFilter;
    block.filter.filterType = c.subtype;
    block.filter.values[BParFXFilter::Cutoff] = 0.5f;
    block.ApplyToEffect(nullptr, *filter);
    filter->Reset();
    // A slow sweep, one value per tick.
    float sweep[BRenderThreadArea::kControlValues];
    // Entry 2, for example, is 0.32. The same array is handed over before each block, so the ramp
    // starts again at 0.3 every 100 frames.
    for (int32_t k = 0; k < BRenderThreadArea::kControlValues; ++k)
        sweep[k] = 0.3f + 0.01f * float(k);
    BVoice voice;
    voice.insertSlots[0] = filter;
    const voice_insert_chain::Context context{c.modulated ? kStamp : 0u, false, 1.0};
    for (auto _ : state) {
        for (int32_t b = 0; b < kBlocks; ++b) {
            if (c.modulated)
                area->modSlots.Set(27, 0, kStamp, sweep, false);
            // Made anew for each block, so that every call of Render starts with true whatever the
            // last one left.
            bool signal = true;
            voice_insert_chain::Render(context, *area, voice, kBlock, c.channels, true, signal);
        }
        benchmark::DoNotOptimize(area->channels[0][0]);
    }
}

} // namespace

int main(int argc, char** argv)
{
    InitSampleMemory();
    // Numbers without a creator are passed over. Each of the others yields four cases, static and
    // modulated in mono and stereo, and so eight benchmarks.
    for (int32_t subtype = 0; subtype < 256; ++subtype) {
        if (filter_creation::CreatorOf(subtype) == nullptr)
            continue;
        for (bool modulated : {false, true}) {
            for (int32_t channels : {1, 2}) {
                const Case c{subtype, modulated, channels};
                const std::string name = "subtype " + std::to_string(subtype) +
                                         (modulated ? " modulated " : " static ") +
                                         (channels == 1 ? "mono" : "stereo") + " voice-second";
                benchmark::RegisterBenchmark((name + "/baseline").c_str(), biquad, c);
                benchmark::RegisterBenchmark((name + "/ours").c_str(), voiceChain, c);
            }
        }
    }
    return bench::runWithRatios(argc, argv);
}

// The distortion's, lo-fi's, shaper's and Grindle overdrive's cost per channel-second at 44.1 and
// 96 kHz, steady and with a knob turned every fourth block (the shaper's row
// glides, the distortion's low-pass is redesigned, the Grindle's drive
// glides), against a plain copy of
// the same buffers in the same run.

#include "EffectBlockBench.h"
#include "engine/effects/EffectTransfer.h"
#include "engine/effects/curves/BEffectDist.h"
#include "engine/effects/curves/BEffectGrindle.h"
#include "engine/effects/curves/BEffectLoFi.h"
#include "engine/effects/curves/BEffectShaper.h"
#include "engine/parblocks/BParFX.h"

#include <functional>
#include <memory>
#include <string>

namespace {

// Registers every effect setting in a table at two sample rates and renders each one steady or
// with its knob moving. A setting pairs a factory with a function that writes the knob into a
// parameter block; that block goes through the transfer code into the effect, both for the initial
// preparation and for each glide step. The shared input is a sawtooth shifted by block and
// channel.
void fillCurveInput(bench::EffectRows& rows, int64_t block)
{
    // The wave repeats every 101 frames between -0.6 and 0.6: frame 0 of block 1 on channel 1
    // gives 20 - 50 = -30, so -0.36.
    for (size_t c = 0; c < rows.size(); ++c)
        for (int32_t i = 0; i < bench::kEffectBlockFrames; ++i)
            rows[c][size_t(i)] = 0.6f * float(((i + block * 7 + int64_t(c) * 13) % 101) - 50) / 50.0f;
}

struct CurveSetting {
    const char* name;
    int32_t type;
    std::function<std::unique_ptr<BEffectBase>()> make;
    // The knob at 0 or 1.
    std::function<void(BParFX&, float)> knob;
};

// Starts from a default block on every call, so nothing carries over from the previous knob value
// except what the effect itself holds.
void give(BEffectBase& effect, const CurveSetting& setting, float knob, float rate)
{
    BParFX block;
    block.SetDefaults();
    block.effectType = setting.type;
    block.outputLevel = 1.0f;
    // Runs after the common fields are set, so a setting can still override them.
    setting.knob(block, knob);
    effect_transfer::TransferContext context;
    context.sampleRate = rate;
    effect_transfer::ApplyEffectBlock(block, context, effect);
}

void renderCurve(benchmark::State& state, const CurveSetting& setting, float rate, int32_t channels, bool gliding)
{
    std::unique_ptr<BEffectBase> effect = setting.make();
    bench::EffectGlide glide;
    // Called with the block number, it sends 0.3 for blocks 0 to 3, 0.8 for blocks 4 to 7, then
    // 0.3 again. The references it captures stay valid because rendering ends before this function
    // returns.
    if (gliding)
        glide = [&](int64_t block) { give(*effect, setting, (block / 4) % 2 == 0 ? 0.3f : 0.8f, rate); };
    bench::renderEffectBlocks(state, *effect, channels, rate, fillCurveInput,
                              [&] { give(*effect, setting, 0.5f, rate); }, glide);
}

template <class Effect>
std::unique_ptr<BEffectBase> make()
{
    return std::make_unique<Effect>();
}

const CurveSetting kSettings[] = {
    {"distortion mode 0", BParFX::kDistortion, make<BEffectDist>,
     [](BParFX& b, float v) { b.distortion.values[BParFXDistortion::Drive] = v; }},
    {"distortion mode 1", BParFX::kDistortion, make<BEffectDist>,
     [](BParFX& b, float v) {
         // The mode is written along with the knob because each call of give() begins with a fresh
         // default block.
         b.distortion.type = 1;
         b.distortion.values[BParFXDistortion::Drive] = v;
     }},
    {"Grindle", BParFX::kGrindle, make<BEffectGrindle>,
     [](BParFX& b, float v) { b.grindle.values[BParFXGrindle::Drive] = v; }},
    {"lo-fi with noise", BParFX::kLoFi, make<BEffectLoFi>,
     [](BParFX& b, float v) {
         b.lofi.values[BParFXLoFi::Bits] = v;
         b.lofi.values[BParFXLoFi::Noise] = 0.2f;
     }},
    {"shaper mode 0", BParFX::kShaper, make<BEffectShaper>, [](BParFX& b, float v) { b.shaper.values[0] = v; }},
    {"shaper mode 1", BParFX::kShaper, make<BEffectShaper>,
     [](BParFX& b, float v) {
         b.shaper.type = 1;
         b.shaper.values[0] = v;
     }},
    {"shaper mode 2", BParFX::kShaper, make<BEffectShaper>,
     [](BParFX& b, float v) {
         b.shaper.type = 2;
         b.shaper.values[0] = v;
     }},
};

} // namespace

int main(int argc, char** argv)
{
    for (const float rate : {44100.0f, 96000.0f})
        for (const CurveSetting& setting : kSettings) {
            const std::string kind = std::string(setting.name) + " " + std::to_string(int(rate / 1000)) + " kHz";
            bench::registerEffectPairs(kind, " channels", "steady", rate, fillCurveInput,
                                       [=, &setting](benchmark::State& state, int32_t channels, bool gliding) {
                                           // The benchmarks run after the registering loops have
                                           // ended, so rate is captured by value, while setting
                                           // may be a reference because it names an element of the
                                           // static table.
                                           renderCurve(state, setting, rate, channels, gliding);
                                       });
        }
    return bench::runEffectPairs(argc, argv);
}

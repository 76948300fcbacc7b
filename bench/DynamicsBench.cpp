// The dynamics effects per channel-second as the engine renders them
// (1024-frame blocks, in place, through the output stage), at rest and with
// a parameter gliding, on 2 and 16 channels, against a plain copy of the
// same buffers in the same run.

#include "EffectBlockBench.h"
#include "engine/effects/BEffectCompressor.h"
#include "engine/effects/BEffectGainer.h"
#include "engine/effects/BEffectInverter.h"
#include "engine/effects/BEffectLimiter.h"
#include "engine/effects/BEffectTrans.h"

#include <functional>
#include <memory>
#include <vector>

namespace {

// Keeps a table of effect kinds, each with a factory and an optional glide, and registers paired
// baseline and effect cases for them through the shared harness. Each timed case makes two
// instances of its effect: renderEffectBlocks plays the first, while the second serves a glide
// that hands its state over. The block number drives both the input and the glide, so the signal
// and the parameter moves repeat from run to run.
constexpr float kDynamicsBenchRate = 48000.0f;

void fillDynamicsInput(bench::EffectRows& rows, int64_t block)
{
    // A sawtooth 101 frames long, from -0.6 to 0.6, shifted by 7 frames per block and 13 per
    // channel. Frame 0 of block 1 on channel 1 gives 20 - 50 = -30, hence -0.36.
    for (size_t c = 0; c < rows.size(); ++c)
        for (int32_t i = 0; i < bench::kEffectBlockFrames; ++i)
            rows[c][size_t(i)] = 0.6f * float(((i + block * 7 + int64_t(c) * 13) % 101) - 50) / 50.0f;
}

// Before every block, with the sounding instance, its editing twin and the
// block's number: moves a parameter.
using DynamicsGlide = std::function<void(BEffectBase&, BEffectBase&, int64_t)>;

struct Kind {
    const char* name;
    std::function<std::unique_ptr<BEffectBase>()> make;
    // Left empty for an effect without a glide; main turns that into a false flag, so just the
    // resting case is registered.
    DynamicsGlide glide;
};

void renderDynamics(benchmark::State& state, const Kind& kind, int32_t channels, bool gliding)
{
    std::unique_ptr<BEffectBase> effect = kind.make();
    std::unique_ptr<BEffectBase> editing = kind.make();
    // renderEffectBlocks sets the rate on the sounding instance alone, so its twin is given the
    // same rate here.
    editing->SetValue(kDynamicsBenchRate);
    bench::EffectGlide glide;
    // The lambda refers to the locals above, which outlive the render call. At rest it stays empty
    // and the harness skips it.
    if (gliding)
        glide = [&](int64_t block) { kind.glide(*effect, *editing, block); };
    bench::renderEffectBlocks(state, *effect, channels, kDynamicsBenchRate, fillDynamicsInput, {}, glide);
}

std::unique_ptr<BEffectBase> makeCompressor(int32_t mode)
{
    auto compressor = std::make_unique<BEffectCompressor>();
    compressor->SetParameters(-24.0f, 0.25f, 5.0f, 200.0f, mode, true);
    return compressor;
}

} // namespace

int main(int argc, char** argv)
{
    // Flips every four blocks: true for blocks 0 to 3, false for 4 to 7, true again at 8. At 48
    // kHz that is a new target about every 85 ms.
    const auto up = [](int64_t block) { return (block / 4) % 2 == 0; };
    const std::vector<Kind> kinds = {
        {"compressor classic", [] { return makeCompressor(0); },
         [up](BEffectBase& e, BEffectBase&, int64_t b) {
             static_cast<BEffectCompressor&>(e).SetParameters(up(b) ? -30.0f : -20.0f, 0.25f, 5.0f, 200.0f, 0, true);
         }},
        {"compressor enhanced", [] { return makeCompressor(1); },
         [up](BEffectBase& e, BEffectBase&, int64_t b) {
             static_cast<BEffectCompressor&>(e).SetParameters(up(b) ? -30.0f : -20.0f, 0.25f, 5.0f, 200.0f, 1, true);
         }},
        {"compressor pro", [] { return makeCompressor(2); },
         [up](BEffectBase& e, BEffectBase&, int64_t b) {
             static_cast<BEffectCompressor&>(e).SetParameters(up(b) ? -30.0f : -20.0f, 0.25f, 5.0f, 200.0f, 2, true);
         }},
        {"limiter", [] { return std::unique_ptr<BEffectBase>(std::make_unique<BEffectLimiter>()); },
         [up](BEffectBase& e, BEffectBase&, int64_t b) { static_cast<BEffectLimiter&>(e).SetParameters(up(b) ? 6.0f : 0.0f, 20.0f); }},
        {"gainer", [] { return std::unique_ptr<BEffectBase>(std::make_unique<BEffectGainer>()); },
         [up](BEffectBase& e, BEffectBase& editing, int64_t b) {
             // The editing instance takes the gain, the sounding one glides to it.
             BParFXGainer gain;
             gain.SetDefaults();
             gain.values[BParFXGainer::Gain] = up(b) ? 0.5f : 0.8f;
             static_cast<BEffectGainer&>(editing).ApplyTransfer(effect_transfer::PlainValuesOf(gain));
             e.CopyState(editing);
         }},
        {"inverter", [] {
             auto inverter = std::make_unique<BEffectInverter>();
             inverter->SetSwitches(true, true);
             return std::unique_ptr<BEffectBase>(std::move(inverter));
         },
         {}},
        {"punchwright", [] {
             auto trans = std::make_unique<BEffectTrans>();
             trans->SetParameter(0, 0.8f);
             return std::unique_ptr<BEffectBase>(std::move(trans));
         },
         [up](BEffectBase& e, BEffectBase&, int64_t b) { static_cast<BEffectTrans&>(e).SetParameter(0, up(b) ? 0.8f : 0.2f); }},
    };
    // The registered lambda keeps a reference to the table's element, so kinds must stay alive and
    // unchanged until runEffectPairs returns.
    for (const Kind& kind : kinds)
        bench::registerEffectPairs(
            kind.name, "", "static", kDynamicsBenchRate, fillDynamicsInput,
            [&kind](benchmark::State& state, int32_t channels, bool gliding) { renderDynamics(state, kind, channels, gliding); },
            bool(kind.glide));
    return bench::runEffectPairs(argc, argv);
}

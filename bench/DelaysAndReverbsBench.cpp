// The classic delay, the legacy reverb and the plate reverb: cost per
// channel-second at 44.1 and 96 kHz, at rest and with a value gliding (the
// plate redesigns its line filters on every frame of a size glide), each
// against a plain copy of the same buffers in the same run; and the silence
// after two seconds of loud input against going on with the input.

#include "EffectBlockBench.h"
#include "engine/effects/EffectTransfer.h"
#include "engine/effects/delays/BEffectDelay.h"
#include "engine/effects/reverbs/BEffectPlateReverb.h"
#include "engine/effects/reverbs/BEffectReverb.h"
#include "engine/parblocks/BParFX.h"

#include <memory>
#include <string>

namespace {

void fillEchoInput(bench::EffectRows& rows, int64_t block)
{
    for (size_t c = 0; c < rows.size(); ++c)
        for (int32_t i = 0; i < bench::kEffectBlockFrames; ++i)
            rows[c][size_t(i)] = 0.5f * float(((i + block * 11 + int64_t(c) * 7) % 97) - 48) / 48.0f;
}

// The block's values at `amount` 0..1 of their sweep.
void applyAmount(BEffectDelay& effect, float rate, float amount)
{
    BParFXDelay block;
    block.SetDefaults();
    block.values[BParFXDelay::Time] = 200.0f + 300.0f * amount;
    block.values[BParFXDelay::Feedback] = 0.6f;
    effect.ApplyTransfer(effect_transfer::LegacyDelayValuesOf(block, rate, 120.0f));
}

void applyAmount(BEffectReverb& effect, float rate, float amount)
{
    BParFXReverb block;
    block.SetDefaults();
    block.values[BParFXReverb::Size] = 0.5f + 0.5f * amount;
    effect.ApplyTransfer(effect_transfer::LegacyReverbValuesOf(block, rate));
}

void applyAmount(BEffectPlateReverb& effect, float, float amount)
{
    effect.SetParameter(7, 1.0f);
    effect.SetParameter(1, 0.3f + 0.5f * amount);
}

template <class Effect>
void renderKind(benchmark::State& state, float rate, int32_t channels, bool gliding)
{
    auto effect = std::make_unique<Effect>();
    bench::EffectGlide glide;
    if (gliding)
        glide = [&effect, rate](int64_t block) { applyAmount(*effect, rate, (block / 8) % 2 == 0 ? 0.0f : 1.0f); };
    bench::renderEffectBlocks(
        state, *effect, channels, rate, fillEchoInput, [&effect, rate] { applyAmount(*effect, rate, 0.0f); }, glide);
}

template <class Effect>
void registerKind(const std::string& kind)
{
    for (const float rate : {44100.0f, 96000.0f})
        bench::registerEffectPairs(kind + " " + std::to_string(int(rate / 1000)) + " kHz", " channels", "at rest",
                                   rate, fillEchoInput, [rate](benchmark::State& state, int32_t channels, bool gliding) {
                                       renderKind<Effect>(state, rate, channels, gliding);
                                   });
    bench::registerSilencePair(kind + " 44 kHz 2 channels", fillEchoInput,
                               [](benchmark::State& state, const bench::EffectFill& fill) {
                                   auto effect = std::make_unique<Effect>();
                                   bench::renderEffectBlocks(
                                       state, *effect, 2, 44100.0f, fill,
                                       [&effect] { applyAmount(*effect, 44100.0f, 1.0f); }, {}, fillEchoInput, 2.0f);
                               });
}

} // namespace

int main(int argc, char** argv)
{
    registerKind<BEffectDelay>("classic delay");
    registerKind<BEffectReverb>("legacy reverb");
    registerKind<BEffectPlateReverb>("plate reverb");
    return bench::runEffectPairs(argc, argv);
}

// The engine's chorus, flanger and phaser per channel-second as the engine
// renders them (1024-frame blocks, in place), at 44.1 and 96 kHz, on 2 and
// 16 channels, with their values at rest and with a new depth and speed
// taken every block, against a plain copy of the same buffers: the ratio is
// each effect's cost in copies.

#include "EffectBlockBench.h"
#include "engine/effects/BEffectChorus.h"
#include "engine/effects/BEffectFlanger.h"
#include "engine/effects/BEffectPhaser.h"

#include <memory>
#include <string>

namespace {

// A tone with some noise on every channel, a little different on each.
void fillModulationInput(bench::EffectRows& rows, int64_t block)
{
    uint32_t seed = 12345u + uint32_t(block);
    for (size_t c = 0; c < rows.size(); ++c)
        for (int32_t i = 0; i < bench::kEffectBlockFrames; ++i) {
            seed = seed * 1664525u + 1013904223u;
            const float noise = float(seed >> 9) / 8388608.0f - 0.5f;
            rows[c][size_t(i)] = ((i + int32_t(c) * 7) / 50) % 2 == 0 ? 0.4f + 0.1f * noise : -0.4f + 0.1f * noise;
        }
}

// The values a knob move gives in block `block`, at rest for block 0.
float sweepOf(int64_t block)
{
    return 0.25f + 0.5f * float(block % 64) / 64.0f;
}

template <class Effect>
void applyValues(Effect& effect, float rate, float amount);

template <>
void applyValues(BEffectChorus& effect, float rate, float amount)
{
    effect_transfer::LegacyChorusValues v;
    v.delayFrames = int32_t(0.02f * rate);
    v.depthFrames = 75.0f * amount;
    v.speedHz = 0.85f + amount;
    v.phase = 0.2f;
    effect.ApplyTransfer(v);
}

template <>
void applyValues(BEffectFlanger& effect, float rate, float amount)
{
    effect_transfer::LegacyFlangerValues v;
    v.delayFrames = int32_t(0.0015f * rate);
    v.depthFrames = 50.0f * amount;
    v.speedHz = 0.5f + amount;
    v.feedback = 0.475f;
    v.phase = 0.0625f;
    effect.ApplyTransfer(v);
}

template <>
void applyValues(BEffectPhaser& effect, float, float amount)
{
    effect_transfer::LegacyPhaserValues v;
    v.depth = amount;
    v.speedHz = 0.6f + amount;
    v.feedback = 0.2f;
    v.phase = 0.125f;
    effect.ApplyTransfer(v);
}

template <class Effect>
void modulateBlocks(benchmark::State& state, float rate, int32_t channels, bool gliding)
{
    auto effect = std::make_unique<Effect>();
    const auto prepare = [&effect, rate] { applyValues(*effect, rate, sweepOf(0)); };
    bench::EffectGlide glide;
    if (gliding)
        glide = [&effect, rate](int64_t block) { applyValues(*effect, rate, sweepOf(block)); };
    bench::renderEffectBlocks(state, *effect, channels, rate, fillModulationInput, prepare, glide);
}

template <class Effect>
void registerKind(const std::string& kind)
{
    for (const float rate : {44100.0f, 96000.0f}) {
        const std::string label = kind + " " + std::to_string(int32_t(rate / 100.0f) / 10) + "." +
                                  std::to_string(int32_t(rate / 100.0f) % 10) + " kHz";
        bench::registerEffectPairs(label, " channels", "static", rate, fillModulationInput,
                                   [rate](benchmark::State& state, int32_t channels, bool gliding) {
                                       modulateBlocks<Effect>(state, rate, channels, gliding);
                                   });
    }
}

} // namespace

int main(int argc, char** argv)
{
    registerKind<BEffectChorus>("legacy chorus");
    registerKind<BEffectFlanger>("legacy flanger");
    registerKind<BEffectPhaser>("legacy phaser");
    return bench::runEffectPairs(argc, argv);
}

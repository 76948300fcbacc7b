// The Cantilo chorus (all seven voices running) and the Zephlan flanger per
// frame as the engine renders them (1024-frame blocks, 32-frame control
// blocks) at 44.1 and 96 kHz, at rest and while their parameters glide, on 2
// and 16 channels, against a plain copy of the same channels: the ratio is
// the effect's cost per channel-second over the copy's. The cores work on
// two channels; the rest pass.

#include "EffectBlockBench.h"
#include "dsp/Cantilo.h"
#include "dsp/Zephlan.h"
#include "engine/effects/BEffectCantilo.h"
#include "engine/effects/BEffectZephlan.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>

namespace {

using ov::fxweave::dsp::Zephlan;
using ov::fxweave::dsp::cantilo::Cantilo;

bench::EffectFill modulatedToneFill(int32_t channels)
{
    bench::EffectRows tone = bench::makeEffectRows(channels);
    for (auto& row : tone)
        for (int32_t i = 0; i < bench::kEffectBlockFrames; ++i)
            row[size_t(i)] = 0.5f * std::sin(0.0313f * float(i)) + 0.2f * std::sin(0.1711f * float(i));
    return [tone](bench::EffectRows& rows, int64_t) {
        for (size_t ch = 0; ch < rows.size(); ++ch)
            std::memcpy(rows[ch].data(), tone[ch].data(), bench::kEffectBlockFrames * sizeof(float));
    };
}

// gliding: every fourth block the delay-shaping knobs move, so the smoothed
// values (and the flanger's line tuning) are always on their way.
template <class Effect>
void renderModulated(benchmark::State& state, int32_t channels, bool gliding, float rate)
{
    auto effect = std::make_unique<Effect>();
    constexpr bool kChorus = std::is_same_v<Effect, BEffectCantilo>;
    bench::EffectGlide glide;
    if (gliding)
        glide = [&effect](int64_t block) {
            if (block % 4 != 0)
                return;
            const bool up = (block / 4) % 2 == 0;
            if constexpr (kChorus) {
                effect->SetCoreParameter(Cantilo::Delay, up ? 0.4f : 0.2f);
                effect->SetCoreParameter(Cantilo::Depth, up ? 0.8f : 0.3f);
            } else {
                effect->SetCoreParameter(Zephlan::Pitch, up ? 0.6f : 0.4f);
                effect->SetCoreParameter(Zephlan::Feedback, up ? 0.8f : 0.3f);
            }
        };
    const auto prepare = [&effect] {
        if constexpr (kChorus) {
            effect->SetCoreParameter(Cantilo::Voices, 1.0f);
            effect->SetCoreParameter(Cantilo::Feedback, 0.5f);
            effect->SetCoreParameter(Cantilo::FeedbackMatrix, 1.0f);
            effect->SetCoreParameter(Cantilo::Mix, 0.5f);
        } else {
            effect->SetCoreParameter(Zephlan::Voices, 1.0f);
            effect->SetCoreParameter(Zephlan::Feedback, 0.5f);
            effect->SetCoreParameter(Zephlan::Mix, 0.5f);
        }
    };
    bench::renderEffectBlocks(state, *effect, channels, rate, modulatedToneFill(channels), prepare, glide);
}

} // namespace

int main(int argc, char** argv)
{
    for (const float rate : {44100.0f, 96000.0f}) {
        const std::string at = rate == 44100.0f ? " 44.1k" : " 96k";
        // The baselines copy the channels once and refill nothing.
        bench::registerEffectPairs("cantilo" + at, " channels", "static", rate, {},
                                   [rate](benchmark::State& state, int32_t channels, bool gliding) {
                                       renderModulated<BEffectCantilo>(state, channels, gliding, rate);
                                   });
        bench::registerEffectPairs("zephlan" + at, " channels", "static", rate, {},
                                   [rate](benchmark::State& state, int32_t channels, bool gliding) {
                                       renderModulated<BEffectZephlan>(state, channels, gliding, rate);
                                   });
    }
    return bench::runEffectPairs(argc, argv);
}

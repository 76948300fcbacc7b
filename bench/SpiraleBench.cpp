// The Spirale phaser per frame as the engine renders it (1024-frame blocks,
// 32-frame control blocks), at 44.1 kHz (run at 88.2 kHz inside) and at 96
// kHz, with twelve stages at rest and while its centre and stage count
// glide, on 2 and 16 channels, against a plain copy of the same channels:
// the ratio is the phaser's cost per channel-second over the copy's. The
// core works on two channels; the rest pass.

#include "EffectBlockBench.h"
#include "dsp/Spirale.h"
#include "engine/effects/BEffectSpirale.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace {

using Spirale = ov::fxweave::dsp::Spirale;

bench::EffectFill spiraleToneFill(int32_t channels)
{
    bench::EffectRows tone = bench::makeEffectRows(channels);
    for (auto& row : tone)
        for (int32_t i = 0; i < bench::kEffectBlockFrames; ++i)
            row[size_t(i)] = 0.5f * std::sin(0.0313f * float(i));
    return [tone](bench::EffectRows& rows, int64_t) {
        for (size_t ch = 0; ch < rows.size(); ++ch)
            std::memcpy(rows[ch].data(), tone[ch].data(), bench::kEffectBlockFrames * sizeof(float));
    };
}

void renderSpirale(benchmark::State& state, float rate, int32_t channels, bool gliding)
{
    auto effect = std::make_unique<BEffectSpirale>();
    bench::EffectGlide glide;
    // Every fourth block the centre moves and the stage count steps between
    // ten and twelve, so the fast and the slow lanes always glide.
    if (gliding)
        glide = [&effect](int64_t block) {
            if (block % 4 != 0)
                return;
            const bool up = (block / 4) % 2 == 0;
            effect->SetCoreParameter(Spirale::Frequency, up ? 0.7f : 0.3f);
            effect->SetCoreParameter(Spirale::Stages, up ? 1.0f : 0.75f);
        };
    bench::renderEffectBlocks(state, *effect, channels, rate, spiraleToneFill(channels),
                              [&effect] {
                                  effect->SetCoreParameter(Spirale::Stages, 1.0f);
                                  effect->SetCoreParameter(Spirale::Depth, 0.8f);
                                  effect->SetCoreParameter(Spirale::Mix, 0.5f);
                                  effect->SetCoreParameter(Spirale::Feedback, 0.5f);
                                  effect->SetCoreParameter(Spirale::Rate, 0.6f);
                              },
                              glide);
}

} // namespace

int main(int argc, char** argv)
{
    // The baseline copies the channels once and refills nothing.
    for (const float rate : {44100.0f, 96000.0f}) {
        const std::string kind = rate == 44100.0f ? "spirale 44.1k" : "spirale 96k";
        bench::registerEffectPairs(kind, " channels", "static", rate, {},
                                   [rate](benchmark::State& state, int32_t channels, bool gliding) {
                                       renderSpirale(state, rate, channels, gliding);
                                   });
    }
    return bench::runEffectPairs(argc, argv);
}

// The stereo modeller's, the rotator's and the speaker cabinet's cost per
// channel-second at 44.1 and 96 kHz, at rest and with their knobs gliding
// (the rotator's speed switch and "Wet" flipping, the stereo spread and pan
// moving, the cabinet's air, bass and treble moving), against a plain copy
// of the same buffers in the same run. The rotator sums its inputs into one
// horn and one drum, so its cost hardly grows with the channel count.

#include "EffectBlockBench.h"
#include "engine/effects/rotary/BEffectCabinet.h"
#include "engine/effects/rotary/BEffectRotator.h"
#include "engine/effects/rotary/BEffectStereo.h"

#include <memory>
#include <string>

namespace {

void fillRotaryInput(bench::EffectRows& rows, int64_t block)
{
    for (size_t c = 0; c < rows.size(); ++c)
        for (int32_t i = 0; i < bench::kEffectBlockFrames; ++i)
            rows[c][size_t(i)] = 0.6f * float(((i + block * 7 + int64_t(c) * 13) % 101) - 50) / 50.0f;
}

void renderRotator(benchmark::State& state, float rate, int32_t channels, bool gliding)
{
    auto rotator = std::make_unique<BEffectRotator>();
    bench::EffectGlide glide;
    if (gliding)
        glide = [&](int64_t block) {
            const bool odd = (block / 4) % 2 != 0;
            rotator->ApplyParameters(odd ? 1.0f : 0.0f, 0.5f, 0.3f, 0.2f, 0.3f, odd ? 0.5f : 1.0f);
        };
    bench::renderEffectBlocks(
        state, *rotator, channels, rate, fillRotaryInput,
        [&] { rotator->ApplyParameters(1.0f, 0.5f, 0.3f, 0.2f, 0.3f, 1.0f); }, glide);
}

void renderStereo(benchmark::State& state, float rate, int32_t channels, bool gliding)
{
    auto stereo = std::make_unique<BEffectStereo>();
    auto knobs = [&](float spread, float pan) {
        effect_transfer::StereoValues v;
        v.spread = spread;
        v.pan = pan;
        stereo->ApplyTransfer(v);
    };
    bench::EffectGlide glide;
    if (gliding)
        glide = [&](int64_t block) { (block / 4) % 2 == 0 ? knobs(0.8f, 0.3f) : knobs(0.2f, -0.3f); };
    bench::renderEffectBlocks(state, *stereo, channels, rate, fillRotaryInput, [&] { knobs(0.8f, 0.3f); }, glide);
}

void renderCabinet(benchmark::State& state, float rate, int32_t channels, bool gliding)
{
    auto cabinet = std::make_unique<BEffectCabinet>();
    bench::EffectGlide glide;
    if (gliding)
        glide = [&](int64_t block) {
            const float k = (block / 4) % 2 == 0 ? 0.2f : 0.8f;
            cabinet->SetParameters({0.5f, k, k, 1.0f - k, 6});
        };
    bench::renderEffectBlocks(
        state, *cabinet, channels, rate, fillRotaryInput, [&] { cabinet->SetParameters({0.5f, 0.5f, 0.5f, 0.5f, 6}); },
        glide);
}

} // namespace

int main(int argc, char** argv)
{
    for (const float rate : {44100.0f, 96000.0f}) {
        const std::string at = " " + std::to_string(int(rate / 1000)) + " kHz";
        bench::registerEffectPairs("rotator" + at, " channels", "at rest", rate, fillRotaryInput,
                                   [=](benchmark::State& state, int32_t channels, bool gliding) {
                                       renderRotator(state, rate, channels, gliding);
                                   });
        bench::registerEffectPairs("stereo" + at, " channels", "at rest", rate, fillRotaryInput,
                                   [=](benchmark::State& state, int32_t channels, bool gliding) {
                                       renderStereo(state, rate, channels, gliding);
                                   });
        bench::registerEffectPairs("cabinet" + at, " channels", "at rest", rate, fillRotaryInput,
                                   [=](benchmark::State& state, int32_t channels, bool gliding) {
                                       renderCabinet(state, rate, channels, gliding);
                                   });
    }
    return bench::runEffectPairs(argc, argv);
}

// The surround panner's cost per channel-second at 44.1 kHz: 16 sources on
// the 16 speakers of "16.0 theater surround", every pair with its distance
// delay and every source with its Doppler line and air filter, at rest and
// with the sources' distance gliding (the Doppler lines ramping), against a
// plain copy of the same buffers in the same run.

#include "EffectBlockBench.h"
#include "engine/effects/EffectTransfer.h"
#include "engine/effects/surround/BEffectSurroundPanner.h"
#include "engine/parblocks/BParFXInsertKinds.h"

#include <memory>

namespace {

constexpr float kPannerRate = 44100.0f;

void fillPannerInput(bench::EffectRows& rows, int64_t block)
{
    for (size_t c = 0; c < rows.size(); ++c)
        for (int32_t i = 0; i < bench::kEffectBlockFrames; ++i)
            rows[c][size_t(i)] = 0.6f * float(((i + block * 7 + int64_t(c) * 13) % 101) - 50) / 50.0f;
}

void renderPanner(benchmark::State& state, int32_t channels, bool gliding)
{
    auto panner = std::make_unique<BEffectSurroundPanner>();
    BParFXSurroundPanner block;
    block.SetDefaults();
    BParFXSurroundPanner::LoadSpeakerPreset(block.speakers, block.speakerCount, 41);
    BParFXSurroundPanner::LoadSpeakerPreset(block.points, block.pointCount, 40);
    block.option597 = true;
    block.option598 = true;
    block.option599 = true;
    bench::EffectGlide glide;
    if (gliding)
        glide = [&](int64_t n) { panner->SetOffsets(0.0f, 0.0f, (n / 8) % 2 == 0 ? 0.0f : 0.3f, 0.0f); };
    bench::renderEffectBlocks(
        state, *panner, channels, kPannerRate, fillPannerInput,
        [&] { panner->ApplyTransfer(effect_transfer::SurroundPannerValuesOf(block, kPannerRate)); }, glide);
}

} // namespace

int main(int argc, char** argv)
{
    bench::registerEffectPairs("surround panner 16 x", " speakers, delays and Doppler", "at rest", kPannerRate,
                               fillPannerInput, &renderPanner, true, {16});
    return bench::runEffectPairs(argc, argv);
}

// The morph effect's cost per channel-second at 44.1 kHz (the direct path)
// and 48 kHz (through the converters), morphed fully towards a second layer
// (two transforms per channel pair and block) at rest and with the morph
// swept back and forth, against a plain copy of the same buffers in the same
// run.

#include "EffectBlockBench.h"
#include "engine/effects/BEffectCreation.h"
#include "engine/effects/morph/BEffectDYXBase.h"
#include "engine/patch/BModuleSlot.h"
#include "engine/patch/MorphCellTable.h"

#include <memory>
#include <string>

namespace {

void fillMorphInput(bench::EffectRows& rows, int64_t block)
{
    for (size_t c = 0; c < rows.size(); ++c)
        for (int32_t i = 0; i < bench::kEffectBlockFrames; ++i)
            rows[c][size_t(i)] = 0.6f * float(((i + block * 7 + int64_t(c) * 13) % 101) - 50) / 50.0f;
}

// A source layer fading out over the axis and a target fading in, both
// with responses of 16 channels.
struct BenchLayers {
    BenchLayers()
    {
        auto tracks = std::make_shared<BSampleMorphTracks>(16);
        for (auto& bin : tracks->inverse)
            bin = 1.0f;
        for (auto& bin : tracks->forward)
            bin = std::complex<float>(0.5f, 0.1f);
        const float sourcePositions[5] = {0.0f, 0.0f, 0.0f, 0.5f, 1.0f};
        const float targetPositions[5] = {0.0f, 0.5f, 1.0001f, 1.0001f, 1.0001f};
        std::copy(std::begin(sourcePositions), std::end(sourcePositions), source.positions);
        std::copy(std::begin(targetPositions), std::end(targetPositions), target.positions);
        source.tracks = target.tracks = tracks;
        source.next = &target;
    }
    BDyxMorphNode source;
    BDyxMorphNode target;
};

void renderMorph(benchmark::State& state, float rate, int32_t channels, bool gliding)
{
    BenchLayers layers;
    BModuleSlot slot;
    CreateMorphEffect(slot, channels);
    auto* morph = dynamic_cast<BEffectDYXBase*>(slot.object);
    if (morph == nullptr) {
        state.SkipWithError("no morph effect");
        return;
    }
    bench::EffectGlide glide;
    if (gliding)
        glide = [&](int64_t block) { morph->ApplyTransfer({(block / 4) % 2 == 0 ? 0.9f : 0.1f, 0.0f, 0, false}); };
    bench::renderEffectBlocks(
        state, *morph, channels, rate, fillMorphInput,
        [&] {
            morph->ApplyTransfer({0.9f, 0.0f, 0, false});
            morph->Reset();
            morph->SetMorphNodes(&layers.source, &layers.source);
        },
        glide);
}

} // namespace

int main(int argc, char** argv)
{
    for (const float rate : {44100.0f, 48000.0f}) {
        const std::string kind = "morph " + std::to_string(int(rate / 100) / 10.0).substr(0, 4) + " kHz";
        bench::registerEffectPairs(kind, " channels", "at rest", rate, fillMorphInput,
                                   [=](benchmark::State& state, int32_t channels, bool gliding) {
                                       renderMorph(state, rate, channels, gliding);
                                   });
    }
    return bench::runEffectPairs(argc, argv);
}

// The Lynxa, Gnarlix and Howlo pedals' and the Bounder amplifier's cost per
// channel-second at 44.1 and 96 kHz,
// for 1 and 2 channels, at rest and with every knob gliding (a new target
// every four blocks), against a plain copy of the same buffers in the same run.

#include "EffectBlockBench.h"
#include "engine/effects/ampmodels/BEffectBounder.h"
#include "engine/effects/ampmodels/BEffectGnarlix.h"
#include "engine/effects/ampmodels/BEffectHowlo.h"
#include "engine/effects/ampmodels/BEffectLynxa.h"

#include <memory>
#include <string>

namespace {

// Measures four effects through one shared block renderer, each at two sample rates, with one and
// two channels, at rest and with moving knobs. Main registers a render function for each effect
// and rate, and that function creates a fresh effect for its run and hands it to the renderer
// along with the input generator. In the gliding case it also passes a callback that sets new knob
// targets from the block number. The same generator goes to the registration, so the comparison
// works on the same kind of signal.
void fillPedalInput(bench::EffectRows& rows, int64_t block)
{
    // A ramp from -0.6 to 0.6 that repeats every 101 frames, shifted by 7 frames per block and 13
    // per channel. Frame 0 of block 2 in channel 1 gives (27 - 50) / 50 * 0.6 = -0.276.
    for (size_t c = 0; c < rows.size(); ++c)
        for (int32_t i = 0; i < bench::kEffectBlockFrames; ++i)
            rows[c][size_t(i)] = 0.6f * float(((i + block * 7 + int64_t(c) * 13) % 101) - 50) / 50.0f;
}

float glidingKnob(int64_t block)
{
    // Blocks 0 to 3 give 0.2, blocks 4 to 7 give 0.8, and block 8 is back at 0.2.
    return (block / 4) % 2 == 0 ? 0.2f : 0.8f;
}

void renderLynxa(benchmark::State& state, float rate, int32_t channels, bool gliding)
{
    auto lynxa = std::make_unique<BEffectLynxa>();
    // Stays empty at rest, so the knobs are not touched during that run.
    bench::EffectGlide glide;
    if (gliding)
        glide = [&](int64_t block) {
            const float k = glidingKnob(block);
            // One value goes to all seven knobs, so they all change target in the same block.
            lynxa->SetParameters({k, k, k, k, k, k, k}, false);
        };
    bench::renderEffectBlocks(state, *lynxa, channels, rate, fillPedalInput, {}, glide);
}

void renderGnarlix(benchmark::State& state, float rate, int32_t channels, bool gliding)
{
    auto gnarlix = std::make_unique<BEffectGnarlix>();
    bench::EffectGlide glide;
    if (gliding)
        glide = [&](int64_t block) {
            const float k = glidingKnob(block);
            gnarlix->SetParameters({k, k, k, k, k, k}, false);
        };
    // The callback refers to locals of this function, which is fine because the rendering ends
    // before it returns.
    bench::renderEffectBlocks(state, *gnarlix, channels, rate, fillPedalInput, {}, glide);
}

void renderBounder(benchmark::State& state, float rate, int32_t channels, bool gliding)
{
    auto bounder = std::make_unique<BEffectBounder>();
    // Sets the default parameters before the run, so the resting case has a defined starting
    // point.
    bounder->SetParameters({}, false);
    bench::EffectGlide glide;
    // PreAmp glides too, so the pot's network is rebuilt every sub-step.
    if (gliding)
        glide = [&](int64_t block) {
            const float k = glidingKnob(block);
            // The first field is a switch and stays on; only the six knobs after it move.
            bounder->SetParameters({true, k, k, k, k, k, k}, false);
        };
    bench::renderEffectBlocks(state, *bounder, channels, rate, fillPedalInput, {}, glide);
}

void renderHowlo(benchmark::State& state, float rate, int32_t channels, bool gliding)
{
    // This effect takes a single value, so its gliding case moves one knob only.
    auto howlo = std::make_unique<BEffectHowlo>();
    bench::EffectGlide glide;
    if (gliding)
        glide = [&](int64_t block) { howlo->SetParameters(glidingKnob(block), false); };
    bench::renderEffectBlocks(state, *howlo, channels, rate, fillPedalInput, {}, glide);
}

} // namespace

int main(int argc, char** argv)
{
    for (const float rate : {44100.0f, 96000.0f}) {
        // The division is cut to a whole number, so 44100 appears as "44 kHz" in the name.
        const std::string at = " " + std::to_string(int(rate / 1000)) + " kHz";
        // The lambdas copy the rate, since they run only in the call at the end, when the loop
        // variable is gone.
        bench::registerEffectPairs(
            "Lynxa" + at, " channels", "at rest", rate, fillPedalInput,
            [=](benchmark::State& state, int32_t channels, bool gliding) { renderLynxa(state, rate, channels, gliding); },
            true, {1, 2});
        bench::registerEffectPairs(
            "Gnarlix" + at, " channels", "at rest", rate, fillPedalInput,
            [=](benchmark::State& state, int32_t channels, bool gliding) { renderGnarlix(state, rate, channels, gliding); },
            true, {1, 2});
        bench::registerEffectPairs(
            "Bounder" + at, " channels", "at rest", rate, fillPedalInput,
            [=](benchmark::State& state, int32_t channels, bool gliding) { renderBounder(state, rate, channels, gliding); },
            true, {1, 2});
        bench::registerEffectPairs(
            "Howlo" + at, " channels", "at rest", rate, fillPedalInput,
            [=](benchmark::State& state, int32_t channels, bool gliding) { renderHowlo(state, rate, channels, gliding); },
            true, {1, 2});
    }
    return bench::runEffectPairs(argc, argv);
}

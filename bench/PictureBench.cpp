// Filling and compositing a window-sized picture against plain loops doing the same
// arithmetic on a bare pixel array: the ratio is what clipping, origin and dispatch cost.

#include "BaselineReporter.h"

#include "uia/Picture.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Each case runs twice, once on a bare vector and once on a Picture of the same size and starting
// colour, and is registered under one name ending in /baseline or /ours. Fills leave a one-pixel
// border untouched; composites cover the whole area with a source whose alpha varies from pixel to
// pixel. Targets are not reset between iterations, so blends accumulate, but a target that starts
// opaque stays at alpha 255 in the plain loops.
constexpr int32_t kWidth = 1280;
constexpr int32_t kHeight = 800;
constexpr uint32_t kTranslucent = 0x80FF8040;

// Blends colour over destination with alpha in the top byte and colour channels not premultiplied,
// in rounded integer steps. For kTranslucent over 0xFF102030, a is 128 and da 255, so resultAlpha
// is 128 + 127 = 255, and the lowest channel becomes (64 * 128 + 127 + 48 * 127) / 255 = 56.
uint32_t composeOver(uint32_t destination, uint32_t colour)
{
    const uint32_t a = colour >> 24;
    const uint32_t da = destination >> 24;
    const uint32_t resultAlpha = a + (da * (255 - a) + 127) / 255;
    // Both pixels are fully transparent here, and resultAlpha is the divisor below.
    if (resultAlpha == 0) return 0;
    uint32_t result = std::min(resultAlpha, 255u) << 24;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t s = (colour >> shift) & 0xFF;
        const uint32_t d = (destination >> shift) & 0xFF;
        // The largest product, 255 * 255 * 255, still fits in 32 bits.
        result |= std::min((s * a + resultAlpha / 2 + (d * (255 - a) * da + 127) / 255) / resultAlpha, 255u) << shift;
    }
    return result;
}

// Opaque and fully transparent source pixels skip the arithmetic, so only partial alpha pays for a
// blend.
uint32_t composeCopy(uint32_t destination, uint32_t source)
{
    const uint32_t a = source >> 24;
    if (a == 255) return source;
    if (a == 0) return destination;
    return composeOver(destination, source);
}

void PlainFill(benchmark::State& state, uint32_t colour)
{
    std::vector<uint32_t> pixels(size_t(kWidth) * kHeight, 0xFF102030);
    for (auto _ : state) {
        // Inset by one pixel so that rows are not one contiguous run, as for the picture.
        for (int32_t y = 1; y < kHeight - 1; ++y) {
            uint32_t* row = pixels.data() + size_t(y) * kWidth;
            if (colour >> 24 == 255)
                std::fill(row + 1, row + kWidth - 1, colour);
            else
                for (int32_t x = 1; x < kWidth - 1; ++x) row[x] = composeOver(row[x], colour);
        }
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    // Only the inset area counts, 1278 * 798 pixels; PictureFill reports the same number, which
    // keeps the two rates comparable.
    state.SetItemsProcessed(state.iterations() * (kWidth - 2) * (kHeight - 2));
}

void PictureFill(benchmark::State& state, uint32_t colour)
{
    OV::UIA::Picture picture;
    picture.setSize(kWidth, kHeight, false);
    picture.clear(0xFF102030);
    picture.setAlphaMode(false);
    for (auto _ : state) {
        picture.fillRect(1, 1, kWidth - 2, kHeight - 2, colour);
        benchmark::DoNotOptimize(picture.pixels());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * (kWidth - 2) * (kHeight - 2));
}

// The shift keeps only the low byte of i * 7 as alpha. As 7 is odd, every run of 256 pixels takes
// each alpha once: pixel 0 is transparent, pixel 73 (511, low byte 255) is opaque, and 254 others
// need blending.
uint32_t sourcePixel(size_t i) { return (uint32_t(i * 7) << 24) | uint32_t(i * 2654435761u & 0xFFFFFF); }

void PlainComposite(benchmark::State& state)
{
    std::vector<uint32_t> source(size_t(kWidth) * kHeight);
    for (size_t i = 0; i < source.size(); ++i) source[i] = sourcePixel(i);
    std::vector<uint32_t> target(source.size(), 0xFF102030);
    for (auto _ : state) {
        for (size_t i = 0; i < target.size(); ++i) target[i] = composeCopy(target[i], source[i]);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void PictureComposite(benchmark::State& state)
{
    OV::UIA::Picture source;
    source.setSize(kWidth, kHeight, false);
    // Writing with one running index relies on the rows lying kWidth pixels apart with no padding.
    for (size_t i = 0; i < size_t(kWidth) * kHeight; ++i) source.pixels()[i] = sourcePixel(i);
    source.setHasAlpha(true);
    OV::UIA::Picture target;
    target.setSize(kWidth, kHeight, false);
    target.clear(0xFF102030);
    for (auto _ : state) {
        OV::UIA::Picture::copyPicture(target, 0, 0, source, 0);
        benchmark::DoNotOptimize(target.pixels());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

} // namespace

int main(int argc, char** argv)
{
    for (const uint32_t colour : {0xFF336699u, kTranslucent}) {
        const std::string prefix = colour == kTranslucent ? "translucent fill 1280x800" : "opaque fill 1280x800";
        // The lambdas run inside runWithRatios, after this loop has ended, so they capture colour
        // by value.
        benchmark::RegisterBenchmark((prefix + "/baseline").c_str(),
                                     [=](benchmark::State& state) { PlainFill(state, colour); });
        benchmark::RegisterBenchmark((prefix + "/ours").c_str(),
                                     [=](benchmark::State& state) { PictureFill(state, colour); });
    }
    benchmark::RegisterBenchmark("composite 1280x800/baseline", PlainComposite);
    benchmark::RegisterBenchmark("composite 1280x800/ours", PictureComposite);
    return bench::runWithRatios(argc, argv);
}

// A line of text drawn glyph by glyph from a warm glyph cache against copying the
// same pixels from a picture it was drawn into once: the ratio is what decoding,
// lookup and coverage blending cost over a plain copy.

#include "BaselineReporter.h"

#include "gp/ResourceRegistry.h"
#include "uia/Picture.h"
#include "vux/resource/Font.h"
#include "vux/resource/FontManager.h"
#include "vux/resource/PictureManager.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// Times drawing one line of UTF-8 text against a memcpy of the same line already drawn. Both
// benchmarks share the TextSetup that setup() builds on first use, ahead of either timed loop; its
// constructor loads the face, creates the font and draws the line once. CopyPixels copies that
// finished picture, while DrawText repeats the drawing with the same font into a target of its
// own.
constexpr int32_t kWidth = 480;
constexpr int32_t kHeight = 20;
// The escapes form a two-byte and a three-byte UTF-8 sequence. A hex escape swallows any hex
// digits that follow it, so the next character must not be one; here it is a t and a space.
constexpr const char* kLine = "Tessaro draws its own text: Gr\xC3\xA4tsche, 0123456789, \xE2\x99\xAA and more";

struct TextSetup {
    TextSetup()
    {
        std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
        faceBytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        OV::GP::registerIndexedResource("TTFd", 1, {faceBytes.data(), faceBytes.size()});
        font.kind = OV::VUX::Font::kTrueTypeFont;
        font.pixelSize = 13;
        font.create(&pictures, &fonts);
        picture.setSize(kWidth, kHeight, false);
        picture.clear(0xFFFFFFFF);
        // Makes the baseline's picture and also takes the line's glyphs through the font once
        // before DrawText is timed.
        font.drawText(picture, 0, 2, kWidth, kHeight - 2, kLine);
    }
    std::vector<char> faceBytes;
    // Must stay above fonts, whose initialiser takes this member's address.
    OV::VUX::PictureManager pictures;
    OV::VUX::FontManager fonts{&pictures};
    OV::VUX::Font font;
    OV::UIA::Picture picture;
};

TextSetup& setup()
{
    static TextSetup instance;
    return instance;
}

void CopyPixels(benchmark::State& state)
{
    const OV::UIA::Picture& drawn = setup().picture;
    std::vector<uint32_t> target(size_t(kWidth) * kHeight);
    for (auto _ : state) {
        std::memcpy(target.data(), drawn.pixels(), target.size() * sizeof(uint32_t));
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
}

void DrawText(benchmark::State& state)
{
    TextSetup& text = setup();
    if (text.font.normalFont == nullptr) {
        state.SkipWithError("DejaVu Sans is missing (fonts-dejavu-core)");
        return;
    }
    OV::UIA::Picture target;
    target.setSize(kWidth, kHeight, false);
    for (auto _ : state) {
        // Part of the timed work: without it each pass would blend over the glyphs of the last
        // one.
        target.clear(0xFFFFFFFF);
        text.font.drawText(target, 0, 2, kWidth, kHeight - 2, kLine);
        benchmark::DoNotOptimize(target.pixels());
        benchmark::ClobberMemory();
    }
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("text line 480x20/baseline", CopyPixels);
    benchmark::RegisterBenchmark("text line 480x20/ours", DrawText);
    return bench::runWithRatios(argc, argv);
}

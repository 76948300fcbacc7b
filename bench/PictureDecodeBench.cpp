// Decoding one PNG into a picture against libpng's simplified reader producing the same
// BGRA layout from the same bytes: the ratio is what our stream source and row set-up cost.

#include "BaselineReporter.h"

#include "gp/MemoryStream.h"
#include "uia/Picture.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// One PNG is encoded in memory on first use and shared, so both benchmarks decode identical bytes.
// SimplifiedRead decodes into a preallocated buffer of 512 * 384 * 4 bytes, and PictureLoad into a
// Picture that is kept across iterations. Encoding happens before either timed loop starts.
constexpr int32_t kWidth = 512;
constexpr int32_t kHeight = 384;

// A gradient with translucent stripes: compressible like interface artwork, with alpha.
std::vector<uint8_t> encodedPicture()
{
    std::vector<uint8_t> rgba(size_t(kWidth) * kHeight * 4);
    for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
            uint8_t* p = rgba.data() + (size_t(y) * kWidth + size_t(x)) * 4;
            p[0] = uint8_t(x);
            p[1] = uint8_t(y);
            p[2] = uint8_t(x ^ y);
            // Stripes are 16 pixels wide and one in three is translucent: columns 0 to 15 and 48
            // to 63 get 0x80, columns 16 to 47 are opaque.
            p[3] = (x / 16) % 3 == 0 ? 0x80 : 0xFF;
        }
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = kWidth;
    image.height = kHeight;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With no buffer given, libpng only reports the size needed; the second call writes the data
    // and sets size to the bytes used, to which the vector is then cut.
    png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr);
    std::vector<uint8_t> encoded(size);
    png_image_write_to_memory(&image, encoded.data(), &size, 0, rgba.data(), 0, nullptr);
    encoded.resize(size);
    return encoded;
}

const std::vector<uint8_t>& sharedEncoded()
{
    static const std::vector<uint8_t> encoded = encodedPicture();
    return encoded;
}

void SimplifiedRead(benchmark::State& state)
{
    const std::vector<uint8_t>& encoded = sharedEncoded();
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
    for (auto _ : state) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_memory(&image, encoded.data(), encoded.size())) state.SkipWithError("begin");
        // The format is set between the two calls because the begin call fills it in from the PNG
        // header, and the finish call converts to whatever it holds.
        image.format = PNG_FORMAT_BGRA;
        if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) state.SkipWithError("finish");
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void PictureLoad(benchmark::State& state)
{
    const std::vector<uint8_t>& encoded = sharedEncoded();
    OV::UIA::Picture picture;
    for (auto _ : state) {
        // Each iteration opens a new stream, so every decode starts at the first byte. The stream
        // reads from the static vector, which outlives it.
        OV::GP::MemoryStream stream;
        stream.openConstBuffer(encoded.data(), encoded.size());
        if (!picture.loadPNG(stream, true)) state.SkipWithError("load");
        benchmark::DoNotOptimize(picture.pixels());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("png decode 512x384/baseline", SimplifiedRead);
    benchmark::RegisterBenchmark("png decode 512x384/ours", PictureLoad);
    return bench::runWithRatios(argc, argv);
}

#include "uia/Picture.h"

#include "gp/MemoryStream.h"

#include "testing/ChildProcess.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio> // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
#include <lcms2.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace picture_decoding_test {

using OV::UIA::Picture;
using testing_support::TempFolder;

using Bytes = std::string;
using Pixels = std::vector<uint32_t>;

constexpr int32_t kWidth = 7;
constexpr int32_t kHeight = 5;

// The picture the corpus is made from: every pixel differs, two are see-through.
Pixels drawnPixels(bool opaque)
{
    Pixels pixels;
    for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
            uint32_t alpha = 0xFF;
            if (!opaque && x == 1 && y == 2) alpha = 0;
            if (!opaque && x == 4 && y == 3) alpha = 0x80;
            pixels.push_back(alpha << 24 | uint32_t(x * 36) << 16 | uint32_t(y * 60) << 8 | uint32_t(200 - x * y * 5));
        }
    }
    return pixels;
}

// The pixels as ImageMagick reads raw RGBA.
Bytes rgbaBytes(const Pixels& pixels)
{
    Bytes out;
    for (uint32_t p : pixels) {
        out += char(p >> 16);
        out += char(p >> 8);
        out += char(p);
        out += char(p >> 24);
    }
    return out;
}

Pixels pixelsFromRgba(const Bytes& bytes)
{
    Pixels pixels;
    for (size_t i = 0; i + 3 < bytes.size(); i += 4) {
        const auto b = [&](size_t k) { return uint32_t(uint8_t(bytes[i + k])); };
        pixels.push_back(b(3) << 24 | b(0) << 16 | b(1) << 8 | b(2));
    }
    return pixels;
}

Pixels picturePixels(const Picture& picture)
{
    return Pixels(picture.pixels(), picture.pixels() + size_t(picture.width()) * size_t(picture.height()));
}

// Largest difference of one channel between two pictures of equal size.
int channelDistance(const Pixels& a, const Pixels& b)
{
    int worst = a.size() == b.size() ? 0 : 256;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        for (int shift = 0; shift < 32; shift += 8)
            worst = std::max(worst, std::abs(int((a[i] >> shift) & 0xFF) - int((b[i] >> shift) & 0xFF)));
    return worst;
}

bool loadBytes(Picture& picture, const Bytes& bytes, bool detectAlpha)
{
    OV::GP::MemoryStream stream;
    if (!stream.openConstBuffer(bytes.data(), bytes.size())) return false;
    return picture.load(stream, detectAlpha);
}

// The pictures come from ImageMagick, which also decodes them independently.
class PictureDecodingCorpus : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!testing_support::onPath("convert"))
            GTEST_SKIP() << "ImageMagick's convert is not on PATH; scripts/install-deps installs it";
    }

    std::string convert(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), "convert");
        const int code = testing_support::runToEnd(arguments, testing_support::environmentWith("MAGICK_THREAD_LIMIT", "1"));
        std::string line;
        for (const auto& a : arguments) line += a + " ";
        EXPECT_EQ(code, 0) << line;
        return line;
    }

    // A file written by ImageMagick from raw RGBA pixels.
    Bytes make(const Pixels& pixels, const std::vector<std::string>& options, const std::string& target)
    {
        folder.write("source.rgba", rgbaBytes(pixels));
        std::vector<std::string> arguments{"-size", std::to_string(kWidth) + "x" + std::to_string(kHeight), "-depth",
                                           "8", "rgba:" + folder.file("source.rgba")};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.push_back(target.find(':') != std::string::npos ? target.substr(0, target.find(':') + 1) +
                                                                        folder.file(target.substr(target.find(':') + 1))
                                                                  : folder.file(target));
        convert(arguments);
        const std::string name = target.substr(target.find(':') + 1);
        return folder.read(name);
    }

    // ImageMagick's own reading of a file, `options` applied after reading.
    Pixels decoded(const Bytes& file, const std::vector<std::string>& options = {})
    {
        folder.write("decode.in", file);
        std::vector<std::string> arguments{folder.file("decode.in")};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.insert(arguments.end(), {"-depth", "8", "rgba:" + folder.file("decode.rgba")});
        convert(arguments);
        return pixelsFromRgba(folder.read("decode.rgba"));
    }

    TempFolder folder;
};

struct PngCase {
    const char* name;
    bool opaque;
    std::vector<std::string> options;
    const char* target;
    int colourType;
    bool transparencyChunk;
    bool hasAlpha; // with detection
};

TEST_F(PictureDecodingCorpus, PngKindsDecodeAsImageMagickReadsThem)
{
    const std::vector<PngCase> cases = {
        {"RGBA 8 bits", false, {"-define", "png:color-type=6", "-define", "png:bit-depth=8"}, "a.png", 6, false, true},
        {"RGBA 16 bits keeps the high bytes", false, {"-define", "png:color-type=6", "-depth", "16"}, "b.png", 6, false,
         true},
        {"RGB", true, {"-alpha", "off", "-define", "png:color-type=2"}, "c.png", 2, false, false},
        {"opaque palette", true, {}, "PNG8:d.png", 3, false, false},
        {"palette with a transparent entry", false, {"-channel", "A", "-threshold", "50%", "+channel"}, "PNG8:e.png", 3,
         true, true},
        {"grey with a transparent value", false,
         {"-colorspace", "Gray", "-channel", "A", "-threshold", "50%", "+channel", "-define", "png:color-type=0",
          "-define", "png:bit-depth=8"},
         "f.png", 0, true, true},
        {"grey with alpha", false, {"-colorspace", "Gray", "-define", "png:color-type=4"}, "g.png", 4, false, true},
        {"interlaced", false, {"-interlace", "PNG", "-define", "png:color-type=6"}, "h.png", 6, false, true},
    };
    for (const PngCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = make(drawnPixels(c.opaque), c.options, c.target);
        ASSERT_GT(file.size(), 26u);
        // The corpus is what the case says it is.
        EXPECT_EQ(int(uint8_t(file[25])), c.colourType);
        EXPECT_EQ(file.find("tRNS") != Bytes::npos, c.transparencyChunk);

        Picture picture;
        ASSERT_TRUE(loadBytes(picture, file, true));
        ASSERT_EQ(picture.width(), kWidth);
        ASSERT_EQ(picture.height(), kHeight);
        EXPECT_EQ(picturePixels(picture), decoded(file));
        EXPECT_EQ(picture.hasAlpha(), c.hasAlpha);

        picture.setHasAlpha(true);
        ASSERT_TRUE(loadBytes(picture, file, false));
        EXPECT_FALSE(picture.hasAlpha());
    }
}

TEST_F(PictureDecodingCorpus, RgbaPngIsTheDrawnPicture)
{
    Picture picture;
    ASSERT_TRUE(loadBytes(picture, make(drawnPixels(false), {"-define", "png:color-type=6"}, "p.png"), true));
    EXPECT_EQ(picturePixels(picture), drawnPixels(false));
}

} // namespace picture_decoding_test

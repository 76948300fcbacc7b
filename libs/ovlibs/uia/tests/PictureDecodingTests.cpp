/*
 * Checks that Picture decodes PNG, JPEG and TGA data to the right pixels, applies colour profiles
 * where it should, and refuses damaged or oversized files. Files come from two places: ImageMagick
 * writes and independently reads back a small drawn picture, and helper functions assemble JPEG,
 * PNG and TGA bytes by hand for cases it does not produce. In both cases the bytes go through a
 * memory stream into Picture, and the resulting pixels are compared as 0xAARRGGBB values. The
 * fixture tests are skipped when ImageMagick is absent, while the hand-made cases run anywhere.
 */
#include "uia/Picture.h"

#include "gp/MemoryStream.h"

#include "testing/ChildProcess.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio> // jpeglib.h needs FILE and size_t first
#include <jpeglib.h>
#include <lcms2.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <string>
#include <tuple>
#include <vector>

namespace picture_decoding_test {

using OV::UIA::Picture;
using testing_support::TempFolder;

using Bytes = std::string;
using Pixels = std::vector<uint32_t>;

// Width and height differ, so swapped axes show up in the comparisons.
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
            // No channel leaves its 8 bits: red ends at 216, green at 240, and blue goes down to
            // 80. At x = 4, y = 3 the translucent pixel is 0x8090B48C. The colour under alpha 0 is
            // kept, not set to black.
            pixels.push_back(alpha << 24 | uint32_t(x * 36) << 16 | uint32_t(y * 60) << 8 | uint32_t(200 - x * y * 5));
        }
    }
    return pixels;
}

// The pixels as ImageMagick reads raw RGBA.
Bytes rgbaBytes(const Pixels& pixels)
{
    // Alpha moves from the top of the value to the last byte: 0x8090B48C becomes 90 B4 8C 80.
    Bytes out;
    for (uint32_t p : pixels) {
        out += char(p >> 16);
        out += char(p >> 8);
        out += char(p);
        out += char(p >> 24);
    }
    return out;
}

// The inverse of rgbaBytes. An incomplete group of bytes at the end is dropped, which then shows
// as a size difference.
Pixels pixelsFromRgba(const Bytes& bytes)
{
    Pixels pixels;
    for (size_t i = 0; i + 3 < bytes.size(); i += 4) {
        // Through uint8_t first: a plain char may be signed, and 0x90 would widen to 0xFFFFFF90
        // and spill into the other channels.
        const auto b = [&](size_t k) { return uint32_t(uint8_t(bytes[i + k])); };
        pixels.push_back(b(3) << 24 | b(0) << 16 | b(1) << 8 | b(2));
    }
    return pixels;
}

// Copies the pixels, so the result stays as it is when the same Picture loads another file.
Pixels picturePixels(const Picture& picture)
{
    return Pixels(picture.pixels(), picture.pixels() + size_t(picture.width()) * size_t(picture.height()));
}

// Largest difference of one channel between two pictures of equal size.
int channelDistance(const Pixels& a, const Pixels& b)
{
    // Pictures of different size count as 256, more than two bytes can differ by, so no tolerance
    // accepts them. Alpha is compared like the colours.
    int worst = a.size() == b.size() ? 0 : 256;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        for (int shift = 0; shift < 32; shift += 8)
            worst = std::max(worst, std::abs(int((a[i] >> shift) & 0xFF) - int((b[i] >> shift) & 0xFF)));
    return worst;
}

// The stream works on the caller's bytes and ends with this call. A buffer that cannot be opened
// and a picture that cannot be decoded both give false.
bool loadBytes(Picture& picture, const Bytes& bytes, bool detectAlpha)
{
    OV::GP::MemoryStream stream;
    if (!stream.openConstBuffer(bytes.data(), bytes.size())) return false;
    return picture.load(stream, detectAlpha);
}

// The pictures come from ImageMagick, which also decodes them independently.
class PictureDecodingCorpus : public ::testing::Test {
protected:
    // Skipping in SetUp keeps the test body from running.
    void SetUp() override
    {
        if (!testing_support::onPath("convert"))
            GTEST_SKIP() << "ImageMagick's convert is not on PATH; scripts/install-deps installs it";
    }

    // A failed command is recorded but does not stop the test; the caller goes on to read the
    // output file.
    void convert(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), "convert");
        const int code =
            testing_support::runToEnd(arguments, testing_support::environmentWith("MAGICK_THREAD_LIMIT", "1"));
        std::string line;
        for (const auto& a : arguments) line += a + " ";
        EXPECT_EQ(code, 0) << line;
    }

    // A file written by ImageMagick from raw RGBA pixels; `target` is a file name, with a
    // format prefix ("PNG8:") where the name alone does not choose it.
    Bytes make(const Pixels& pixels, const std::vector<std::string>& options, const std::string& target)
    {
        // Raw RGBA has no header, so size and depth must stand before the input name. The options
        // follow it and therefore act on the picture already read.
        folder.write("source.rgba", rgbaBytes(pixels));
        std::vector<std::string> arguments{"-size", std::to_string(kWidth) + "x" + std::to_string(kHeight), "-depth",
                                           "8", "rgba:" + folder.file("source.rgba")};
        arguments.insert(arguments.end(), options.begin(), options.end());
        // "PNG8:d.png" splits into the prefix "PNG8:" and the name "d.png". The prefix has to
        // stand before the full path, while the file is read back by its name alone. Without a
        // colon the prefix is empty.
        const size_t colon = target.find(':');
        const std::string prefix = colon == std::string::npos ? std::string() : target.substr(0, colon + 1);
        const std::string name = target.substr(prefix.size());
        arguments.push_back(prefix + folder.file(name));
        convert(arguments);
        return folder.read(name);
    }

    // ImageMagick's own reading of a file, `options` applied after reading. TGA has no
    // signature: its kind is named ("tga:").
    Pixels decoded(const Bytes& file, const std::vector<std::string>& options = {}, const std::string& kind = {})
    {
        // The input name tells nothing about the format, so ImageMagick goes by the file's
        // signature or by the kind given.
        folder.write("decode.in", file);
        std::vector<std::string> arguments{kind + folder.file("decode.in")};
        arguments.insert(arguments.end(), options.begin(), options.end());
        // The output is fixed at 8 bits per channel, so a 16-bit PNG is reduced before it is
        // compared.
        arguments.insert(arguments.end(), {"-depth", "8", "rgba:" + folder.file("decode.rgba")});
        convert(arguments);
        return pixelsFromRgba(folder.read("decode.rgba"));
    }

    TempFolder folder;
};

// Colour type and transparency chunk describe the file that ImageMagick must have written;
// hasAlpha is what Picture should report for it.
struct PngCase {
    const char* name;
    bool opaque;
    std::vector<std::string> options;
    const char* target;
    // As in the PNG header: 0 grey, 2 RGB, 3 palette, 4 grey with alpha, 6 RGBA.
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
        // The colour type is byte 25: 8 bytes of signature, 4 of length, 4 of chunk type, 8 of
        // width and height and 1 of bit depth come before it.
        ASSERT_GT(file.size(), 26u);
        // The corpus is what the case says it is.
        EXPECT_EQ(int(uint8_t(file[25])), c.colourType);
        // A tRNS chunk holds the transparency of kinds without an alpha channel, such as a
        // palette.
        EXPECT_EQ(file.find("tRNS") != Bytes::npos, c.transparencyChunk);

        Picture picture;
        ASSERT_TRUE(loadBytes(picture, file, true));
        ASSERT_EQ(picture.width(), kWidth);
        ASSERT_EQ(picture.height(), kHeight);
        // PNG is lossless, so the comparison is exact.
        EXPECT_EQ(picturePixels(picture), decoded(file));
        EXPECT_EQ(picture.hasAlpha(), c.hasAlpha);

        // Set beforehand so that the load has something to clear. A PNG loaded without detection
        // ends up without alpha even if its pixels have some, whereas JPEG and TGA leave the
        // setting alone.
        picture.setHasAlpha(true);
        ASSERT_TRUE(loadBytes(picture, file, false));
        EXPECT_FALSE(picture.hasAlpha());
    }
}

// Compares with the drawn values themselves, so an error shared by both decoders would show, as
// would a lost colour under the fully transparent pixel.
TEST_F(PictureDecodingCorpus, RgbaPngIsTheDrawnPicture)
{
    Picture picture;
    ASSERT_TRUE(loadBytes(picture, make(drawnPixels(false), {"-define", "png:color-type=6"}, "p.png"), true));
    EXPECT_EQ(picturePixels(picture), drawnPixels(false));
}

// Takes over the profile and closes it, so the caller must not use the handle afterwards. The
// first save, without a buffer, only reports the size needed.
Bytes profileBytes(cmsHPROFILE profile)
{
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    Bytes bytes(size, '\0');
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

// Adobe RGB's primaries: far enough from sRGB that colour management shows.
Bytes wideRgbProfile()
{
    // Red and blue are the same as in sRGB; the green primary makes the difference.
    const cmsCIExyY white{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    // All three channels share one curve, so it is freed once, after the profile has been built
    // and saved.
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    const Bytes bytes = profileBytes(cmsCreateRGBProfile(&white, &primaries, curves));
    cmsFreeToneCurve(gamma);
    return bytes;
}

Bytes cmykProfile()
{
    // A device link whose colour space is CMYK, with total ink limited to 300 percent.
    return profileBytes(cmsCreateInkLimitingDeviceLink(cmsSigCmykData, 300));
}

// APP2 payloads carrying `profile` in `count` chunks, listed in the order of `sequence`.
std::vector<Bytes> iccChunks(const Bytes& profile, int count, const std::vector<int>& sequence)
{
    std::vector<Bytes> chunks;
    // Rounded up so that the chunks cover the whole profile: 101 bytes in 2 chunks gives a step of
    // 51, and substr cuts the second chunk to the remaining 50.
    const size_t step = (profile.size() + size_t(count) - 1) / size_t(count);
    for (int number : sequence) {
        // The ICC header within APP2 is the name with its terminating zero, then the chunk number
        // counted from 1 and the chunk count, one byte each. That is 14 bytes before the profile
        // data.
        Bytes chunk("ICC_PROFILE", 11);
        chunk += '\0';
        chunk += char(number);
        chunk += char(count);
        chunk += profile.substr(size_t(std::max(number - 1, 0)) * step, step); // 0 carries the first part
        chunks.push_back(chunk);
    }
    return chunks;
}

// An RGB-coded JPEG (no YCbCr), which ImageMagick does not write, with the given APP2 markers.
Bytes rgbJpeg(const Pixels& pixels, const std::vector<Bytes>& markers, size_t commentLength = 0)
{
    jpeg_compress_struct compressor{};
    jpeg_error_mgr error{};
    compressor.err = jpeg_std_error(&error);
    jpeg_create_compress(&compressor);
    // The library allocates this buffer and may replace it as it grows, so pointer and size are
    // final only after jpeg_finish_compress. It belongs to this function, which frees it after
    // copying.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&compressor, &buffer, &size);
    compressor.image_width = kWidth;
    compressor.image_height = kHeight;
    compressor.input_components = 3;
    compressor.in_color_space = JCS_RGB;
    jpeg_set_defaults(&compressor);
    // Must follow jpeg_set_defaults, which would choose YCbCr for RGB input. Storing RGB directly
    // is what makes the reader consider the profile.
    jpeg_set_colorspace(&compressor, JCS_RGB);
    jpeg_set_quality(&compressor, 95, TRUE);
    jpeg_start_compress(&compressor, TRUE);
    // Extra markers are allowed only between the start of compression and the first row.
    for (const Bytes& marker : markers)
        jpeg_write_marker(&compressor, JPEG_APP0 + 2, reinterpret_cast<const JOCTET*>(marker.data()),
                          unsigned(marker.size()));
    if (commentLength != 0) {
        // End-of-image markers inside: read rather than skipped, they end the image early.
        Bytes comment;
        while (comment.size() < commentLength) comment += "\xFF\xD9";
        jpeg_write_marker(&compressor, JPEG_COM, reinterpret_cast<const JOCTET*>(comment.data()),
                          unsigned(commentLength));
    }
    std::vector<JSAMPLE> row(size_t(kWidth) * 3);
    for (int32_t y = 0; y < kHeight; ++y) {
        // Picks red, green and blue by shifts of 16, 8 and 0. Alpha is dropped, as JPEG has none.
        for (int32_t x = 0; x < kWidth; ++x)
            for (int c = 0; c < 3; ++c)
                row[size_t(x) * 3 + size_t(c)] = JSAMPLE(pixels[size_t(y * kWidth + x)] >> (16 - 8 * c));
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&compressor, rows, 1);
    }
    jpeg_finish_compress(&compressor);
    jpeg_destroy_compress(&compressor);
    Bytes bytes(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return bytes;
}

struct JpegCase {
    const char* name;
    std::vector<std::string> options;
    // Second byte of the frame marker: 0xC0 for baseline, 0xC2 for progressive.
    uint8_t frameMarker;
};

TEST_F(PictureDecodingCorpus, JpegKindsDecodeAsImageMagickReadsThem)
{
    // Has to exist before the case that passes it to ImageMagick with -profile.
    folder.write("wide.icc", wideRgbProfile());
    const std::vector<JpegCase> cases = {
        {"baseline", {"-quality", "90"}, 0xC0},
        {"progressive", {"-interlace", "JPEG"}, 0xC2},
        {"grey", {"-colorspace", "Gray"}, 0xC0},
        // A YCbCr file's profile is not applied: ImageMagick's plain reading is the answer.
        {"YCbCr with an RGB profile", {"-profile", folder.file("wide.icc")}, 0xC0},
    };
    for (const JpegCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = make(drawnPixels(true), c.options, "a.jpg");
        EXPECT_NE(file.find(std::string{char(0xFF), char(c.frameMarker)}), Bytes::npos);
        Picture picture;
        // Without detection a JPEG leaves has-alpha as it was, so true survives the first load.
        // With detection the second load clears it.
        picture.setHasAlpha(true);
        ASSERT_TRUE(loadBytes(picture, file, false));
        EXPECT_TRUE(picture.hasAlpha());
        ASSERT_EQ(picture.width(), kWidth);
        ASSERT_EQ(picture.height(), kHeight);
        // Decoders may round differently, so one step per channel is allowed.
        EXPECT_LE(channelDistance(picturePixels(picture), decoded(file)), 1);
        ASSERT_TRUE(loadBytes(picture, file, true));
        EXPECT_FALSE(picture.hasAlpha());
    }
}

TEST_F(PictureDecodingCorpus, RgbJpegProfileIsConvertedToSrgb)
{
    // ImageMagick needs the target profile as a file to do the same conversion for comparison.
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    ASSERT_TRUE(cmsSaveProfileToFile(srgb, folder.file("srgb.icc").c_str()));
    cmsCloseProfile(srgb);
    const Bytes profile = wideRgbProfile();
    // Both files hold the same pixels and differ only in the profile marker.
    const Bytes managed = rgbJpeg(drawnPixels(true), iccChunks(profile, 1, {1}));
    const Bytes plain = rgbJpeg(drawnPixels(true), {});

    Picture picture;
    ASSERT_TRUE(loadBytes(picture, managed, false));
    const Pixels converted = picturePixels(picture);
    EXPECT_LE(channelDistance(converted, decoded(managed, {"-profile", folder.file("srgb.icc")})), 1);
    ASSERT_TRUE(loadBytes(picture, plain, false));
    const Pixels unconverted = picturePixels(picture);
    EXPECT_LE(channelDistance(unconverted, decoded(plain)), 1);
    // The cases below tell an applied profile from an ignored one by these two results, so they
    // must be clearly apart.
    EXPECT_GT(channelDistance(converted, unconverted), 10);

    struct ChunkCase {
        const char* name;
        std::vector<Bytes> markers;
        const Pixels* expected;
    };
    // Chunks are joined by number, whatever their order in the file. A set that is incomplete,
    // repeated or wrongly numbered is ignored as a whole: the picture still loads, with its
    // colours unconverted.
    std::vector<ChunkCase> cases = {
        {"chunks 2, 1 of 2 join in order", iccChunks(profile, 2, {2, 1}), &converted},
        {"chunks 1, 2, 3 of 3", iccChunks(profile, 3, {1, 2, 3}), &converted},
        {"chunks 1 and 3 of 3 are no profile", iccChunks(profile, 3, {1, 3}), &unconverted},
        {"a chunk seen twice is no profile", iccChunks(profile, 2, {1, 1, 2}), &unconverted},
        {"chunk number 0 is no profile", iccChunks(profile, 2, {0, 1, 2}), &unconverted},
    };
    // A marker the library skips, longer than the source's buffer: the rest is sought over.
    ASSERT_TRUE(loadBytes(picture, rgbJpeg(drawnPixels(true), iccChunks(profile, 1, {1}), 3000), false));
    EXPECT_EQ(picturePixels(picture), converted);

    // Chunks that disagree on their count.
    std::vector<Bytes> mixed = iccChunks(profile, 2, {1});
    // The list reads 1 of 2, 2 of 3, 2 of 2. Chunks 1 and 2 of 2 are both there, so it is the odd
    // count that spoils the set.
    mixed.push_back(iccChunks(profile, 3, {2}).front());
    mixed.push_back(iccChunks(profile, 2, {2}).front());
    cases.push_back({"chunk counts that differ are no profile", mixed, &unconverted});
    for (const ChunkCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(loadBytes(picture, rgbJpeg(drawnPixels(true), c.markers), false));
        EXPECT_EQ(picturePixels(picture), *c.expected);
    }
}

// A complete profile for the wrong colour space makes the load fail, unlike broken chunks, which
// are merely ignored.
TEST(PictureDecoding, RgbJpegWithCmykProfileIsRefused)
{
    // A device link's table outgrows one marker.
    const Bytes profile = cmykProfile();
    // Shows that the bytes form a readable CMYK profile, so the refusal is not due to a damaged
    // one.
    cmsHPROFILE opened = cmsOpenProfileFromMem(profile.data(), cmsUInt32Number(profile.size()));
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(cmsGetColorSpace(opened), cmsSigCmykData);
    cmsCloseProfile(opened);
    // Keeps each chunk and its 14 header bytes below the 65533 bytes a marker can hold: 130000
    // bytes would give 3 chunks of at most 43334.
    const int count = int(profile.size() / 60000 + 1);
    std::vector<int> sequence;
    for (int i = 1; i <= count; ++i) sequence.push_back(i);
    Picture picture;
    EXPECT_FALSE(loadBytes(picture, rgbJpeg(drawnPixels(true), iccChunks(profile, count, sequence)), false));
}

struct TgaCase {
    const char* name;
    bool opaque;
    std::vector<std::string> options;
    // 2 is uncompressed true colour, 10 the same with run-length packets.
    int type;
    int depth;
    bool hasAlpha; // with detection
};

// 5-bit channels as the reader widens them: the 5 bits shifted up.
Pixels fiveBitChannels(const Pixels& pixels)
{
    Pixels out;
    for (uint32_t p : pixels) {
        uint32_t q = 0xFF000000u;
        // Each channel is rounded to 5 bits and shifted up by 3 with the low bits left at 0: 255
        // becomes 31 and then 248, and 36 becomes 4 and then 32. White is therefore 0xF8F8F8.
        // Alpha is set to opaque.
        for (int shift = 0; shift < 24; shift += 8) q |= ((((p >> shift) & 0xFF) * 31 + 127) / 255) << 3 << shift;
        out.push_back(q);
    }
    return out;
}

TEST_F(PictureDecodingCorpus, TgaKindsDecodeAsImageMagickReadsThem)
{
    const std::vector<TgaCase> cases = {
        {"uncompressed 24 bits", true, {"-alpha", "off", "-compress", "None"}, 2, 24, false},
        {"uncompressed 32 bits", false, {"-compress", "None"}, 2, 32, true},
        {"uncompressed 16 bits", true, {"-alpha", "off", "-compress", "None", "-depth", "5"}, 2, 16, false},
        {"run-length 24 bits", true, {"-alpha", "off", "-compress", "RLE"}, 10, 24, false},
        {"run-length 32 bits", false, {"-compress", "RLE"}, 10, 32, true},
        {"run-length 16 bits", true, {"-alpha", "off", "-compress", "RLE", "-depth", "5"}, 10, 16, false},
    };
    for (const TgaCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = make(drawnPixels(c.opaque), c.options, "a.tga");
        // The header takes 18 bytes, with the type at offset 2 and the pixel depth at 16.
        ASSERT_GT(file.size(), 18u);
        EXPECT_EQ(int(uint8_t(file[2])), c.type);
        EXPECT_EQ(int(uint8_t(file[16])), c.depth);
        Picture picture;
        ASSERT_TRUE(loadBytes(picture, file, true));
        ASSERT_EQ(picture.width(), kWidth);
        ASSERT_EQ(picture.height(), kHeight);
        // ImageMagick keeps the rows in file order and notes the origin; turned upright here.
        const Pixels theirs = decoded(file, {"-auto-orient"}, "tga:");
        // ImageMagick widens 5 bits to the full range, so its pixels are brought to the reader's
        // form before comparing.
        EXPECT_EQ(picturePixels(picture), c.depth == 16 ? fiveBitChannels(theirs) : theirs);
        EXPECT_EQ(picture.hasAlpha(), c.hasAlpha);
    }
}

// A TGA file: the header, `skipped` bytes of image ID and colour map, then `data`.
Bytes tgaFile(int type, int width, int height, int depth, int descriptor, const Bytes& data, int idLength = 0,
              int colourMapLength = 0)
{
    // Colour map entries are 24 bits, which matches the 3 bytes per entry added below. Sizes are
    // stored low byte first.
    const int colourMapBits = colourMapLength != 0 ? 24 : 0;
    const uint8_t header[18] = {uint8_t(idLength), uint8_t(colourMapLength != 0), uint8_t(type), 0, 0,
                                uint8_t(colourMapLength), uint8_t(colourMapLength >> 8), uint8_t(colourMapBits), 0, 0,
                                0, 0, uint8_t(width), uint8_t(width >> 8), uint8_t(height), uint8_t(height >> 8),
                                uint8_t(depth), uint8_t(descriptor)};
    Bytes file(reinterpret_cast<const char*>(header), sizeof header);
    // The filler is not zero, so a reader that failed to skip it would produce visibly wrong
    // pixels.
    file += Bytes(size_t(idLength) + size_t(colourMapLength) * 3, '\x5A');
    return file + data;
}

struct TgaHandCase {
    const char* name;
    Bytes file;
    Pixels expected;
    bool hasAlpha; // with detection
};

TEST(PictureDecoding, TgaPixelsHeadersAndRowOrder)
{
    const Bytes bgr1("\x01\x02\x03", 3);
    const Bytes bgr2("\x04\x05\x06", 3);
    // Pixels are stored blue first, so 01 02 03 becomes 0xFF030201. Packet byte 0x82 is a run of 2
    // + 1 = 3 pixels, and 0x00 a literal of one. Descriptor bit 0x20 means the top row comes
    // first. In 16 bits 0x7FFF becomes 0xFFF8F8F8, while a zero pixel becomes fully transparent
    // and makes detection report alpha.
    const std::vector<TgaHandCase> cases = {
        {"16-bit white and zero", tgaFile(2, 2, 1, 16, 0x20, Bytes("\xFF\x7F\x00\x00", 4)), {0xFFF8F8F8, 0}, true},
        {"a run of 3 and one literal", tgaFile(10, 4, 1, 24, 0x20, "\x82" + bgr1 + Bytes(1, '\0') + bgr2),
         {0xFF030201, 0xFF030201, 0xFF030201, 0xFF060504}, false},
        {"top-down rows keep their order", tgaFile(2, 1, 2, 24, 0x20, bgr1 + bgr2), {0xFF030201, 0xFF060504}, false},
        {"bottom-up rows are flipped", tgaFile(2, 1, 2, 24, 0, bgr1 + bgr2), {0xFF060504, 0xFF030201}, false},
        {"image ID and colour map are skipped", tgaFile(2, 2, 1, 24, 0x20, bgr1 + bgr2, 3, 2),
         {0xFF030201, 0xFF060504}, false},
        {"32 bits with a translucent pixel", tgaFile(2, 2, 1, 32, 0x28, Bytes("\x01\x02\x03\xFF\x04\x05\x06\x7F", 8)),
         {0xFF030201, 0x7F060504}, true},
    };
    for (const TgaHandCase& c : cases) {
        SCOPED_TRACE(c.name);
        Picture picture;
        ASSERT_TRUE(loadBytes(picture, c.file, true));
        EXPECT_EQ(picturePixels(picture), c.expected);
        EXPECT_EQ(picture.hasAlpha(), c.hasAlpha);
        // Without detection has-alpha is left as it was.
        picture.setHasAlpha(true);
        ASSERT_TRUE(loadBytes(picture, c.file, false));
        EXPECT_TRUE(picture.hasAlpha());
    }
}

TEST(PictureDecoding, TgaInTheOtherByteOrder)
{
    // Header fields and pixels big-endian, as a stream in the other order reads them.
    Bytes file = tgaFile(2, 2, 1, 16, 0x20, Bytes("\x7F\xFF\x00\x00", 4));
    // Width and height are the only header fields wider than a byte that are not zero here, so
    // swapping these two is enough.
    std::swap(file[12], file[13]);
    std::swap(file[14], file[15]);
    Bytes wide = tgaFile(2, 1, 1, 32, 0x20, Bytes("\x80\x03\x02\x01", 4));
    std::swap(wide[12], wide[13]);
    std::swap(wide[14], wide[15]);
    const std::vector<std::pair<Bytes, Pixels>> cases = {{file, {0xFFF8F8F8, 0}}, {wide, {0x80030201}}};
    for (const auto& [bytes, expected] : cases) {
        OV::GP::MemoryStream stream;
        ASSERT_TRUE(stream.openConstBuffer(bytes.data(), bytes.size()));
        // The order belongs to the stream and must be set before loading. loadBytes makes its own
        // stream and so cannot be used here.
        stream.setByteOrder(2);
        Picture picture;
        ASSERT_TRUE(picture.loadTGA(stream, true));
        EXPECT_EQ(picturePixels(picture), expected);
        EXPECT_TRUE(picture.hasAlpha());
    }
}

// Length, type, body and checksum, with the numbers high byte first. The length counts the body
// alone, while the checksum covers type and body. A correct checksum lets a decoder get as far as
// the values inside.
Bytes pngChunk(const std::string& type, const Bytes& body)
{
    Bytes chunk;
    for (int shift = 24; shift >= 0; shift -= 8) chunk += char(body.size() >> shift);
    const Bytes typed = type + body;
    chunk += typed;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(typed.data()), uInt(typed.size()));
    for (int shift = 24; shift >= 0; shift -= 8) chunk += char(crc >> shift);
    return chunk;
}

Bytes pngWithHeader(uint32_t width, uint32_t height)
{
    Bytes ihdr;
    for (uint32_t value : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) ihdr += char(value >> shift);
    // 8 bits per channel, colour type 6, then standard compression and filtering without
    // interlacing.
    ihdr += Bytes("\x08\x06\x00\x00\x00", 5);
    // The 64 zero bytes are no valid compressed data, so such a file cannot load whatever its
    // size. What tells an early refusal apart is the storage the picture holds afterwards.
    return Bytes("\x89PNG\r\n\x1A\n", 8) + pngChunk("IHDR", ihdr) + pngChunk("IDAT", Bytes(64, '\0'));
}

TEST(PictureDecoding, HeadersBeyondTheDataOrTheLimitsAreRefused)
{
    const Bytes pixel("\x01\x02\x03", 3);
    struct RefusedCase {
        const char* name;
        Bytes file;
        bool beforeSizing; // refused before any storage is made
    };
    // 0x83 asks for a run of 4 in a picture of 3 pixels, and 0x01 for 2 literals in a picture of
    // one; both come to light only while decoding. The large sizes can be judged from the header
    // and the data length: 4 KiB of 4-byte run packets, each for up to 128 pixels, describe at
    // most 131072 of the 900 million pixels claimed.
    const std::vector<RefusedCase> cases = {
        {"a run past the last pixel", tgaFile(10, 3, 1, 24, 0x20, "\x83" + pixel), false},
        {"a literal packet past the last pixel", tgaFile(10, 1, 1, 24, 0x20, "\x01" + pixel + pixel), false},
        {"TGA depth 8", tgaFile(2, 1, 1, 8, 0x20, pixel), true},
        {"TGA colour-mapped", tgaFile(1, 1, 1, 24, 0x20, pixel), true},
        {"TGA 65535 x 65535", tgaFile(2, 65535, 65535, 32, 0x20, Bytes(4096, '\x11')), true},
        {"TGA 30000 x 30000 on 4 KiB", tgaFile(2, 30000, 30000, 24, 0x20, Bytes(4096, '\x11')), true},
        {"run-length TGA 30000 x 30000 on 4 KiB", tgaFile(10, 30000, 30000, 24, 0x20, Bytes(4096, '\x11')), true},
        {"PNG 100000 x 100000", pngWithHeader(100000, 100000), true},
        {"PNG 32768 x 1", pngWithHeader(32768, 1), true},
        {"PNG 30000 x 30000 on 64 bytes", pngWithHeader(30000, 30000), true},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new picture for each case, so that blockSize reflects this load alone.
        Picture picture;
        EXPECT_FALSE(loadBytes(picture, c.file, true));
        if (c.beforeSizing) {
            EXPECT_EQ(picture.blockSize(), 0u);
        }
    }
}

TEST_F(PictureDecodingCorpus, JpegHeadersBeyondTheLimitsAreRefused)
{
    // 65500 is past the picture's limits; a progressive 30000 x 30000 would make the library
    // reserve gigabytes for its coefficients before the data runs out.
    const std::vector<std::tuple<const char*, std::vector<std::string>, char, int>> cases = {
        {"baseline 65500 x 65500", {}, char(0xC0), 65500},
        {"progressive 30000 x 30000", {"-interlace", "JPEG"}, char(0xC2), 30000},
    };
    for (const auto& [name, options, frameMarker, size] : cases) {
        SCOPED_TRACE(name);
        Bytes file = make(drawnPixels(true), options, "a.jpg");
        // After the two marker bytes come 2 of length and 1 of precision, so the height is at
        // offset 5 and the width at 7, high byte first. Only these are changed; the rest stays a
        // valid 7 x 5 file.
        const size_t frame = file.find(std::string{char(0xFF), frameMarker});
        ASSERT_NE(frame, Bytes::npos);
        // Height and width of the frame header.
        for (size_t at : {frame + 5, frame + 7}) {
            file[at] = char(size >> 8);
            file[at + 1] = char(size);
        }
        Picture picture;
        EXPECT_FALSE(loadBytes(picture, file, true));
        EXPECT_EQ(picture.blockSize(), 0u);
    }
}

// Cuts at each length from 0 to one byte short of the whole, so a file that lacks just its last
// byte must be refused too, not returned partly filled.
TEST_F(PictureDecodingCorpus, EveryCutFileIsRefused)
{
    const std::vector<std::pair<std::vector<std::string>, std::string>> kinds = {
        {{"-define", "png:color-type=6"}, "a.png"},
        {{"-interlace", "PNG"}, "b.png"},
        {{}, "c.jpg"},
        {{"-interlace", "JPEG"}, "d.jpg"},
        {{"-compress", "None"}, "e.tga"},
        {{"-compress", "RLE"}, "f.tga"},
    };
    for (const auto& [options, target] : kinds) {
        SCOPED_TRACE(target);
        const Bytes file = make(drawnPixels(false), options, target);
        Picture picture;
        // The whole file has to load, or the refusals below would prove nothing. The same picture
        // is then reused, so each cut file is loaded into an object that has already been used.
        ASSERT_TRUE(loadBytes(picture, file, true));
        for (size_t length = 0; length < file.size(); ++length)
            EXPECT_FALSE(loadBytes(picture, file.substr(0, length), true)) << length << " of " << file.size();
    }
}

} // namespace picture_decoding_test

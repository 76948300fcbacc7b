#include "uia/DeviceContext.h"
#include "uia/Picture.h"
#include "uia/PictureCombiner.h"

#include "gp/IStorage.h"
#include "gp/MemoryStream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace picture_test {

using OV::UIA::Picture;
using OV::UIA::Point;
using OV::UIA::Rect;

constexpr uint32_t kUntouched = 0x11223344;

// A picture whose every pixel tells where it came from.
void fillWithPositions(Picture& picture, uint32_t alpha = 0xFF)
{
    for (int32_t y = 0; y < picture.height(); ++y)
        for (int32_t x = 0; x < picture.width(); ++x)
            picture.pixels()[y * picture.width() + x] = (alpha << 24) | (uint32_t(y) << 8) | uint32_t(x);
}

uint32_t positionPixel(int32_t x, int32_t y) { return 0xFF000000u | (uint32_t(y) << 8) | uint32_t(x); }

uint32_t at(const Picture& picture, int32_t x, int32_t y) { return picture.pixels()[y * picture.width() + x]; }

void shape(Picture& picture, int32_t width, int32_t height, uint32_t value = kUntouched)
{
    ASSERT_TRUE(picture.setSize(width, height, false));
    picture.clear(value);
}

double channelOf(uint32_t pixel, int shift) { return double((pixel >> shift) & 0xFF); }

// The blend rules, worked in double precision with the integer divisions as floors.
uint32_t expectedBlend(uint32_t destination, uint32_t colour, bool fast)
{
    const double a = double(colour >> 24);
    if (a == 255) return colour;
    if (a == 0) return destination;
    uint32_t result = 0;
    if (fast) {
        for (int shift = 0; shift < 24; shift += 8)
            result |= uint32_t(std::floor((channelOf(colour, shift) * a + channelOf(destination, shift) * (256 - a)) / 256))
                      << shift;
        return result;
    }
    const double da = double(destination >> 24);
    const double resultAlpha = a + std::floor((da * (255 - a) + 127) / 255);
    if (resultAlpha == 0) return 0;
    result = uint32_t(std::min(resultAlpha, 255.0)) << 24;
    for (int shift = 0; shift < 24; shift += 8) {
        const double value = std::floor((channelOf(colour, shift) * a + std::floor(resultAlpha / 2) +
                                         std::floor((channelOf(destination, shift) * (255 - a) * da + 127) / 255)) /
                                        resultAlpha);
        result |= uint32_t(std::min(value, 255.0)) << shift;
    }
    return result;
}

TEST(Picture, FramesFollowLayoutAndCount)
{
    Picture picture;
    shape(picture, 100, 30);
    picture.setFrameCount(3);
    EXPECT_EQ(picture.getFrameWidth(), 100);
    EXPECT_EQ(picture.getFrameHeight(), 10);
    picture.setHorizontalFrames(true);
    EXPECT_EQ(picture.getFrameWidth(), 33);
    EXPECT_EQ(picture.getFrameHeight(), 30);
    picture.setFrameCount(0); // counts as one frame
    EXPECT_EQ(picture.getFrameWidth(), 100);
}

TEST(Picture, StorageGrowsOnDemandAndRefusesSizesOutOfRange)
{
    Picture picture;
    EXPECT_EQ(picture.blockSize(), 0u);
    ASSERT_TRUE(picture.setSize(20, 10, false));
    EXPECT_EQ(picture.blockSize(), 40u + 20 * 10 * 4);
    ASSERT_TRUE(picture.setSize(5, 5, false));
    EXPECT_EQ(picture.blockSize(), 40u + 20 * 10 * 4) << "a smaller size without force keeps the block";
    ASSERT_TRUE(picture.setSize(5, 5, true));
    EXPECT_EQ(picture.blockSize(), 40u + 5 * 5 * 4);

    picture.clear(0xFF00FF00);
    for (auto [width, height] : {std::pair{-1, 5}, {5, -1}, {Picture::kMaxDimension + 1, 1}, {1, 1 << 30}}) {
        EXPECT_FALSE(picture.setSize(width, height, true)) << width << " x " << height;
        EXPECT_EQ(picture.width(), 5);
        EXPECT_EQ(picture.height(), 5);
        EXPECT_EQ(at(picture, 4, 4), 0xFF00FF00u) << "a refused size loses nothing";
    }
}

TEST(Picture, ClipAndOriginStayOverTheSamePixels)
{
    Picture picture;
    shape(picture, 100, 50);
    picture.setClipRect({-5, -5, 10, 10});
    EXPECT_EQ(picture.clip(), (Rect{0, 0, 10, 10}));
    picture.setOrigin({5, 5});
    EXPECT_EQ(picture.clip(), (Rect{0, 0, 5, 5}));
    Rect reversed{4, 4, -5, -5};
    EXPECT_TRUE(picture.clipRect(reversed));
    EXPECT_EQ(reversed, (Rect{4, 4, 0, 0})) << "clipped, and still reversed";
    Rect outside{6, 6, 9, 9};
    EXPECT_FALSE(picture.clipRect(outside));
    picture.setClipRect({200, 200, 300, 300});
    EXPECT_EQ(picture.clip(), Rect{});

    picture.resetClipRect();
    picture.setOrigin({20, 10});
    picture.setClipRect({0, 0, 200, 200});
    EXPECT_EQ(picture.clip(), (Rect{0, 0, 80, 40}));
    picture.fillRect(-20, -10, 200, 200, 0xFF0000FF);
    EXPECT_EQ(at(picture, 19, 9), kUntouched);
    EXPECT_EQ(at(picture, 20, 10), 0xFF0000FFu);
    EXPECT_EQ(at(picture, 99, 49), 0xFF0000FFu);

    {
        OV::UIA::PictureStateGuard guard(picture, {10, 10, 20, 20});
        EXPECT_EQ(picture.clip(), (Rect{10, 10, 20, 20}));
        picture.setOrigin({0, 0});
    }
    EXPECT_TRUE(picture.isClipping());
    EXPECT_EQ(picture.clip(), (Rect{0, 0, 80, 40}));
    EXPECT_EQ(picture.origin(), (Point{20, 10}));
    picture.resetClipRect();
    {
        OV::UIA::PictureStateGuard guard(picture, {1, 1, 2, 2});
        EXPECT_TRUE(picture.isClipping());
    }
    EXPECT_FALSE(picture.isClipping());
}

TEST(Picture, FlipKeepsTheMiddleRowOfAnOddHeight)
{
    Picture picture;
    shape(picture, 2, 3);
    fillWithPositions(picture);
    picture.flipVertically();
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 2; ++x) EXPECT_EQ(at(picture, x, y), positionPixel(x, 2 - y));
}

TEST(Picture, InvertKeepsAlphaAndStaysInsideTheClip)
{
    Picture picture;
    shape(picture, 4, 4, 0x80102030);
    picture.setClipRect({1, 1, 3, 3});
    picture.invertRect(0, 0, 10, 10);
    EXPECT_EQ(at(picture, 1, 1), 0x80EFDFCFu);
    EXPECT_EQ(at(picture, 2, 2), 0x80EFDFCFu);
    EXPECT_EQ(at(picture, 0, 0), 0x80102030u);
    EXPECT_EQ(at(picture, 3, 3), 0x80102030u);
    picture.resetClipRect();
    picture.invertRect(3, 3, 5, 5); // limited to the picture
    EXPECT_EQ(at(picture, 3, 3), 0x80EFDFCFu);
    picture.invertRect(0, 0, 0, 4);
    EXPECT_EQ(at(picture, 0, 0), 0x80102030u);
}

TEST(Picture, BlendRulesOfPixelsSpansAndFills)
{
    struct Case {
        bool fast;
        uint32_t destination;
        uint32_t colour;
        uint32_t fromThePart;
    };
    const Case cases[] = {
        {true, 0xFF000000, 0x80FFFFFF, 0x007F7F7F},
        {false, 0x00000000, 0x80FF0000, 0x80FF0000},
        {false, 0xFF0000FF, 0x80FF0000, 0xFF80007F},
        {false, 0x40A0B0C0, 0x00FFFFFF, 0x40A0B0C0},
        {true, 0x40A0B0C0, 0xFF123456, 0xFF123456},
        {false, 0x7F336699, 0xC0FF8040, 0},
        {true, 0x7F336699, 0x01FF8040, 0},
    };
    for (const Case& c : cases) {
        const uint32_t expected = expectedBlend(c.destination, c.colour, c.fast);
        if (c.fromThePart != 0) {
            EXPECT_EQ(expected, c.fromThePart);
        }
        Picture picture;
        shape(picture, 20, 3, c.destination);
        picture.setAlphaMode(c.fast);
        picture.blendPixel(0, 0, c.colour);
        picture.drawHLine(1, 0, 3, c.colour);
        picture.drawVLine(5, 0, 3, c.colour);
        picture.fillRect(6, 0, 14, 3, c.colour); // row by row
        picture.fillRect(0, 2, 20, 1, c.colour); // one run
        for (auto [x, y] : {std::pair{0, 0}, {1, 0}, {3, 0}, {5, 1}, {6, 0}, {19, 1}, {0, 2}})
            EXPECT_EQ(at(picture, x, y), expected) << std::hex << c.destination << " " << c.colour << " at " << x;
        EXPECT_EQ(at(picture, 4, 0), c.destination);
        EXPECT_EQ(at(picture, 0, 1), c.destination);
    }
}

TEST(Picture, OutlinesDrawEachEdgeOnceAndOnlyWhatTheClipLeaves)
{
    struct Case {
        Rect clip; // empty: no clipping
        int32_t x, y, width, height;
        std::vector<const char*> rows;
    };
    const Case cases[] = {
        {{}, 1, 1, 4, 1, {"......", ".####.", "......", "......", "......"}},
        {{}, 1, 1, 4, 2, {"......", ".####.", ".####.", "......", "......"}},
        {{}, 1, 1, 4, 4, {"......", ".####.", ".#..#.", ".#..#.", ".####."}},
        {{}, 2, 0, 1, 4, {"..#...", "..#...", "..#...", "..#...", "......"}},
        {{0, 2, 6, 5}, 1, 1, 4, 4, {"......", "......", ".#..#.", ".#..#.", ".####."}},
        {{3, 0, 6, 5}, 1, 1, 4, 4, {"......", "...##.", "....#.", "....#.", "...##."}},
        {{}, -2, -2, 10, 10, {"......", "......", "......", "......", "......"}},
    };
    for (const Case& c : cases) {
        Picture picture;
        shape(picture, 6, 5, 0);
        picture.setAlphaMode(false);
        if (!c.clip.isEmpty()) picture.setClipRect(c.clip);
        // A translucent colour shows a pixel drawn twice.
        picture.drawRect(c.x, c.y, c.width, c.height, 0x80FFFFFF);
        for (int32_t y = 0; y < 5; ++y)
            for (int32_t x = 0; x < 6; ++x)
                EXPECT_EQ(at(picture, x, y), c.rows[size_t(y)][x] == '#' ? 0x80FFFFFFu : 0u)
                    << "rect " << c.x << "," << c.y << " " << c.width << "x" << c.height << " at " << x << "," << y;
    }
}

TEST(Picture, IntegerLinesLeaveOutTheEndPoint)
{
    struct Case {
        int32_t x0, y0, x1, y1;
        std::vector<const char*> rows;
    };
    const Case cases[] = {
        {0, 0, 3, 0, {"###...", "......", "......", "......"}},
        {2, 2, 2, 2, {"......", "......", "......", "......"}},
        {1, 0, 1, 3, {".#....", ".#....", ".#....", "......"}},
        {0, 0, 4, 2, {"#.....", ".##...", "...#..", "......"}},
        {-5, 1, 20, 1, {"......", "######", "......", "......"}},
        {3, -9, 3, 20, {"...#..", "...#..", "...#..", "...#.."}},
        {-4, -4, -1, 9, {"......", "......", "......", "......"}},
    };
    for (const Case& c : cases) {
        Picture picture;
        shape(picture, 6, 4, 0);
        picture.drawLine(c.x0, c.y0, c.x1, c.y1, 0xFFFFFFFF);
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 6; ++x)
                EXPECT_EQ(at(picture, x, y), c.rows[size_t(y)][x] == '#' ? 0xFFFFFFFFu : 0u)
                    << c.x0 << "," << c.y0 << " to " << c.x1 << "," << c.y1 << " at " << x << "," << y;
    }
}

TEST(Picture, AntiAliasedLineCoverage)
{
    // On a transparent picture the composed alpha is the coverage.
    Picture picture;
    shape(picture, 12, 8, 0);
    picture.drawLineAA(0.0f, 5.0f, 10.0f, 5.0f, 0xFFFFFFFF);
    EXPECT_EQ(at(picture, 0, 5) >> 24, 127u);
    EXPECT_EQ(at(picture, 10, 5) >> 24, 127u);
    for (int32_t x = 1; x <= 9; ++x) EXPECT_EQ(at(picture, x, 5), 0xFFFFFFFFu) << x;
    for (int32_t x = 0; x < 12; ++x) {
        EXPECT_EQ(at(picture, x, 6), 0u) << x;
        EXPECT_EQ(at(picture, x, 4), 0u) << x;
    }
    EXPECT_EQ(at(picture, 11, 5), 0u);

    // A steep line halfway between two columns covers both by half.
    Picture steep;
    shape(steep, 8, 12, 0);
    steep.drawLineAA(2.5f, 1.0f, 2.5f, 9.0f, 0xFFFFFFFF);
    EXPECT_EQ(steep.pixels()[5 * 8 + 2] >> 24, 127u);
    EXPECT_EQ(steep.pixels()[5 * 8 + 3] >> 24, 127u);
    EXPECT_EQ(steep.pixels()[5 * 8 + 1], 0u);

    Picture untouched;
    shape(untouched, 12, 8, 0);
    untouched.drawLineAA(0.0f, 5.0f, 10.0f, 5.0f, 0x00FFFFFF);
    untouched.drawLineAA(3.0f, 3.0f, 3.0f, 3.0f, 0xFFFFFFFF);
    untouched.drawLineAA(-50.0f, 1.0f, 60.0f, 1.5f, 0xFFFFFFFF); // crosses the whole picture safely
    untouched.drawLineAA(NAN, 2.0f, 6.0f, 2.0f, 0xFFFFFFFF);
    untouched.drawLineAA(0.0f, 4.0f, 3e30f, 4.0f, 0xFFFFFFFF);
    for (int32_t y = 3; y < 8; ++y)
        for (int32_t x = 0; x < 12; ++x) EXPECT_EQ(at(untouched, x, y), 0u);
}

TEST(PictureCombiner, CopiesByTheSourcesAlpha)
{
    Picture source;
    shape(source, 2, 1, 0x80FFFFFF);
    Picture target;
    shape(target, 4, 1, 0xFF000000);
    Picture::copyPictureRect(target, 0, 0, 2, 1, source, 0, 0);
    EXPECT_EQ(at(target, 0, 0), 0x80FFFFFFu) << "a source without alpha overwrites the alpha bytes";

    source.setHasAlpha(true);
    target.clear(0xFF000000);
    target.setAlphaMode(true);
    Picture::copyPictureRect(target, 0, 0, 2, 1, source, 0, 0);
    EXPECT_EQ(at(target, 0, 0), 0x807F7F7Fu);

    target.clear(0xFF0000FF);
    target.setAlphaMode(false);
    source.clear(0x80FF0000);
    Picture::copyPictureRect(target, 1, 0, 2, 1, source, 0, 0);
    EXPECT_EQ(at(target, 1, 0), expectedBlend(0xFF0000FF, 0x80FF0000, false));
    EXPECT_EQ(at(target, 0, 0), 0xFF0000FFu);
    EXPECT_EQ(at(target, 3, 0), 0xFF0000FFu);

    // Blocks reaching past either picture are cut to what both hold.
    Picture opaque;
    shape(opaque, 3, 3);
    fillWithPositions(opaque);
    Picture small;
    shape(small, 4, 4, 0);
    small.blitFrom(-1, 2, 10, 10, opaque, 0, 0);
    EXPECT_EQ(at(small, 0, 2), positionPixel(1, 0));
    EXPECT_EQ(at(small, 1, 3), positionPixel(2, 1));
    EXPECT_EQ(at(small, 2, 3), 0u);

    // A block moved within its own picture arrives whole.
    shape(opaque, 3, 3);
    fillWithPositions(opaque);
    opaque.blitFrom(1, 1, 2, 2, opaque, 0, 0);
    EXPECT_EQ(at(opaque, 1, 1), positionPixel(0, 0));
    EXPECT_EQ(at(opaque, 2, 2), positionPixel(1, 1));
}

TEST(PictureCombiner, FramesAreLimitedToTheLastAndClipped)
{
    Picture strip;
    shape(strip, 2, 8);
    fillWithPositions(strip);
    strip.setFrameCount(4);
    Picture target;
    shape(target, 4, 4, 0);
    Picture::copyPicture(target, 1, 1, strip, 7);
    EXPECT_EQ(at(target, 1, 1), positionPixel(0, 6));
    EXPECT_EQ(at(target, 2, 2), positionPixel(1, 7));
    EXPECT_EQ(at(target, 1, 3), 0u);

    strip.setHorizontalFrames(true);
    strip.setFrameCount(2);
    target.clear(0);
    const Rect area{0, 2, 1, 4};
    target.setClipRect({0, 0, 4, 1});
    Picture::copyPicture(target, 0, 0, strip, 1, &area);
    EXPECT_EQ(at(target, 0, 0), positionPixel(1, 2));
    EXPECT_EQ(at(target, 0, 1), 0u) << "clipped";
}

TEST(PictureCombiner, TilesStayAnchoredWhenClipped)
{
    Picture tile;
    shape(tile, 10, 10);
    fillWithPositions(tile);
    for (const int32_t clipLeft : {0, 3}) {
        Picture target;
        shape(target, 30, 12, 0);
        target.setClipRect({clipLeft, 0, 30, 12});
        OV::UIA::PictureCombiner<OV::UIA::PictureCombinerFunctors::CopySource>(target).tileRect(0, 1, 25, 10, tile, 0,
                                                                                                 0, 10, 10);
        for (int32_t y = 0; y < 12; ++y)
            for (int32_t x = 0; x < 30; ++x) {
                const bool inside = x >= clipLeft && x < 25 && y >= 1 && y < 11;
                EXPECT_EQ(at(target, x, y), inside ? positionPixel(x % 10, y - 1) : 0u)
                    << "clip " << clipLeft << " at " << x << "," << y;
            }
    }
}

// Where the pixel at d of a sliced extent comes from in the frame.
int32_t slicedSource(int32_t d, int32_t extent, int32_t frame, int32_t first, int32_t last)
{
    if (d < first) return d;
    if (d >= extent - last) return frame - last + (d - (extent - last));
    return first + (d - first) % (frame - first - last);
}

TEST(PictureCombiner, NineSlicesStretchAFrame)
{
    Picture source;
    shape(source, 30, 60);
    fillWithPositions(source);
    source.setFrameCount(2);
    source.setVerticalSlicing(true);
    source.setHorizontalSlicing(true);
    for (void (Picture::*set)(int32_t) : {&Picture::setTopMargin, &Picture::setBottomMargin, &Picture::setLeftMargin,
                      &Picture::setRightMargin})
        (source.*set)(10);

    Picture target;
    shape(target, 104, 44, 0);
    Picture::drawPictureSliced(target, {2, 2, 102, 42}, source, 1, nullptr);
    for (int32_t y = 0; y < 44; ++y)
        for (int32_t x = 0; x < 104; ++x) {
            const bool inside = x >= 2 && x < 102 && y >= 2 && y < 42;
            const uint32_t expected =
                inside ? positionPixel(slicedSource(x - 2, 100, 30, 10, 10), 30 + slicedSource(y - 2, 40, 30, 10, 10))
                       : 0u;
            ASSERT_EQ(at(target, x, y), expected) << x << "," << y;
        }
    EXPECT_FALSE(target.isClipping());

    // Masked parts are left out.
    target.clear(0);
    source.setSliceMask(0, 0x10 | 0x1);
    Picture::drawPictureSliced(target, {0, 0, 100, 40}, source, 0, nullptr);
    EXPECT_EQ(at(target, 5, 5), 0u);
    EXPECT_EQ(at(target, 50, 20), 0u);
    EXPECT_EQ(at(target, 50, 5), positionPixel(10, 5));

    // Its own size looks like a plain copy.
    Picture plain;
    shape(plain, 30, 30, 0);
    Picture sliced;
    shape(sliced, 30, 30, 0);
    source.setSliceMask(0, 0);
    Picture::copyPicture(plain, 0, 0, source, 0);
    Picture::drawPictureSliced(sliced, {0, 0, 30, 30}, source, 0, nullptr);
    EXPECT_EQ(0, std::memcmp(plain.pixels(), sliced.pixels(), 30 * 30 * 4));

    // Margins that leave no centre draw nothing.
    source.setLeftMargin(20);
    target.clear(0);
    Picture::drawPictureSliced(target, {0, 0, 100, 40}, source, 0, nullptr);
    for (int32_t i = 0; i < 104 * 44; ++i) ASSERT_EQ(target.pixels()[i], 0u);
}

TEST(Picture, TgaOfTwoPixels)
{
    Picture picture;
    shape(picture, 2, 1);
    picture.pixels()[0] = 0x80112233;
    picture.pixels()[1] = 0xFF445566;
    OV::GP::MemoryStream stream;
    ASSERT_TRUE(stream.open(OV::GP::kModeUpdate, 64, 2.0f));
    EXPECT_EQ(picture.writeTGA(stream), 26u);
    const uint8_t golden[26] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 32, 0,
                                0x33, 0x22, 0x11, 0x80, 0x66, 0x55, 0x44, 0xFF};
    EXPECT_EQ(0, std::memcmp(stream.memory().data(), golden, sizeof golden));
}

TEST(Picture, PropertiesRecordRoundTrips)
{
    Picture written;
    written.setHasAlpha(true);
    written.setFrameLayout(2);
    written.setFrameCount(5);
    written.setVerticalSlicing(true);
    written.setHorizontalSlicing(true);
    written.setTopMargin(3);
    written.setBottomMargin(-4);
    written.setLeftMargin(5);
    written.setRightMargin(6);
    OV::GP::MemoryStream stream;
    ASSERT_TRUE(stream.open(OV::GP::kModeUpdate, 64, 2.0f));
    ASSERT_TRUE(written.write(stream));
    stream.memory().data()[0] = 0x7A; // any version is read
    stream.memory().seek(0, OV::GP::kSeekBegin);
    Picture read;
    ASSERT_TRUE(read.read(stream));
    EXPECT_TRUE(read.hasAlpha());
    EXPECT_EQ(read.frameLayout(), 2u);
    EXPECT_EQ(read.frameCount(), 5u);
    EXPECT_EQ(read.sliceFlags(), 3u);
    EXPECT_EQ(read.topMargin(), 3);
    EXPECT_EQ(read.bottomMargin(), -4);
    EXPECT_EQ(read.leftMargin(), 5);
    EXPECT_EQ(read.rightMargin(), 6);
    read.setVerticalSlicing(false);
    EXPECT_EQ(read.sliceFlags(), 2u);
}

TEST(PictureDC, PixelsGoOverDescribedByTheBitmapHeader)
{
    Picture picture;
    shape(picture, 3, 2);
    fillWithPositions(picture);
    OV::UIA::PictureDC dc(3, 2);
    ASSERT_NE(dc.bitmap(), nullptr);
    EXPECT_EQ(*dc.currentHandleCell(), dc.handle());
    ASSERT_TRUE(dc.transferPixels(picture));
    const uint8_t header[40] = {40, 0, 0, 0, 3, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 1, 0, 32, 0, 0, 0, 0, 0,
                                24, 0, 0, 0, 0xE8, 3, 0, 0, 0xE8, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(picture.bitmapHeader(), header, 40));
    EXPECT_EQ(0, std::memcmp(dc.bitmap()->pixels(), picture.pixels(), 3 * 2 * 4));
    Picture other;
    shape(other, 2, 2);
    EXPECT_FALSE(dc.transferPixels(other));

    const auto bitmap = dc.releaseBitmap();
    EXPECT_EQ(dc.handle(), nullptr);
    EXPECT_EQ(*dc.currentHandleCell(), nullptr);
    EXPECT_EQ(bitmap->width(), 3);
}

} // namespace picture_test

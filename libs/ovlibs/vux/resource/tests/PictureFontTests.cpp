#include "uia/Picture.h"
#include "vux/resource/Font.h"
#include "vux/resource/FontManager.h"
#include "vux/resource/tests/StockResources.h"
#include "vux/resource/PictureFont.h"
#include "vux/resource/PictureManager.h"

#include <gtest/gtest.h>

#include <vector>

namespace picture_font_test {

using OV::UIA::Picture;
using OV::VUX::Font;
using OV::VUX::DETAIL::PictureFont;

constexpr uint32_t kBackground = 0xFF000000;

// Column x of the strip is 0xFF00xxxx below a top row that is 0 except at the markers.
std::unique_ptr<Picture> makeStrip(int32_t width, int32_t height, const std::vector<int32_t>& markers)
{
    auto strip = std::make_unique<Picture>();
    EXPECT_TRUE(strip->setSize(width, height, true));
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) strip->pixels()[y * width + x] = 0xFF000000u | uint32_t(x + 1);
    if (!markers.empty()) {
        for (int32_t x = 0; x < width; ++x) strip->pixels()[x] = 0;
        for (int32_t x : markers) strip->pixels()[x] = 0xFF00FF00;
    }
    return strip;
}

struct StripFixture {
    explicit StripFixture(std::unique_ptr<Picture> strip)
    {
        pictures.add(1, std::move(strip));
        font.stripPicture.setId(1);
        EXPECT_TRUE(font.create(&pictures, &fonts));
    }
    PictureFont& glyphs() { return static_cast<PictureFont&>(*font.normalFont); }
    OV::VUX::TESTS::StockPictures pictures;
    OV::VUX::FontManager fonts{&pictures};
    Font font;
};

TEST(PictureFont, AStripWithoutMarkersHasFixedCells)
{
    StripFixture fixture(makeStrip(2560, 9, {}));
    PictureFont& glyphs = fixture.glyphs();
    EXPECT_EQ(glyphs.cellWidth, 10);
    EXPECT_EQ(glyphs.lineHeight, 9);
    EXPECT_EQ(glyphs.positions[65], 650);
    Picture& strip = *fixture.pictures.acquire(1);
    EXPECT_EQ(strip.frameLayout(), 2u);
    EXPECT_EQ(strip.frameCount(), 256u);
    EXPECT_EQ(fixture.font.getTextWidth("AB\xC4\xAC"), 30);

    // Glyphs come from row 0 of their cells; code point 300 (U+012C) is "?".
    auto canvas = std::make_unique<Picture>();
    ASSERT_TRUE(canvas->setSize(40, 12, true));
    canvas->clear(kBackground);
    fixture.font.drawText(*canvas, 1, 2, 39, 10, "A\xC4\xAC");
    EXPECT_EQ(canvas->pixels()[2 * 40 + 1], 0xFF000000u | (650 + 1));
    EXPECT_EQ(canvas->pixels()[10 * 40 + 10], 0xFF000000u | (650 + 10));
    EXPECT_EQ(canvas->pixels()[2 * 40 + 11], 0xFF000000u | (630 + 1));
    EXPECT_EQ(canvas->pixels()[11 * 40 + 11], kBackground); // the glyphs are 9 rows high
    fixture.pictures.release(1);

    // Code points straight, up to a line feed; the cursor is a line as high as the glyphs.
    auto points = std::make_unique<Picture>();
    ASSERT_TRUE(points->setSize(40, 12, true));
    points->clear(kBackground);
    const uint32_t codePoints[] = {65, 300, 10, 66};
    fixture.glyphs().drawText32(*points, 1, 2, 39, 10, 0, codePoints, 4);
    EXPECT_EQ(std::vector<uint32_t>(points->pixels(), points->pixels() + 480),
              std::vector<uint32_t>(canvas->pixels(), canvas->pixels() + 480));
    fixture.font.cursorColour = 0xFFFFFFFF;
    fixture.font.drawCursor(*points, 35, 1);
    EXPECT_EQ(points->pixels()[1 * 40 + 35], 0xFFFFFFFFu);
    EXPECT_EQ(points->pixels()[9 * 40 + 35], 0xFFFFFFFFu);
    EXPECT_EQ(points->pixels()[10 * 40 + 35], kBackground);
}

TEST(PictureFont, TwoHundredFiftySixMarkersMakeItProportional)
{
    // Glyph i is i % 3 + 1 pixels wide; the last one runs to the strip's right edge.
    std::vector<int32_t> markers;
    int32_t x = 0;
    for (int32_t i = 0; i < 256; ++i) {
        markers.push_back(x);
        x += i % 3 + 1;
    }
    StripFixture fixture(makeStrip(x + 5, 7, markers));
    PictureFont& glyphs = fixture.glyphs();
    EXPECT_EQ(glyphs.fixedWidth, 0);
    EXPECT_EQ(glyphs.lineHeight, 6);
    EXPECT_EQ(glyphs.widths[0], 1);
    EXPECT_EQ(glyphs.widths[2], 3);
    EXPECT_EQ(glyphs.widths[255], 255 % 3 + 1 + 5);
    EXPECT_EQ(glyphs.positions[4], markers[4]);
    EXPECT_EQ(fixture.font.getTextWidth("\x01\x02"), 5);
    EXPECT_EQ(glyphs.getCharWidth(300), glyphs.widths[63]);

    // Cut from below the marker row.
    auto canvas = std::make_unique<Picture>();
    ASSERT_TRUE(canvas->setSize(10, 8, true));
    canvas->clear(kBackground);
    fixture.font.drawText(*canvas, 0, 0, 10, 8, "\x02");
    EXPECT_EQ(canvas->pixels()[0], 0xFF000000u | uint32_t(markers[2] + 1));
    EXPECT_EQ(canvas->pixels()[2], 0xFF000000u | uint32_t(markers[2] + 3));
    EXPECT_EQ(canvas->pixels()[3], kBackground);
    EXPECT_EQ(canvas->pixels()[6 * 10], kBackground);
}

// A strip has glyphs for the codes 0 to 255 only: a byte that is no UTF-8
// (read as U+FFFD) shows as its "?", one glyph per byte.
TEST(PictureFont, EachByteThatIsNoUTF8IsItsQuestionMark)
{
    std::vector<int32_t> markers;
    for (int32_t i = 0; i < 256; ++i) markers.push_back(i * 3 + (i > 63 ? 2 : 0)); // "?" is 5 wide, the rest 3
    StripFixture fixture(makeStrip(256 * 3 + 2, 7, markers));
    EXPECT_EQ(fixture.font.getTextWidth("A\xE9\xC0\xAF"), fixture.font.getTextWidth("A???"));
    EXPECT_EQ(fixture.font.fitText("\xE9" "B", 5, true), 1);
    const auto drawn = [&](const char* text) {
        auto canvas = std::make_unique<Picture>();
        EXPECT_TRUE(canvas->setSize(24, 8, true));
        canvas->clear(kBackground);
        fixture.font.drawText(*canvas, 0, 0, 24, 8, text);
        return std::vector<uint32_t>(canvas->pixels(), canvas->pixels() + 24 * 8);
    };
    EXPECT_EQ(drawn("A\xE9\xC0\xAF"), drawn("A???"));
    EXPECT_NE(drawn("A\xE9"), drawn("A"));
}

TEST(PictureFont, DrawingStopsOnceTheWidthIsUsed)
{
    StripFixture fixture(makeStrip(2560, 9, {}));
    auto canvas = std::make_unique<Picture>();
    ASSERT_TRUE(canvas->setSize(60, 10, true));
    canvas->clear(kBackground);
    fixture.font.drawText(*canvas, 0, 0, 25, 10, "ABCDE");
    // Clipped to the 25 columns, so the third glyph shows its first half only.
    EXPECT_NE(canvas->pixels()[24], kBackground);
    EXPECT_EQ(canvas->pixels()[25], kBackground);
    EXPECT_EQ(fixture.font.fitText("ABCDE", 25, true), 2);
    EXPECT_EQ(fixture.font.fitText("ABCDE", 25, false), 2); // exactly half is not more than half
    EXPECT_EQ(fixture.font.fitText("ABCDE", 26, false), 3);
}

TEST(PictureFont, ANewStripOrRoundingReachesTheGlyphFont)
{
    StripFixture fixture(makeStrip(2560, 9, {}));
    fixture.pictures.add(2, makeStrip(1280, 6, {}));
    fixture.font.setStripPictureId(2);
    EXPECT_EQ(fixture.glyphs().cellWidth, 5);
    EXPECT_EQ(fixture.font.getLineHeight(), 6);
    EXPECT_EQ(fixture.pictures.useCount(1), 0);
    EXPECT_EQ(fixture.pictures.useCount(2), 1);
    fixture.font.setWidthRounding(0);
    EXPECT_EQ(fixture.glyphs().widthRounding, 0);
    fixture.font.setKind(Font::kNoGlyphs);
    EXPECT_EQ(fixture.font.normalFont, nullptr);
    EXPECT_EQ(fixture.pictures.useCount(2), 0);
}

TEST(Font, WithoutGlyphFontsItOnlyFillsAndDrawsTheCursor)
{
    OV::VUX::TESTS::StockPictures pictures;
    OV::VUX::FontManager fonts{&pictures};
    Font font;
    font.kind = Font::kNoGlyphs;
    font.backgroundColour = 0xFF112233;
    EXPECT_TRUE(font.create(&pictures, &fonts));
    auto canvas = std::make_unique<Picture>();
    ASSERT_TRUE(canvas->setSize(8, 8, true));
    canvas->clear(kBackground);
    font.drawText(*canvas, 0, 0, 8, 8, "abc");
    EXPECT_EQ(canvas->pixels()[0], kBackground);
    font.fillBackground(*canvas, 0, 0, 2, 2);
    EXPECT_EQ(canvas->pixels()[9], 0xFF112233u);
    EXPECT_EQ(font.getTextWidth("abc"), 0);

    // An unknown kind fails and leaves the font without a picture manager it never had.
    Font odd;
    odd.kind = 5;
    EXPECT_FALSE(odd.create(&pictures, &fonts));
    EXPECT_EQ(odd.pictureManager, nullptr);
}

} // namespace picture_font_test

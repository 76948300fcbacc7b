/*
 * Checks how TrueType fonts draw, measure and fit text, and how their faces are shared and
 * released. Fonts come from a fixture that owns the picture and font managers; creating a font
 * takes references on a sized face, which in turn holds the font data, and the use counts in the
 * managers show when both go. Drawing is judged against golden pictures, by counting pixels of one
 * colour, or against a second drawing that must come out identical. Blending and advance rounding
 * are tested as plain functions with worked numbers.
 */
#include "FontTestResources.h"

#include "BesideProgram.h"
#include "GoldenPicture.h"
#include "uia/Picture.h"
#include "vux/resource/Font.h"
#include "vux/resource/FontManager.h"
#include "vux/resource/PictureManager.h"
#include "vux/resource/SizedFontData.h"
#include "vux/resource/TrueTypeFont.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <vector>

namespace true_type_font_test {

using OV::UIA::Picture;
using OV::VUX::Font;
using OV::VUX::DETAIL::SizedFontDataManager;
using OV::VUX::DETAIL::TrueTypeFont;

constexpr uint32_t kWhite = 0xFFFFFFFF;

std::unique_ptr<Picture> canvas(int32_t width, int32_t height, uint32_t colour)
{
    auto picture = std::make_unique<Picture>();
    EXPECT_TRUE(picture->setSize(width, height, true));
    picture->clear(colour);
    return picture;
}

// A TrueType font of "TTFd" data at a pixel size, made as the font resources make it.
struct FaceFixture {
    // Runs after both managers are constructed, so the font data is registered before the first
    // font asks for it.
    FaceFixture() { font_test::registerFontResources(); }
    // A font counts as a user in these managers until it is destroyed, so it must not outlive the
    // fixture. Tests declare the fixture first, which makes their fonts go first.
    std::unique_ptr<Font> font(uint32_t dataId, int32_t pixelSize)
    {
        auto made = std::make_unique<Font>();
        made->kind = Font::kTrueTypeFont;
        made->fontDataId = dataId;
        made->pixelSize = pixelSize;
        // The result is not checked here: tests of sizes and data without a face look at a null
        // normalFont instead.
        made->create(&pictures, &fonts);
        return made;
    }
    // Declared before fonts, which is given its address, so it is built first and destroyed last.
    OV::VUX::PictureManager pictures;
    OV::VUX::FontManager fonts{&pictures};
};

// References were made with FreeType 2.12.1; there the coverage is exact. Other
// versions rasterise edges slightly differently: up to 40 levels on at most 3% of the pixels.
void expectMatchesGolden(const Picture& picture, const std::string& name)
{
    const bool sameFreeType = FREETYPE_MAJOR == 2 && FREETYPE_MINOR == 12 && FREETYPE_PATCH == 1;
    // Whole-number arithmetic rounds the allowance down: the 200 by 84 canvas has 16800 pixels and
    // may differ in 504, the 60 by 16 one has 960 and may differ in 28.
    const size_t allowed = sameFreeType ? 0 : size_t(picture.width()) * size_t(picture.height()) * 3 / 100;
    testing_support::expectMatchesGoldenPicture(picture.pixels(), picture.width(), picture.height(),
                                                testing_support::besideProgramText(OVVUXRESOURCE_TEST_DATA), name,
                                                "ovvuxresource_tests", sameFreeType ? 0 : 40, allowed);
}

// One canvas collects several drawings, with y moved down by each font's own line height, so a
// changed line height shifts the rows below and fails the comparison too.
TEST(TrueTypeFont, TextMatchesItsGoldenCoverage)
{
    FaceFixture faces;
    auto picture = canvas(200, 84, kWhite);
    int32_t y = 2;
    for (int32_t size : {10, 13, 15}) {
        auto font = faces.font(1, size);
        ASSERT_NE(font->normalFont, nullptr) << size;
        font->textColour = 0xFF102040;
        // The text mixes one-byte, two-byte and three-byte UTF-8 characters, so decoding is
        // covered along with the coverage.
        font->drawText(*picture, 2, y, 196, 80, "Tessaro: Gr\xC3\xA4tsche \xE2\x99\xAA 0123");
        y += font->getLineHeight();
    }
    // Highlighted on its background, clipped at the rectangle's right edge; the bold face in red.
    auto font = faces.font(1, 12);
    font->backgroundColour = 0xFF3050A0;
    font->highlightColour = 0xFFFFFFFF;
    font->drawHighlightedText(*picture, 2, y, 60, font->getLineHeight(), "Highlighted words");
    auto bold = faces.font(2, 12);
    bold->textColour = 0xFFC00000;
    // Drawing ends at the line feed; the words after it would show up as a difference from the
    // golden picture.
    bold->drawText(*picture, 70, y, 128, 20, "Bold\nnot this");
    expectMatchesGolden(*picture, "dejavu_sans_text");

    // With the picture's alpha mode on the coverage becomes the pixel's alpha.
    auto clear = canvas(60, 16, 0);
    clear->setAlphaMode(true);
    font->textColour = 0xFF000000;
    font->drawText(*clear, 1, 1, 58, 14, "Alpha");
    expectMatchesGolden(*clear, "dejavu_sans_alpha");
}

TEST(TrueTypeFont, CoverageBlendsByTheAlphaMode)
{
    // The text colour's own alpha, 0x33, appears in no result. On opaque white, coverage 128 mixes
    // red 0x20 to (32*128 + 255*127) / 255 = 143, which is 0x8F. With the alpha mode off the
    // result stays opaque there, while an all-zero destination takes the unmixed colour with the
    // coverage as its alpha. With the mode on the colour is mixed even with zero: coverage 64
    // turns 0x20 into 8, and the alpha becomes 0x40.
    struct Case {
        uint32_t destination, coverage;
        bool alphaMode;
        uint32_t expected;
    };
    const Case cases[] = {
        {0xFFFFFFFF, 255, false, 0xFF204060},
        {0xFFFFFFFF, 128, false, 0xFF8F9FAF},
        {0x00000000, 128, false, 0x80204060},
        {0xFFFFFFFF, 128, true, 0x808F9FAF},
        {0x00000000, 64, true, 0x40081018},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TrueTypeFont::blendCoverage(c.destination, 0x33204060, c.coverage, c.alphaMode), c.expected)
            << std::hex << c.destination << " " << c.coverage << " " << c.alphaMode;
}

TEST(TrueTypeFont, AdvancesRoundByTheWidthRounding)
{
    // Advances are in 64ths of a pixel, so 352 is 5.5. Rounding 0 goes down, 2 goes up and 3 goes
    // to the nearest, where 5.5 becomes 6 but 4.5 becomes 4. Any fallback could be passed as the
    // last argument; -1 is used because no rounded advance here can equal it.
    struct Case {
        int32_t advance; // 26.6
        int32_t rounding, expected;
    };
    const Case cases[] = {
        {352, 0, 5}, {352, 1, 6}, {352, 2, 6}, {352, 3, 6}, // 5.5 px
        {288, 3, 4}, {288, 0, 4}, {288, 2, 5},             // 4.5 px: ties to even
        {336, 0, 5}, {336, 3, 5}, {336, 2, 6},             // 5.25 px
        {352, 7, -1},                                      // unknown: the cell width
    };
    for (const Case& c : cases)
        EXPECT_EQ(TrueTypeFont::roundedAdvance(c.advance, c.rounding, -1), c.expected) << c.advance << " " << c.rounding;
}

TEST(TrueTypeFont, MeasureAndFitStopAtALineFeed)
{
    FaceFixture faces;
    auto font = faces.font(1, 13);
    const int32_t ab = font->getTextWidth("ab");
    const int32_t c = font->getTextWidth("c");
    // The widths below are built from c and c / 2; a "c" this narrow would let the cases around
    // its middle run into each other.
    ASSERT_GT(c, 3);
    EXPECT_EQ(font->getTextWidth("ab\ncd"), ab);
    // The second argument limits the bytes measured, and -1 further down measures the whole
    // string.
    EXPECT_EQ(font->getTextWidth("abcd", 2), ab);
    EXPECT_EQ(font->getTextWidth("a\xC3\xA4", -1), font->getTextWidth("a") + font->getTextWidth("\xC3\xA4"));

    // With roundDown a character must fit whole; without it, it counts once more than half lies
    // inside. If c were 6, a width of ab + 5 would give 2 bytes rounding down and 3 otherwise, and
    // ab + 2 would give 2.
    struct Case {
        int32_t width;
        bool roundDown;
        int32_t bytes;
    };
    const Case cases[] = {
        {ab + c, true, 3},
        {ab + c - 1, true, 2},
        {ab + c - 1, false, 3},     // the "c" lies more than half inside
        {ab + c / 2 - 1, false, 2}, // less than half of it would show
        {ab + c * 3, false, 3},     // the line feed ends the line
        {0, false, 0},
    };
    for (const Case& k : cases)
        EXPECT_EQ(font->fitText("abc\ndef", k.width, k.roundDown), k.bytes) << k.width << " " << k.roundDown;
}

TEST(TrueTypeFont, AMissingCharacterIsAQuestionMark)
{
    FaceFixture faces;
    auto font = faces.font(1, 14);
    const char* const missing = "\xF4\x8F\xBF\xBD"; // U+10FFFD, private use
    EXPECT_EQ(font->getTextWidth(missing), font->getTextWidth("?"));
    auto drawn = canvas(20, 20, kWhite);
    auto question = canvas(20, 20, kWhite);
    font->drawText(*drawn, 2, 2, 18, 18, missing);
    font->drawText(*question, 2, 2, 18, 18, "?");
    // 400 is the whole 20 by 20 canvas, so a stray pixel outside the glyph fails as well.
    EXPECT_EQ(std::vector<uint32_t>(drawn->pixels(), drawn->pixels() + 400),
              std::vector<uint32_t>(question->pixels(), question->pixels() + 400));

    // A character above the first plane keeps its own glyph beside the one that
    // shares its low 16 bits under another render mode.
    auto& sized = *static_cast<TrueTypeFont&>(*font->normalFont).sizedData;
    // If the glyph cache put the render mode directly above 16 bits of character, mode 1 with
    // 0x0300 would give 0x10300, the same key as this character in mode 0.
    const auto* oldItalicA = sized.getGlyph(0x10300, 0);
    const auto* grave = sized.getGlyph(0x0300, 1); // the combining grave accent
    ASSERT_NE(oldItalicA, nullptr);
    ASSERT_NE(grave, nullptr);
    EXPECT_NE(oldItalicA, grave);
    EXPECT_NE(oldItalicA, sized.getGlyph('?', 0));
    // Comparing with the accent's own mode 0 glyph shows that the mode 1 entry holds the accent
    // and not the other character's shape.
    EXPECT_EQ(grave->advance, sized.getGlyph(0x0300, 0)->advance);
    EXPECT_EQ(grave->width, sized.getGlyph(0x0300, 0)->width);
    // Looked up again after other glyphs were added: the cached glyph must still be at the same
    // address.
    EXPECT_EQ(sized.getGlyph(0x10300, 0), oldItalicA);
}

TEST(TrueTypeFont, FontsOfOneDataAndSizeShareTheirFace)
{
    FaceFixture faces;
    const uint64_t key = SizedFontDataManager::key(1, 11);
    auto first = faces.font(1, 11);
    auto second = faces.font(1, 11);
    auto other = faces.font(1, 12);
    const auto* firstFace = static_cast<TrueTypeFont&>(*first->normalFont).sizedData;
    EXPECT_EQ(static_cast<TrueTypeFont&>(*second->normalFont).sizedData, firstFace);
    EXPECT_NE(static_cast<TrueTypeFont&>(*other->normalFont).sizedData, firstFace);
    EXPECT_EQ(faces.fonts.sizedFontDataManager->useCount(key), 2);
    // The data is counted by sized face, not by font: three fonts are alive, but they use two
    // faces, of 11 and 12 pixels.
    EXPECT_EQ(faces.fonts.fontDataManager->useCount(1), 2);

    first.reset();
    EXPECT_EQ(faces.fonts.sizedFontDataManager->useCount(key), 1);
    // Drawing after the first font has gone proves that the shared face outlives it; some of the
    // 800 pixels must no longer be white.
    auto picture = canvas(40, 20, kWhite);
    second->drawText(*picture, 0, 0, 40, 20, "ok");
    EXPECT_NE(std::count(picture->pixels(), picture->pixels() + 40 * 20, kWhite), 40 * 20);

    second.reset();
    other.reset();
    EXPECT_EQ(faces.fonts.sizedFontDataManager->useCount(key), 0);
    EXPECT_EQ(faces.fonts.fontDataManager->useCount(1), 0);
}

TEST(TrueTypeFont, TheFontSetMarksTheFaceManagersLoadedAndUnloadingEndsEveryFace)
{
    font_test::registerFontResources();
    OV::VUX::PictureManager pictures;
    OV::VUX::FontManager fonts{&pictures};
    ASSERT_TRUE(pictures.loadSet(0));
    // Captured so that the message about the missing set stays out of the test output.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(fonts.loadSet(404)) << "no such set";
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(fonts.fontDataManager->isLoaded());
    EXPECT_FALSE(fonts.sizedFontDataManager->isLoaded());

    ASSERT_TRUE(fonts.loadSet(1));
    EXPECT_TRUE(fonts.fontDataManager->isLoaded());
    EXPECT_TRUE(fonts.sizedFontDataManager->isLoaded());

    // Still held when the set goes: its face and data go with it.
    Font* held = fonts.acquire(10);
    ASSERT_NE(held, nullptr);
    ASSERT_NE(held->normalFont, nullptr);
    const uint64_t key = SizedFontDataManager::key(1, 12);
    EXPECT_EQ(fonts.sizedFontDataManager->useCount(key), 1);
    EXPECT_EQ(fonts.fontDataManager->useCount(1), 1);
    // The font is deliberately not released first. Its entry is gone after this call, so held must
    // not be used below.
    fonts.unloadAll();
    EXPECT_FALSE(fonts.isLoaded());
    EXPECT_FALSE(fonts.fontDataManager->isLoaded());
    EXPECT_FALSE(fonts.sizedFontDataManager->isLoaded());
    EXPECT_EQ(fonts.findEntry(10), nullptr);
    EXPECT_EQ(fonts.sizedFontDataManager->useCount(key), 0);
    EXPECT_EQ(fonts.fontDataManager->findEntry(1), nullptr);

    // The empty set loads them again, and faces are made anew.
    ASSERT_TRUE(fonts.loadSet(0));
    EXPECT_TRUE(fonts.sizedFontDataManager->isLoaded());
    ASSERT_NE(fonts.acquire(10), nullptr);
    EXPECT_EQ(fonts.sizedFontDataManager->useCount(key), 1);
    fonts.unloadAll();
    pictures.unloadAll();
}

TEST(TrueTypeFont, SizesAndDataWithoutAFaceGiveNoGlyphs)
{
    FaceFixture faces;
    struct Case {
        uint32_t dataId;
        int32_t pixelSize;
    };
    // A zero size, a negative size and an id without font data must leave the font without a face,
    // and measuring must then answer 0 instead of reaching for one.
    for (const Case& c : {Case{1, 0}, Case{1, -3}, Case{77, 12}}) {
        auto font = faces.font(c.dataId, c.pixelSize);
        EXPECT_EQ(font->normalFont, nullptr) << c.dataId << " " << c.pixelSize;
        EXPECT_EQ(font->getTextWidth("abc"), 0);
    }
    // A pixel size past 8 bits is a size of its own, not another font's.
    auto large = faces.font(1, 256 + 12);
    auto small = faces.font(1, 12);
    ASSERT_NE(large->normalFont, nullptr);
    EXPECT_GT(large->getLineHeight(), 10 * small->getLineHeight());

    auto font = faces.font(1, 12);
    // A font that lost its face through an unusable size must get one back when a valid size
    // follows.
    font->setPixelSize(0);
    EXPECT_EQ(font->normalFont, nullptr);
    font->setPixelSize(12);
    EXPECT_NE(font->normalFont, nullptr);
}

TEST(TrueTypeFont, AHighlightFaceDrawsWithoutTheBackground)
{
    FaceFixture faces;
    auto font = faces.font(1, 12);
    font->highlightFontDataId = 2;
    // The fixture already created this font; creating it again is what makes the changed highlight
    // data take effect.
    ASSERT_TRUE(font->create(&faces.pictures, &faces.fonts));
    ASSERT_NE(font->highlightFont, nullptr);
    font->backgroundColour = 0xFF0000FF;
    font->highlightColour = 0xFFFF0000;
    auto picture = canvas(60, 20, kWhite);
    font->drawHighlightedText(*picture, 0, 0, 60, 20, "Bold");
    const uint32_t* pixels = picture->pixels();
    // Pure background pixels would mean the rectangle was filled. Pure red ones come from fully
    // covered pixels, since edges blend with the white.
    EXPECT_EQ(std::count(pixels, pixels + 60 * 20, 0xFF0000FFu), 0);
    EXPECT_GT(std::count(pixels, pixels + 60 * 20, 0xFFFF0000u), 10);

    // Without a highlight face the normal one draws on the background.
    font->highlightFontDataId = 0;
    ASSERT_TRUE(font->create(&faces.pictures, &faces.fonts));
    // Creating the font again must also give back the bold face it held, or the count would stay
    // at 1.
    EXPECT_EQ(faces.fonts.sizedFontDataManager->useCount(SizedFontDataManager::key(2, 12)), 0);
    font->drawHighlightedText(*picture, 0, 0, 60, 20, "Bold");
    EXPECT_GT(std::count(pixels, pixels + 60 * 20, 0xFF0000FFu), 100);
}

// Names from files and file names may hold any bytes: each byte that starts no
// valid sequence is measured, fitted and drawn as one U+FFFD, with DejaVu's own
// glyph for it (not the "?" of a missing character).
TEST(TrueTypeFont, EachByteThatIsNoUTF8IsOneReplacementCharacter)
{
    FaceFixture faces;
    auto font = faces.font(1, 12);
    auto& sized = *static_cast<TrueTypeFont&>(*font->normalFont).sizedData;
    // The replacement glyph must exist and differ from "?" in shape and width, otherwise the
    // comparisons below could not tell the two fallbacks apart.
    ASSERT_NE(sized.getGlyph(0xFFFD, font->renderMode), nullptr);
    EXPECT_NE(sized.getGlyph(0xFFFD, font->renderMode), sized.getGlyph('?', font->renderMode));
    EXPECT_NE(font->getTextWidth("\xEF\xBF\xBD"), font->getTextWidth("?"));

    struct Case {
        const char* bad;
        const char* shown;
    };
    // Replacements are counted by byte, not by broken sequence: the surrogate's three bytes give
    // three. Literals are split before "b" because a hex escape takes in every hex digit that
    // follows, and "\x82b" would be read as one escape.
    const Case cases[] = {
        {"caf\xE9", "caf\xEF\xBF\xBD"},                                   // Latin-1
        {"a\xC0\xAF", "a\xEF\xBF\xBD\xEF\xBF\xBD"},                       // overlong
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},         // surrogate
        {"\xE2\x82" "b", "\xEF\xBF\xBD\xEF\xBF\xBD" "b"},                  // cut short
        {"\xBF\xFF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                         // no lead byte
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bad));
        EXPECT_EQ(font->getTextWidth(c.bad), font->getTextWidth(c.shown));
        auto drawn = canvas(60, 20, kWhite);
        auto expected = canvas(60, 20, kWhite);
        font->drawText(*drawn, 1, 1, 58, 18, c.bad);
        font->drawText(*expected, 1, 1, 58, 18, c.shown);
        EXPECT_EQ(std::vector<uint32_t>(drawn->pixels(), drawn->pixels() + 60 * 20),
                  std::vector<uint32_t>(expected->pixels(), expected->pixels() + 60 * 20));
    }

    // Fitting counts the bad byte as one character of the replacement's width.
    const int32_t ab = font->getTextWidth("ab");
    const int32_t replacement = font->getTextWidth("\xEF\xBF\xBD");
    // The count returned is in bytes of the input, so the bad byte adds 1 and not the 3 bytes of
    // U+FFFD; one pixel less and it no longer fits.
    EXPECT_EQ(font->fitText("ab\xFF" "cd", ab + replacement, true), 3);
    EXPECT_EQ(font->fitText("ab\xFF" "cd", ab + replacement - 1, true), 2);
}

} // namespace true_type_font_test

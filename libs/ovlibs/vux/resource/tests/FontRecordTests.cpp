/*
 * Checks the stored form of fonts in both directions, and the FontManager that builds fonts from
 * it. Two helpers carry a Font through a memory stream: one returns the bytes the writer made, the
 * other feeds bytes to the reader. The record tests compare these with golden word lists, while
 * the manager tests acquire registered "FNT" resources, which must be registered before the first
 * acquisition. A short record is an ordinary failure, but a version that is too new ends the
 * process, so those cases run as death tests.
 */
#include "FontTestResources.h"

#include "gp/MemoryStream.h"
#include "vux/resource/Font.h"
#include "vux/resource/FontManager.h"
#include "vux/resource/FontRecord.h"
#include "vux/resource/PictureManager.h"

#include <gtest/gtest.h>

namespace font_record_test {

using OV::VUX::Font;
using font_test::words;

// Copies the bytes from the start to the write position, because the stream and its memory end
// with this function. The checks are EXPECT, since ASSERT needs a function that returns void.
std::vector<uint8_t> written(const Font& font)
{
    OV::GP::MemoryStream stream;
    EXPECT_TRUE(stream.open(OV::GP::kModeWrite, 16, 2.0f));
    EXPECT_TRUE(OV::VUX::writeFontRecord(stream, font));
    const uint8_t* data = stream.memory().data();
    return {data, data + stream.memory().position()};
}

// Returns the reader's own result instead of checking it, so that a test can also expect a
// refusal.
bool readBack(const std::vector<uint8_t>& bytes, Font& font)
{
    OV::GP::MemoryStream stream;
    EXPECT_TRUE(stream.openConstBuffer(bytes.data(), bytes.size()));
    return OV::VUX::readFontRecord(stream, font);
}

TEST(FontRecord, WritesTheNewestVersionByKind)
{
    struct Case {
        int32_t kind;
        std::vector<uint8_t> golden;
    };
    const Case cases[] = {
        // version, kind, three references (kind 1, id), background, cursor, rounding, render mode: 48 bytes
        {0, words({3, 0, 1, 7, 1, 8, 1, 9, 0x80FFFFFF, 0xFF112233, 2, 1})},
        {1, words({3, 1, 1, 7, 1, 8, 1, 9, 0x80FFFFFF, 0xFF112233, 2, 1})},
        // a TrueType font adds data id, pixel size, text and highlight colours: 64 bytes
        {2, words({3, 2, 1, 7, 1, 8, 1, 9, 0x80FFFFFF, 0xFF112233, 4, 13, 0xFF445566, 0x10203040, 2, 1})},
    };
    // Every field is set for every kind. Kinds 0 and 1 thus also show that data id, pixel size,
    // text colour and highlight colour are left out of their records.
    for (const Case& c : cases) {
        Font font;
        font.kind = c.kind;
        font.stripPicture.setId(7);
        font.highlightStripPicture.setId(8);
        font.cursorPicture.setId(9);
        font.backgroundColour = 0x80FFFFFF;
        font.cursorColour = 0xFF112233;
        font.fontDataId = 4;
        font.pixelSize = 13;
        font.textColour = 0xFF445566;
        font.highlightColour = 0x10203040;
        font.widthRounding = 2;
        font.renderMode = 1;
        EXPECT_EQ(written(font), c.golden) << c.kind;

        // Starts from a default Font, so equal bytes on the second writing mean that the reader
        // restored each field the record holds.
        Font back;
        ASSERT_TRUE(readBack(c.golden, back)) << c.kind;
        EXPECT_EQ(written(back), c.golden) << c.kind;
    }
}

TEST(FontRecord, OlderVersionsKeepTheDefaultsOfWhatTheyLack)
{
    struct Case {
        std::vector<uint8_t> bytes;
        uint32_t fontDataId;
        int32_t pixelSize, widthRounding;
    };
    // The numbers after the bytes are the expected data id, pixel size and rounding. 1, 10 and 3
    // are what a new Font has, so they show up wherever the record lacks the field; the last
    // record ends in rounding 0 and render mode 3, hence 0.
    const Case cases[] = {
        // Version 1 has no TrueType fields even for kind 2.
        {words({1, 2, 1, 7, 1, 0, 1, 0, 0, 0}), 1, 10, 3},
        {words({2, 2, 1, 7, 1, 0, 1, 0, 0, 0, 5, 14, 0xFF000000, 0}), 5, 14, 3},
        // Only TrueType records carry the face.
        {words({2, 0, 1, 7, 1, 0, 1, 0, 0, 0}), 1, 10, 3},
        {words({3, 0, 1, 7, 1, 0, 1, 0, 0, 0, 0, 3}), 1, 10, 0},
    };
    for (const Case& c : cases) {
        Font font;
        ASSERT_TRUE(readBack(c.bytes, font)) << c.bytes[0];
        EXPECT_EQ(font.stripPicture.id(), 7u);
        EXPECT_EQ(font.fontDataId, c.fontDataId) << c.bytes[0];
        EXPECT_EQ(font.pixelSize, c.pixelSize) << c.bytes[0];
        EXPECT_EQ(font.widthRounding, c.widthRounding) << c.bytes[0];
    }

    // The whole record is 12 words, 48 bytes; with 47 the last word, the render mode, is
    // incomplete and the read must fail.
    std::vector<uint8_t> cut = words({3, 0, 1, 7, 1, 0, 1, 0, 0, 0, 0, 3});
    cut.pop_back();
    Font font;
    EXPECT_FALSE(readBack(cut, font));
}

TEST(FontRecordDeathTest, ANewerVersionEndsTheProcessWithItsMessage)
{
    // In this style the child process runs the test binary again up to the death statement,
    // instead of going on from a bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::vector<uint8_t> newer = words({4, 0, 1, 0, 1, 0, 1, 0, 0, 0, 0, 0});
    EXPECT_EXIT(
        {
            Font font;
            readBack(newer, font);
        },
        ::testing::ExitedWithCode(1), "Invalid Font resource version!");
}

TEST(FontManager, ReadsFontsFromTheirResources)
{
    font_test::registerFontResources();
    OV::VUX::PictureManager pictures;
    OV::VUX::FontManager fonts(&pictures);
    Font* font = fonts.acquire(10);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->kind, Font::kTrueTypeFont);
    EXPECT_EQ(font->pixelSize, 12);
    EXPECT_GT(font->getLineHeight(), 12);
    EXPECT_EQ(fonts.acquire(10), font);
    EXPECT_EQ(fonts.findEntry(10)->refCount, 2);

    // A missing or short record is no font; without pictures there are no fonts at all.
    EXPECT_EQ(fonts.acquire(99), nullptr);
    // Resource 13 has 50 of its 64 bytes, so it ends inside the thirteenth word, the text colour.
    EXPECT_EQ(fonts.acquire(13), nullptr);
    OV::VUX::FontManager withoutPictures;
    EXPECT_EQ(withoutPictures.acquire(10), nullptr);

    // A size of 0 makes a font that has no glyphs and measures nothing.
    Font* empty = fonts.acquire(11);
    // The acquisition succeeds although there are no glyphs: a non-null Font does not promise a
    // normalFont.
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->normalFont, nullptr);
    EXPECT_EQ(empty->getTextWidth("abc"), 0);
    EXPECT_EQ(empty->getLineHeight(), 0);
}

TEST(FontManagerDeathTest, ANewerFontResourceEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    font_test::registerFontResources();
    EXPECT_EXIT(
        {
            OV::VUX::PictureManager pictures;
            OV::VUX::FontManager fonts(&pictures);
            fonts.acquire(12);
        },
        ::testing::ExitedWithCode(1), "Invalid Font resource version!");
}

} // namespace font_record_test

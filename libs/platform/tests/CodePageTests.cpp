/*
 * Checks code page conversion and single code point case mapping on fixed examples, with one
 * helper turning bytes back into UTF-16 for comparison.
 */
#include "platform/CaseMapping.h"
#include "platform/CodePage.h"

#include <gtest/gtest.h>

#include <string>

using platform::CodePage;

namespace {

// Reserves one UTF-16 unit per byte, then shrinks to the count returned: the two bytes C3 A4
// reserve two units and keep one.
std::u16string decode(CodePage codePage, const std::string& bytes)
{
    std::u16string out(bytes.size(), u'\0');
    out.resize(platform::decodeCodePage(codePage, bytes.data(), bytes.size(), out.data()));
    return out;
}

} // namespace

TEST(CodePage, UnpairedSurrogatesAreDroppedWithoutAReplacement)
{
    std::u16string text = u"a";
    text += char16_t(0xDC00);
    text += u"b";
    text += char16_t(0xD800);
    for (CodePage codePage : {CodePage::Windows1252, CodePage::MacRoman, CodePage::UTF7, CodePage::UTF8}) {
        // Starts true, so the encoder must clear the flag itself for the check below to pass.
        bool replaced = true;
        const std::string bytes = platform::encodeCodePage(codePage, text.data(), text.size(), &replaced);
        EXPECT_EQ(u"ab", decode(codePage, bytes)) << static_cast<int>(codePage);
        EXPECT_FALSE(replaced) << static_cast<int>(codePage);
    }
}

TEST(CodePage, BrokenInputDoesNotSpoilTheNextConversion)
{
    // An unfinished UTF-7 run and a truncated UTF-8 sequence at the end.
    EXPECT_EQ(u"a", decode(CodePage::UTF7, "a+AO"));
    // AOQ carries 18 bits, the unit 00E4 and two of padding. The AO above carries only 12, too few
    // for a unit.
    EXPECT_EQ(u"\u00E4", decode(CodePage::UTF7, "+AOQ-"));
    EXPECT_EQ(u"ab", decode(CodePage::UTF8, "a\xFF" "b\xC3"));
    EXPECT_EQ(u"\u00E4", decode(CodePage::UTF8, "\xC3\xA4"));
    EXPECT_EQ(u"", decode(CodePage::Windows1252, ""));
}

TEST(CaseMapping, SingleCodePoints)
{
    EXPECT_EQ(U'A', platform::toUpperCodePoint(U'a'));
    EXPECT_EQ(U'\u00C4', platform::toUpperCodePoint(U'\u00E4'));
    EXPECT_EQ(U'\u0391', platform::toUpperCodePoint(U'\u03B1'));
    EXPECT_EQ(U'\u00DF', platform::toUpperCodePoint(U'\u00DF'));
    EXPECT_EQ(U'1', platform::toUpperCodePoint(U'1'));
    EXPECT_EQ(U'z', platform::toLowerCodePoint(U'Z'));
    EXPECT_EQ(U'\u00E4', platform::toLowerCodePoint(U'\u00C4'));
    // One-way: the capital sharp s lowers to U+00DF, which has no single capital above.
    EXPECT_EQ(U'\u00DF', platform::toLowerCodePoint(U'\u1E9E'));
}

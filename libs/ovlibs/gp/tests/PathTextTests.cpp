/*
 * Converts paths between UTF-8 and UTF-16 in both directions and checks that malformed text raises
 * std::system_error instead of being repaired. Good input has to survive the round trip unchanged.
 */
#include "gp/PathText.h"

#include <gtest/gtest.h>

#include <string>
#include <system_error>

using OV::GP::utf8ToWidePath;
using OV::GP::widePathToUtf8;

namespace {

TEST(PathText, ConvertsBothWays)
{
    // Holds characters of two, three and four UTF-8 bytes; the last one needs a surrogate pair in
    // UTF-16.
    const std::string utf8 = "/S\xC3\xA4mples/\xE2\x99\xAA/\xF0\x9F\x8E\xB5.wav";
    const std::u16string wide = u"/S\u00e4mples/\u266a/\U0001F3B5.wav";
    EXPECT_EQ(utf8ToWidePath(utf8), wide);
    EXPECT_EQ(widePathToUtf8(wide), utf8);
    EXPECT_EQ(utf8ToWidePath(""), u"");
    EXPECT_EQ(widePathToUtf8(u""), "");

    std::string longText;
    for (int i = 0; i < 3000; ++i)
        longText += "\xC3\xA4/";
    // 3000 repeats of two wide characters, made from 9000 bytes.
    EXPECT_EQ(utf8ToWidePath(longText).size(), 6000u);
    EXPECT_EQ(widePathToUtf8(utf8ToWidePath(longText)), longText);
    // Embedded zero characters are part of the text.
    EXPECT_EQ(utf8ToWidePath(std::string("a\0b", 3)), std::u16string(u"a\0b", 3));
}

TEST(PathText, BrokenInputRaises)
{
    const std::string broken[] = {
        "\xC3",             // cut sequence
        "a\x80z",           // stray continuation byte
        "\xC0\xAF",         // overlong "/"
        "\xED\xA0\x80",     // surrogate
        "\xF4\x90\x80\x80", // past U+10FFFF
        "\xFF",
    };
    for (const std::string& text : broken) {
        SCOPED_TRACE(testing::PrintToString(text));
        try {
            utf8ToWidePath(text);
            ADD_FAILURE() << "no error";
        } catch (const std::system_error& e) {
            // A result of 0 means that the message starts with this text; what follows it is left
            // open.
            EXPECT_EQ(std::string(e.what()).rfind("boost::filesystem::path codecvt to wstring", 0), 0u);
        }
    }
    // A high surrogate with nothing after it, and a low one with no high one before it.
    for (const std::u16string& text : {std::u16string(1, u'\xD800'), std::u16string(u"a\xDC00")}) {
        EXPECT_THROW(widePathToUtf8(text), std::system_error);
    }
}

} // namespace

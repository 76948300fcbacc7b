#include "gp/TextConversion.h"

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

using namespace std::string_literals;
using namespace OV::GP;

TEST(TextConversion, ConvertFromUTF8ToEachTargetEncoding)
{
    struct Case {
        std::string utf8;
        int32_t encoding;
        std::string expected;
        bool replaced;
    };
    const std::vector<Case> cases = {
        {"\xE2\x82\xAC", kWindows1252, "\x80", false},
        {"\xE4\xB8\xAD", kWindows1252, "?", true},
        {"A\xC3\xA4\xE4\xB8\xAD" "B", kWindows1252Alt, "A\xE4?B", true},
        {"\xC3\xA4", kSystemAnsi, "\xE4", false},
        {"\xC3\xA4\xE2\x80\xA2", kMacRoman, "\x8A\xA5", false},
        {"\xE2\x80\xB0", kMacRoman, "\xE4", false},
        {"\xCE\xA9", kMacRoman, "\xBD", false},
        {"\xD0\x96", kMacRoman, "?", true},
        {"50%", kUTF7, "50%", false},
        {"\xC3\xA4%\xC3\xA4", kUTF7, "+AOQ-%+AOQ-", false},
        {"a+b", kUTF7, "a+-b", false},
        {"\xE4\xB8\xAD", kUTF7, "+Ti0-", false},
        {"\xC3\xA4%41", kPercentEncoded, "\xC3\xA4%41", false},
        {"a\xFF" "b\xE4\xB8\xAD", kUTF8, "ab\xE4\xB8\xAD", false},
        {"a\xFF" "b", kRawUTF8, "a\xFF" "b", false},
        // Up to the first NUL, except for raw bytes.
        {"ab\0c"s, kWindows1252, "ab", false},
        {"ab\0c"s, kRawUTF8, "ab\0c"s, false},
        {"", kWindows1252, "", false},
    };
    for (const Case& c : cases) {
        bool replaced = !c.replaced;
        EXPECT_EQ(c.expected, convertFromUTF8(c.utf8.data(), c.utf8.size(), c.encoding, &replaced))
            << "encoding " << c.encoding << " of \"" << c.utf8 << "\"";
        EXPECT_EQ(c.replaced, replaced) << "encoding " << c.encoding << " of \"" << c.utf8 << "\"";
    }
    EXPECT_EQ("\xE4", convertFromUTF8("\xC3\xA4", kNulTerminated, kWindows1252));
}

TEST(TextConversion, CodePagesRoundTrip)
{
    // Every byte of the single-byte pages, including those 1252 leaves undefined.
    for (int32_t encoding : {kWindows1252, kSystemAnsi, kMacRoman}) {
        std::string all;
        for (int byte = 1; byte < 256; ++byte)
            all.push_back(static_cast<char>(byte));
        const std::string utf8 = convertToUTF8(all.data(), all.size(), encoding);
        bool replaced = true;
        EXPECT_EQ(all, convertFromUTF8(utf8.data(), utf8.size(), encoding, &replaced)) << "encoding " << encoding;
        EXPECT_FALSE(replaced);
    }

    const std::string unicode = "Gr\xC3\xBC\xC3\x9F" "e ~\\+-% \xE4\xB8\xAD\xF0\x9F\x98\x80 a%41 + 1";
    for (int32_t encoding : {kUTF7, kUTF8, kPercentEncoded, kRawUTF8}) {
        const std::string encoded = convertFromUTF8(unicode.data(), unicode.size(), encoding);
        const int32_t back = encoding == kPercentEncoded ? kUTF8 : encoding;
        EXPECT_EQ(unicode, convertToUTF8(encoded.data(), encoded.size(), back)) << "encoding " << encoding;
    }

    // Long enough to need more than one pass through the converter's buffers.
    std::string longText;
    for (int i = 0; i < 5000; ++i)
        longText += "\xE4\xB8\xAD" "a%";
    const std::string utf7 = convertFromUTF8(longText.data(), longText.size(), kUTF7);
    EXPECT_EQ(longText, convertToUTF8(utf7.data(), utf7.size(), kUTF7));
}

TEST(TextConversion, ToASCII)
{
    EXPECT_EQ("abc", toASCII("abc"s));
    EXPECT_EQ("abc", toASCII("abc"));
    EXPECT_EQ("", toASCII("caf\xC3\xA9"s));
    EXPECT_EQ("", toASCII("caf\xC3\xA9"));
    EXPECT_EQ("", toASCII("ab\0c"s));
    EXPECT_EQ("", toASCII(static_cast<const char*>(nullptr)));
}

TEST(TextConversion, CaseMappingInPlace)
{
    struct Case {
        std::string text;
        bool upper;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"abc", true, "ABC"},
        {"\xC3\xA4\xC3\xB6\xC3\xBC stra\xC3\x9F" "e \xCE\xB1", true, "\xC3\x84\xC3\x96\xC3\x9C STRA\xC3\x9F" "E \xCE\x91"},
        {"\xC3\x84" "BC \xC3\x9E", false, "\xC3\xA4" "bc \xC3\xBE"},
        // U+0131 upper-cases to one byte: the walk ends there.
        {"ab\xC4\xB1" "cd", true, "AB\xC4\xB1" "cd"},
        // U+1E9E lower-cases to two bytes.
        {"Ab\xE1\xBA\x9E" "CD", false, "ab\xE1\xBA\x9E" "CD"},
        // Beyond the basic plane nothing changes.
        {"a\xF0\x90\x90\xA8" "b", true, "A\xF0\x90\x90\xA8" "B"},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        c.upper ? toUpperUTF8(text) : toLowerUTF8(text);
        EXPECT_EQ(c.expected, text) << c.text;
    }

    std::string range = "abcdef";
    toUpperUTF8(range, 2, 2);
    EXPECT_EQ("abCDef", range);

    std::string invalid = "ab\xFF";
    EXPECT_THROW(toUpperUTF8(invalid), std::out_of_range);
}

TEST(TextConversion, Utf8ToWide)
{
    EXPECT_EQ(u"a\u00E4\U0001F600", utf8ToWide("a\xC3\xA4\xF0\x9F\x98\x80"s));
    EXPECT_EQ(u"a\u00E4\U0001F600", utf8ToWide("a\xC3\xA4\xF0\x9F\x98\x80"));
    EXPECT_EQ(u"a\xDCC3" "b", utf8ToWide("a\xC3" "b")); // the broken byte is kept
    EXPECT_EQ(std::u16string(u"a\0b", 3), utf8ToWide("a\0b"s));
    EXPECT_EQ(u"", utf8ToWide(static_cast<const char*>(nullptr)));
}

TEST(TextConversion, HexDigitsAndUuids)
{
    const std::string digits = "0123456789abcdefABCDEF";
    for (size_t i = 0; i < digits.size(); ++i) {
        uint8_t value = 99;
        EXPECT_TRUE(hexDigitValue(digits[i], value)) << digits[i];
        EXPECT_EQ(i < 16 ? i : i - 6, value) << digits[i];
    }
    for (char32_t c : {U'g', U'G', U'/', U':', U'@', U'`', U' ', U'\uFF10', char32_t(0xFFFFFFE4)}) {
        uint8_t value = 99;
        EXPECT_FALSE(hexDigitValue(c, value));
        EXPECT_EQ(99, value);
    }

    std::array<uint8_t, 16> id{};
    for (size_t i = 0; i < id.size(); ++i)
        id[i] = static_cast<uint8_t>(i * 17);
    EXPECT_EQ("00112233-4455-6677-8899-aabbccddeeff", uuidToString(id));
}

TEST(TextConversion, Replacing)
{
    std::string text = "a.b.c";
    replaceChar(text, '.', '/');
    EXPECT_EQ("a/b/c", text);

    struct Case {
        std::string text;
        std::string search;
        std::string replacement;
        std::string expected;
    };
    const std::vector<Case> charCases = {
        {"a.b.", ".", "..", "a..b.."},
        {"a.b.", ".", "", "ab"},
        {"...", ".", "x.", "x.x.x."},
        {"abc", ".", "x", "abc"},
    };
    for (const Case& c : charCases) {
        std::string s = c.text;
        replaceCharWithText(s, c.search[0], c.replacement);
        EXPECT_EQ(c.expected, s) << c.text;
    }
    const std::vector<Case> textCases = {
        {"aaa", "a", "aa", "aaaaaa"},
        {"a-b-c", "-", " - ", "a - b - c"},
        {"aabb", "ab", "", "ab"},
        {"abcabc", "abc", "", ""},
        {"abc", "", "x", "abc"},
        {"abc", "abcd", "x", "abc"},
    };
    for (const Case& c : textCases) {
        std::string s = c.text;
        replaceAll(s, c.search, c.replacement);
        EXPECT_EQ(c.expected, s) << c.text << " / " << c.search;
    }
}

TEST(TextConversion, TrimWhitespace)
{
    struct Case {
        std::string text;
        bool lineBreaks, tabs, leading, trailing;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"\t x ", false, true, true, false, "x "},
        {"\t x ", false, false, true, true, "\t x"},
        {"\n\r x\f\x1C\x1F", true, false, true, true, "x"},
        {"\n x \n", false, true, true, true, "\n x \n"},
        {"\v\t \n\x1E", true, true, true, true, ""},
        {"  x  ", true, true, false, false, "  x  "},
        {"", true, true, true, true, ""},
    };
    for (const Case& c : cases) {
        std::string s = c.text;
        trimWhitespace(s, c.lineBreaks, c.tabs, c.leading, c.trailing);
        EXPECT_EQ(c.expected, s) << '"' << c.text << '"';
    }
}

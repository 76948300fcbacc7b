#include "gp/TextEncoding.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

using namespace std::string_literals;
using namespace OV::GP;

namespace {

constexpr size_t kNotFound = static_cast<size_t>(-1);

void expectInvalidUTF8(const std::function<void()>& action)
{
    try {
        action();
        ADD_FAILURE() << "no error raised";
    } catch (const std::out_of_range& error) {
        EXPECT_STREQ(kInvalidUTF8Message, error.what());
    }
}

} // namespace

TEST(TextEncoding, ConvertToUTF8FromEachSourceEncoding)
{
    struct Case {
        std::string bytes;
        int32_t encoding;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"A\xE4", kWindows1252, "A\xC3\xA4"},
        {"A\xE4", kWindows1252Alt, "A\xC3\xA4"},
        {"A\xE4", kSystemAnsi, "A\xC3\xA4"},
        {"\x80\x89", kWindows1252, "\xE2\x82\xAC\xE2\x80\xB0"},
        // Bytes 1252 leaves undefined keep their value as code point.
        {"\x81\x9D", kWindows1252, "\xC2\x81\xC2\x9D"},
        {"\x8A\xA5\xDB", kMacRoman, "\xC3\xA4\xE2\x80\xA2\xE2\x82\xAC"},
        {"A+ImIDkQ.", kUTF7, "A\xE2\x89\xA2\xCE\x91."},
        {"1 +- 1 = 2+ACU-", kUTF7, "1 + 1 = 2%"},
        {"%41%zz%4", kPercentEncoded, "A%zz%4"},
        {"%c3%a4%C3%A4", kPercentEncoded, "\xC3\xA4\xC3\xA4"},
        {"%E4", kPercentEncoded, ""},
        {"a+b%2", kPercentEncoded, "a+b%2"},
        {"%%41", kPercentEncoded, "%A"},
        {"a\xFF" "b", kRawUTF8, "ab"},
        // A broken sequence costs only its own byte, not the character after it.
        {"caf\xE9 bar", kRawUTF8, "caf bar"},
        {"\xC3" "b\xED\xA0\x80" "c\xC0\x80", kRawUTF8, "bc"},
        {"x\xC3\xA4\xF0\x9F\x98\x80", kUTF8, "x\xC3\xA4\xF0\x9F\x98\x80"},
        {"a\xFF" "b", 42, "ab"},
        // Code-page texts end at their first NUL; raw and percent-encoded ones use the count.
        {"ab\0cd"s, kWindows1252, "ab"},
        {"ab\0cd"s, kUTF8, "ab"},
        {"ab\0cd"s, kRawUTF8, "ab\0cd"s},
        {"a%00b"s, kPercentEncoded, "a\0b"s},
        {"", kWindows1252, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, convertToUTF8(c.bytes.data(), c.bytes.size(), c.encoding))
            << "encoding " << c.encoding << " of \"" << c.bytes << "\"";
}

TEST(TextEncoding, ConvertToUTF8StopsAtTheCountWithoutNul)
{
    const char text[] = {'a', 'b', 'c', '\xE4', 'e'};
    EXPECT_EQ("abc", convertToUTF8(text, 3, kWindows1252));
    EXPECT_EQ("abc\xC3\xA4", convertToUTF8(text, 4, kSystemAnsi));
    EXPECT_EQ("abc", convertToUTF8(text, 3, kUTF8));
    EXPECT_EQ("abc\xC3\xA4", convertToUTF8("abc\xE4", kNulTerminated, kWindows1252));
}

TEST(TextEncoding, ConvertToUTF8OfLongTexts)
{
    // Longer than any buffer on the stack.
    const std::string latin(100000, '\xE4');
    std::string expected;
    for (size_t i = 0; i < latin.size(); ++i)
        expected += "\xC3\xA4";
    EXPECT_EQ(expected, convertToUTF8(latin.data(), latin.size(), kWindows1252));

    std::string escaped;
    for (size_t i = 0; i < latin.size(); ++i)
        escaped += "%C3%A4";
    EXPECT_EQ(expected, convertToUTF8(escaped.data(), escaped.size(), kPercentEncoded));
}

TEST(TextEncoding, UnicodeFormsDropOnlyWhatIsBroken)
{
    std::u16string wide = u"a\U0001F600";
    wide += char16_t(0xD800); // unpaired high surrogate
    wide += u"b";
    wide += char16_t(0xDC00); // unpaired low surrogate
    wide += u"\u00E4";
    EXPECT_EQ("a\xF0\x9F\x98\x80" "b\xC3\xA4", toUTF8(wide));
    EXPECT_EQ("a\xF0\x9F\x98\x80" "b\xC3\xA4", toUTF8(wide.c_str()));
    EXPECT_EQ("a\xF0\x9F\x98\x80" "b\xC3\xA4", wideToUTF8(wide.c_str()));

    const std::u32string utf32 = {U'x', 0x110000, 0xD800, 0x20AC, 0x1F600};
    EXPECT_EQ("x\xE2\x82\xAC\xF0\x9F\x98\x80", toUTF8(utf32));
    EXPECT_EQ("x", toUTF8(utf32.data(), 2));

    EXPECT_EQ("ab\xC3\xA4", sanitizeUTF8("a\x80" "b\xC3\xA4\xC3"));
}

TEST(TextEncoding, AppendChecksCountedTextsOnly)
{
    std::string target = "x";
    appendUTF8(target, nullptr, 5);
    appendUTF8(target, "abc", 0);
    appendUTF16(target, nullptr, 3);
    appendUTF16(target, u"abc", 0);
    EXPECT_EQ("x", target);

    appendUTF8(target, "a\xFF" "bc", 3);
    EXPECT_EQ("xab", target);
    appendUTF8(target, "\xFF", kNulTerminated); // trusted as it is
    EXPECT_EQ("xab\xFF", target);

    std::string wide;
    appendUTF16(wide, u"\u00E4\u20AC", kNulTerminated);
    appendUTF16(wide, u"zz", 1);
    EXPECT_EQ("\xC3\xA4\xE2\x82\xAC" "z", wide);
}

TEST(TextEncoding, MapCodePointsInPlaceKeepsTheBuffer)
{
    std::string text = "Tessaro Application, a rather long text beyond any small-string buffer";
    const char* data = text.data();
    mapCodePoints(text, 0, text.size(), [](char32_t c) { return c >= U'a' && c <= U'z' ? c - 32 : c; });
    EXPECT_EQ("TESSARO APPLICATION, A RATHER LONG TEXT BEYOND ANY SMALL-STRING BUFFER", text);
    EXPECT_EQ(data, text.data());

    std::string range = "abcdef";
    mapCodePoints(range, 2, 100, [](char32_t c) { return c - 32; });
    EXPECT_EQ("abCDEF", range);
    mapCodePoints(range, 10, 2, [](char32_t c) { return c - 32; });
    EXPECT_EQ("abCDEF", range);
}

TEST(TextEncoding, MapCodePointsRebuildsWhenAWidthChanges)
{
    const auto widen = [](char32_t c) -> char32_t { return c == U'a' ? U'\u00E4' : c == U'b' ? U'B' : c; };
    std::string text = "[bab]b";
    mapCodePoints(text, 1, 3, widen);
    EXPECT_EQ("[B\xC3\xA4" "B]b", text);

    // Narrowing: U+0131 (two bytes) upper-cases to "I".
    std::string narrow = "x\xC4\xB1y\xC4\xB1z";
    mapCodePoints(narrow, 0, narrow.size(), [](char32_t c) -> char32_t { return c == 0x131 ? U'I' : c; });
    EXPECT_EQ("xIyIz", narrow);

    // A function result that is no code point leaves the character as it was.
    std::string kept = "ab";
    mapCodePoints(kept, 0, 2, [](char32_t c) -> char32_t { return c == U'a' ? 0xD800 : 0x110000; });
    EXPECT_EQ("ab", kept);
}

TEST(TextEncoding, MapCodePointsInPlaceStopsAtAWidthChange)
{
    const auto upper = [](char32_t c) -> char32_t { return c == 0x131 ? U'I' : c >= U'a' && c <= U'z' ? c - 32 : c; };
    std::string text = "ab\xC4\xB1" "cd";
    EXPECT_FALSE(mapCodePointsInPlace(text, 0, text.size(), upper));
    EXPECT_EQ("AB\xC4\xB1" "cd", text);
    std::string plain = "abc";
    EXPECT_TRUE(mapCodePointsInPlace(plain, 1, 5, upper));
    EXPECT_EQ("aBC", plain);
}

TEST(TextEncoding, MapCodePointsRaisesOnInvalidUTF8)
{
    for (const std::string& bad : {"ab\xC3"s, "ab\x80"s, "ab\xC0\x80"s, "ab\xED\xA0\x80"s, "ab\xF4\x90\x80\x80"s}) {
        std::string text = bad;
        expectInvalidUTF8([&] { mapCodePoints(text, 0, text.size(), [](char32_t c) { return c - 32; }); });
        EXPECT_EQ("AB", text.substr(0, 2)) << "mapped bytes stay changed";
        text = bad;
        expectInvalidUTF8([&] { mapCodePointsInPlace(text, 0, text.size(), [](char32_t c) { return c; }); });
    }
    // A range that cuts a character in two is not valid UTF-8 either.
    std::string cut = "\xC3\xA4";
    expectInvalidUTF8([&] { mapCodePoints(cut, 0, 1, [](char32_t c) { return c; }); });
}

TEST(TextEncoding, Utf8MatchLength)
{
    struct Case {
        std::string a;
        size_t start;
        std::string b;
        bool caseSensitive;
        size_t expected;
    };
    const std::vector<Case> cases = {
        {"Tessaro Application", 0, "TESSARO", false, 7},
        {"Tessaro Application", 0, "TESSARO", true, 1},
        {"Software\\Orvelle", 0, "SOFTWARE\\", false, 9},
        {"x\xC3\xA4" "bc", 1, "\xC3\x84" "B", false, 3},
        {"x\xC3\xA4" "bc", 1, "\xC3\x84" "B", true, 0},
        {"abc", 0, "abcdef", true, 3},
        {"abc", 5, "abc", true, 0},
        {"\xF0\x9F\x98\x80!", 0, "\xF0\x9F\x98\x80?", false, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, utf8MatchLength(c.a, c.start, c.b, c.caseSensitive)) << c.a << " / " << c.b;

    expectInvalidUTF8([] { utf8MatchLength("ab\xC3", 0, "abc", false); });
    expectInvalidUTF8([] { utf8MatchLength("abc", 0, "a\xFF", true); });
}

TEST(TextEncoding, CountAndFind)
{
    EXPECT_EQ(1u, countChar("a.b.c", '.', 2));
    EXPECT_EQ(2u, countChar("a.b.c", '.', 0));
    EXPECT_EQ(0u, countChar("a.b.c", '.', 5));
    EXPECT_EQ(0u, countChar("a.b.c", '.', 50));

    EXPECT_EQ(4u, findText("abcabc", "bc", 2));
    EXPECT_EQ(kNotFound, findText("abcabc", "bc", 5));
    EXPECT_EQ(kNotFound, findText("abc", "a", 9));

    EXPECT_EQ(7u, findCaseInsensitive("Hello W\xC3\xB6rld", "\xC3\x96R", 0));
    EXPECT_EQ(4u, findCaseInsensitive("\xC3\xA4\xC3\xA4x", "X", 0));
    EXPECT_EQ(3u, findCaseInsensitive("abcABC", "ab", 1));
    EXPECT_EQ(kNotFound, findCaseInsensitive("abcABC", "ab", 4));
    EXPECT_EQ(2u, findCaseInsensitive("abc", "", 2));
    EXPECT_EQ(kNotFound, findCaseInsensitive("abc", "", 4));
    EXPECT_EQ(kNotFound, findCaseInsensitive("ab\xFF" "c", "C", 0));
    EXPECT_EQ(kNotFound, findCaseInsensitive("abc", "\xC3", 0));
}

TEST(TextEncoding, NextToken)
{
    std::string token = "stale";
    EXPECT_EQ(1u, nextToken("a,,b", ",", token, 0, false));
    EXPECT_EQ("a", token);
    EXPECT_EQ(2u, nextToken("a,,b", ",", token, 2, false));
    EXPECT_EQ("", token);
    EXPECT_EQ(kNotFound, nextToken("a,,b", ",", token, 1, true));
    EXPECT_EQ("b", token);
    EXPECT_EQ(kNotFound, nextToken("a,,b", ",", token, 4, true));
    EXPECT_EQ("", token);
    EXPECT_EQ(kNotFound, nextToken("a,,", ",", token, 1, true));
    EXPECT_EQ("", token);

    // Walking a whole text.
    std::vector<std::string> tokens;
    const std::string text = ";one; two;;three";
    size_t pos = 0;
    do {
        pos = nextToken(text, "; ", token, pos, true);
        tokens.push_back(token);
        if (pos != kNotFound)
            ++pos;
    } while (pos != kNotFound);
    EXPECT_EQ((std::vector<std::string>{"one", "two", "three"}), tokens);
}

TEST(TextEncoding, DecodeUTF8TakesOneWholeSequence)
{
    struct Case {
        const char* text;
        char32_t codePoint;
        size_t next;
    };
    for (const Case& c : {Case{"A", U'A', 1}, Case{"\xC3\xA4", U'\u00E4', 2}, Case{"\xE2\x99\xAA", U'\u266A', 3},
                          Case{"\xF4\x8F\xBF\xBF", U'\U0010FFFF', 4}, Case{"\xED\x9F\xBF", U'\uD7FF', 3}}) {
        size_t pos = 0;
        EXPECT_EQ(OV::GP::decodeUTF8(c.text, pos), c.codePoint) << c.text;
        EXPECT_EQ(pos, c.next) << c.text;
    }
    // Overlong, surrogate, past U+10FFFF, five- and six-byte leads, lone continuation, cut short.
    for (const char* bad : {"\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xF8\x88\x80\x80\x80",
                            "\xFC\x84\x80\x80\x80\x80", "\xFF", "\x80", "\xE2\x99", "\xC3\x41"}) {
        size_t pos = 0;
        try {
            OV::GP::decodeUTF8(bad, pos);
            ADD_FAILURE() << "accepted " << testing::PrintToString(bad);
        } catch (const std::out_of_range& error) {
            EXPECT_STREQ(error.what(), OV::GP::kInvalidUTF8Message);
            EXPECT_EQ(pos, 0u);
        }
    }
}

// For text only shown: a byte that starts no valid sequence is one U+FFFD and
// the walk goes on at the next byte, so a broken sequence of n bytes shows n.
TEST(TextEncoding, DecodeUTF8OrReplacementReadsEachBadByteAsOneReplacement)
{
    constexpr char32_t kBad = OV::GP::kReplacementCharacter;
    struct Case {
        const char* text;
        std::u32string read;
    };
    const Case cases[] = {
        {"A\xC3\xA4\xE2\x99\xAA\xF4\x8F\xBF\xBF", U"A\u00E4\u266A\U0010FFFF"},
        {"\xEF\xBF\xBD", {kBad}},                                      // U+FFFD itself
        {"caf\xE9.wav", {U'c', U'a', U'f', kBad, U'.', U'w', U'a', U'v'}}, // Latin-1
        {"\xC0\xAF", {kBad, kBad}},                                      // overlong
        {"\xED\xA0\x80", {kBad, kBad, kBad}},                            // surrogate
        {"\xF4\x90\x80\x80", {kBad, kBad, kBad, kBad}},                  // past U+10FFFF
        {"\xF8\x88\x80\x80\x80", {kBad, kBad, kBad, kBad, kBad}},        // five-byte lead
        {"\x80\xBFx", {kBad, kBad, U'x'}},                                // lone continuations
        {"\xE2\x99", {kBad, kBad}},                                      // cut short at the end
        {"\xC3\x41", {kBad, U'A'}},                                      // cut short by a letter
    };
    for (const Case& c : cases) {
        const std::string_view text(c.text);
        std::u32string read;
        for (size_t pos = 0; pos < text.size();) {
            const size_t before = pos;
            read.push_back(OV::GP::decodeUTF8OrReplacement(text, pos));
            ASSERT_GT(pos, before) << testing::PrintToString(c.text);
        }
        EXPECT_EQ(read, c.read) << testing::PrintToString(c.text);
    }
    size_t end = 2;
    EXPECT_EQ(OV::GP::decodeUTF8OrReplacement("ab", end), kBad);
    EXPECT_EQ(end, 2u) << "at the end nothing is read";
}

TEST(TextEncoding, AppendCodePointWritesEachSequenceLength)
{
    const std::pair<char32_t, std::string> cases[] = {
        {U'A', "A"}, {0xE9, "\xC3\xA9"}, {0x7FF, "\xDF\xBF"}, {0x20AC, "\xE2\x82\xAC"},
        {0xFFFF, "\xEF\xBF\xBF"}, {0x1F600, "\xF0\x9F\x98\x80"}, {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    };
    for (const auto& [codePoint, bytes] : cases) {
        std::string text = "x";
        OV::GP::appendCodePoint(text, codePoint);
        EXPECT_EQ(text, "x" + bytes) << std::hex << uint32_t(codePoint);
    }
}

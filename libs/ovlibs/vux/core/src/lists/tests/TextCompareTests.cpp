// The names' order: letter case folded by the Unicode tables unless asked
// for, a text that ends first is less, and bytes that are no UTF-8 rank by
// their value after every character, so a sort over them never throws.

#include "vux/core/src/lists/TextCompare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using OV::VUX::CompareUtf8;

TEST(CompareUtf8, OrdersByUpperCasedCodePointsUnlessCaseSensitive)
{
    struct Case {
        const char* a;
        const char* b;
        bool caseSensitive;
        int expected;
    };
    const Case cases[] = {
        {"abc", "ABD", false, -1},
        {"abc", "ABC", true, 1},
        {"abc", "ABC", false, 0},
        {"", "", false, 0},
        {"", "a", false, -1},
        {"a", "", true, 1},
        {"ab", "abc", false, -1},
        // Beyond ASCII: the Unicode tables, whatever the process's locale.
        {"\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89", false, 0},
        {"\xC3\xA9", "\xC3\x89", true, 1},
        // Upper-cased, "_" sorts after the letters.
        {"a_", "aZ", false, 1},
        // A lone C0 80 (an overlong NUL) ranks after every character, by byte.
        {"\xC0\x80", "z", false, 1},
        {"\xF4\x8F\xBF\xBF", "\x80", false, -1},
        {"a\xC0\x80", "a\xC0\x81", false, -1},
        {"\xC0\x80", "\xC0\x80", false, 0},
        // A real replacement character is a character like any other.
        {"\xEF\xBF\xBD", "\xFF", true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " | " + c.b);
        EXPECT_EQ(CompareUtf8(c.a, c.b, c.caseSensitive), c.expected);
        EXPECT_EQ(CompareUtf8(c.b, c.a, c.caseSensitive), -c.expected) << "the other way round";
    }
}

// Sorted as a comparator: malformed names neither throw nor break the
// order, and land after the readable ones.
TEST(CompareUtf8, SortsMalformedNamesWithoutThrowing)
{
    std::vector<std::string> names = {"\xC0\x80", "beta", "\xE2\x82", "Alpha", "\xFF\xFE", "gamma", "\xC0"};
    EXPECT_NO_THROW(std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return CompareUtf8(a, b, false) < 0;
    }));
    const std::vector<std::string> expected = {"Alpha", "beta", "gamma", "\xC0", "\xC0\x80", "\xE2\x82", "\xFF\xFE"};
    EXPECT_EQ(names, expected);
}

} // namespace

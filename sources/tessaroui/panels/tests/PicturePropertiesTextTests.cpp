// The properties text beside a picture file: each key's value form, where a
// value ends, what a bad value leaves, and the default text byte for byte.

#include "tessaroui/panels/PicturePropertiesText.h"
#include "uia/PictureProperties.h"

#include <gtest/gtest.h>

#include <string>

namespace picture_text_test {
namespace {

using OV::UIA::PictureProperties;

// Every key with a value, so that a case changes just one of them.
std::string textWith(const std::string& key, const std::string& value)
{
    // The keys go into the text in this fixed order, so an empty value under test runs into a
    // known next line: after "Has Alpha Channel:" comes "Number of Animations: 1".
    const char* keys[] = {"Has Alpha Channel:",    "Number of Animations:", "Horizontal Animation:",
                          "Vertical Resizable:",   "Horizontal Resizable:", "Fixed Top:",
                          "Fixed Bottom:",         "Fixed Left:",           "Fixed Right:"};
    std::string text;
    for (const char* k : keys) {
        // Yes/no keys get " no" and the counts and borders get " 1", which keeps the lines not
        // under test valid.
        const bool yesNo = std::string(k).find("Fixed") == std::string::npos && std::string(k) != keys[1];
        // The tested value follows the colon directly, so a case brings its own leading spaces or
        // has none, as "Y" does. k == key compares characters, since one side is a std::string.
        text += std::string(k) + (k == key ? value : yesNo ? " no" : " 1") + "\n";
    }
    return text;
}

// One key's value and what must come of it. expected counts only where valid is true, so the 0 in
// an invalid row says nothing about the property.
struct ValueCase {
    const char* key;
    const char* value;
    bool valid;
    // Reads the property the key sets.
    int32_t (*read)(const PictureProperties&);
    int32_t expected;
};

// These readers bring differently typed properties to int32_t, so that one function pointer type
// fits the whole table.
int32_t alphaOf(const PictureProperties& p) { return p.hasAlpha() ? 1 : 0; }
int32_t layoutOf(const PictureProperties& p) { return static_cast<int32_t>(p.frameLayout()); }
int32_t framesOf(const PictureProperties& p) { return static_cast<int32_t>(p.frameCount()); }
int32_t slicesOf(const PictureProperties& p) { return static_cast<int32_t>(p.sliceFlags()); }
int32_t topOf(const PictureProperties& p) { return p.topMargin(); }
int32_t rightOf(const PictureProperties& p) { return p.rightMargin(); }

TEST(PicturePropertiesText, EachValueFormReadsAsTheTextSays)
{
    // Digits are found past leading text and end at the first other character, so " abc 12x" gives
    // 12 and " 3 4" gives 3; a number too large for int32_t is held at 2147483647. For the layout,
    // no is 1 and yes is 2, while the two resizing keys each own one flag, 1 and 2.
    const ValueCase cases[] = {
        {"Has Alpha Channel:", " yes", true, alphaOf, 1},
        {"Has Alpha Channel:", " No", true, alphaOf, 0},
        // The first of Y, y, N, n decides: "on" has an n.
        {"Has Alpha Channel:", " on", true, alphaOf, 0},
        {"Has Alpha Channel:", " true", false, alphaOf, 0},
        {"Has Alpha Channel:", " 1", false, alphaOf, 0},
        // An empty value runs into the next line, whose "Number" says no.
        {"Has Alpha Channel:", "", true, alphaOf, 0},
        {"Horizontal Animation:", "  no", true, layoutOf, 1},
        {"Horizontal Animation:", " Yes", true, layoutOf, 2},
        {"Vertical Resizable:", " y", true, slicesOf, 1},
        {"Horizontal Resizable:", "Y", true, slicesOf, 2},
        {"Vertical Resizable:", " -n-", true, slicesOf, 0},
        {"Number of Animations:", " 12", true, framesOf, 12},
        {"Fixed Top:", " abc 12x", true, topOf, 12},
        {"Fixed Top:", " 007", true, topOf, 7},
        {"Fixed Top:", " 3 4", true, topOf, 3},
        {"Fixed Top:", " abc", false, topOf, 0},
        {"Fixed Top:", " 99999999999", true, topOf, 2147483647},
        {"Fixed Right:", "  0", true, rightOf, 0},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "'" + c.value + "'");
        // Fresh properties for each case, so no value carries over from the one before.
        PictureProperties properties;
        EXPECT_EQ(ParsePicturePropertiesText(textWith(c.key, c.value), properties), c.valid);
        if (c.valid) {
            EXPECT_EQ(c.read(properties), c.expected);
        }
    }
}

// Fixed Top holds no digits, so reading stops there: the four properties read earlier keep their
// values, while 5, 6 and 7 do not reach the other borders although their lines are valid.
TEST(PicturePropertiesText, AnInvalidValueLeavesTheKeysReadAfterItUnset)
{
    // Keys are read alpha, animation layout, resizing, frames, then the borders top to right.
    PictureProperties properties;
    std::string text = "Has Alpha Channel: yes\nNumber of Animations: 4\nHorizontal Animation: yes\n"
                       "Vertical Resizable: yes\nHorizontal Resizable: no\nFixed Top: abc\n"
                       "Fixed Bottom: 5\nFixed Left: 6\nFixed Right: 7\n";
    EXPECT_FALSE(ParsePicturePropertiesText(text, properties));
    EXPECT_TRUE(properties.hasAlpha());
    EXPECT_EQ(properties.frameLayout(), 2u);
    EXPECT_EQ(properties.frameCount(), 4u);
    EXPECT_EQ(properties.sliceFlags(), PictureProperties::kSliceTopBottom);
    EXPECT_EQ(properties.topMargin(), 0);
    EXPECT_EQ(properties.bottomMargin(), 0);
    EXPECT_EQ(properties.leftMargin(), 0);
    EXPECT_EQ(properties.rightMargin(), 0);
}

// Works on its own copy and swaps one character for one, so the text keeps its length and only the
// line ends differ.
std::string crOnly(std::string text)
{
    for (char& c : text)
        if (c == '\n') c = '\r';
    return text;
}

TEST(PicturePropertiesText, KeysStandAnywhereAndValuesEndAtTheLineEnd)
{
    struct Case {
        const char* name;
        std::string text;
        bool valid;
        int32_t right;
    };
    // Eight of the nine keys, all but Fixed Right, in another order than they are read in; each
    // full case decides how the last one is written.
    const std::string front = "Fixed Top: 1\nFixed Bottom: 2\nFixed Left: 3\nHas Alpha Channel: no\n"
                              "Number of Animations: 0\nHorizontal Animation: no\nVertical Resizable: no\n"
                              "Horizontal Resizable: no\n";
    const Case cases[] = {
        {"any order", "junk " + front + "Fixed Right: 9\n", true, 9},
        {"carriage returns only", crOnly(front + "Fixed Right: 9\n"), true, 9},
        {"no line end after the last value", front + "Fixed Right: 9", false, 0},
        {"a key missing", "Fixed Top: 1\nFixed Bottom: 2\n", false, 0},
        // The line end is looked for from the second character after the colon,
        // so an empty value runs into the next line.
        {"empty value", front + "Fixed Right:\n8\n", true, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PictureProperties properties;
        EXPECT_EQ(ParsePicturePropertiesText(c.text, properties), c.valid);
        if (c.valid) {
            EXPECT_EQ(properties.rightMargin(), c.right);
        }
    }
}

TEST(PicturePropertiesText, TheDefaultTextIsTheProgramsOwnAndReadsAsFreshProperties)
{
    // Wrapping in std::string compares characters rather than addresses, and the uneven spaces,
    // such as the one after the first "no", are part of what is checked.
    EXPECT_EQ(std::string(kDefaultPicturePropertiesText),
              std::string("Has Alpha Channel: no \nNumber of Animations: 0\nHorizontal Animation:  no\n"
                          "Vertical Resizable: no\nHorizontal Resizable: no\nFixed Top: 0\nFixed Bottom: 0\n"
                          "Fixed Left: 0\nFixed Right:  0\n"));
    PictureProperties properties;
    // Values other than the defaults go in first, so the checks below show that parsing overwrites
    // them and does not merely leave them alone.
    properties.setHasAlpha(true);
    properties.setFrameLayout(2);
    properties.setTopMargin(4);
    ASSERT_TRUE(ParsePicturePropertiesText(kDefaultPicturePropertiesText, properties));
    EXPECT_FALSE(properties.hasAlpha());
    EXPECT_EQ(properties.frameLayout(), 1u);
    EXPECT_EQ(properties.frameCount(), 0u);
    EXPECT_EQ(properties.sliceFlags(), 0u);
    EXPECT_EQ(properties.topMargin(), 0);
}

} // namespace
} // namespace picture_text_test

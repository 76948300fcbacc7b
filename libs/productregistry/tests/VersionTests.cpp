/*
 * Pins how version text is parsed, how versions compare and how a range keeps its bounds. Parsing
 * is lenient: it keeps the parts read before the text stops making sense and leaves the others 0,
 * rather than throwing. The later tests build their values through the same parser, so a parsing
 * error can show up in them too.
 */
#include "productregistry/Version.h"

#include <gtest/gtest.h>

#include <map>

using OV::VT3::Version;
using OV::VT3::VersionRange;

TEST(RegistryVersion, ParsesTheTextForms)
{
    struct Case {
        const char* text;
        uint32_t parts[4];
        bool fourParts;
    };
    // A fifth part is dropped, and an empty part ends the parse, so "1..2" gives 1.0.0.0. A
    // bracketed letter and number fills the next free part for R and C but not for X. 4294967295
    // is the largest value a part holds; one more leaves the whole version unset.
    const Case cases[] = {
        {"1.2", {1, 2, 0, 0}, false},          {"1.2.3.4.5", {1, 2, 3, 4}, true},
        {"  1.2", {1, 2, 0, 0}, false},        {"a1.2", {0, 0, 0, 0}, false},
        {"1-2_3/4", {1, 2, 3, 4}, true},       {"1 2", {1, 2, 0, 0}, false},
        {"1..2", {1, 0, 0, 0}, false},         {"1.2 (R3)", {1, 2, 3, 0}, false},
        {"1.2.3 (C4)", {1, 2, 3, 4}, true},    {"1.2 (X3)", {1, 2, 0, 0}, false},
        {"4294967296.1", {0, 0, 0, 0}, false}, {"4294967295.1", {4294967295u, 1, 0, 0}, false},
        {"", {0, 0, 0, 0}, false},             {"1.", {1, 0, 0, 0}, false},
        {"\t7", {7, 0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        const Version v = Version::parse(c.text);
        EXPECT_EQ(v.majorPart, c.parts[0]) << c.text;
        EXPECT_EQ(v.minorPart, c.parts[1]) << c.text;
        EXPECT_EQ(v.patchPart, c.parts[2]) << c.text;
        EXPECT_EQ(v.buildPart, c.parts[3]) << c.text;
        EXPECT_EQ(v.fourParts, c.fourParts) << c.text;
    }
    EXPECT_TRUE(Version::parse("a1.2").isUnset());
    EXPECT_EQ(Version::parse("1.2.3").toString(4), "1.2.3.0");
    EXPECT_EQ(Version::parse("1.2.3.4").toString(2), "1.2");
    EXPECT_EQ(Version().toString(), "0.0.0.0");
    const std::string huge(100000, '9');
    EXPECT_TRUE(Version::parse(huge).isUnset());
    EXPECT_EQ(Version::parse(std::string(100000, '.') + "1").toString(), "0.0.0.0");
}

TEST(RegistryVersion, OrderIsTotalOverFourParts)
{
    const Version a = Version::parse("1.2.3.4");
    const Version b = Version::parse("1.2.3");
    const Version c = Version::parse("1.2.3.5");
    // A missing fourth part is 0: 1.2.3 < 1.2.3.4 < 1.2.3.5, equality transitive.
    EXPECT_LT(b, a);
    EXPECT_LT(a, c);
    EXPECT_LT(b, c);
    EXPECT_NE(a, b);
    EXPECT_NE(b, c);
    EXPECT_EQ(b, Version::parse("1.2.3.0"));
    EXPECT_GT(Version::parse("1.2.10"), Version::parse("1.2.9"));
    EXPECT_LE(Version(), b);
    EXPECT_GE(Version::parse("2"), Version::parse("1.99.99.99"));
    std::map<Version, int> keyed{{a, 1}, {b, 2}, {c, 3}};
    EXPECT_EQ(keyed.size(), 3u);
    // The three-part version was stored with value 2 and sorts first, because its absent fourth
    // part counts as 0.
    EXPECT_EQ(keyed.begin()->second, 2);
}

TEST(RegistryVersion, WindowsKeepTheirBoundsInOrder)
{
    VersionRange dragged;
    dragged.setMin(Version::parse("3.0"));
    dragged.setMax(Version::parse("2.0"));
    // The bound set last wins and drags the other along: a maximum of 2.0 pulls the minimum down
    // from 3.0.
    EXPECT_EQ(dragged.min, Version::parse("2.0"));
    EXPECT_EQ(dragged.max, Version::parse("2.0"));
    VersionRange raised;
    raised.setMax(Version::parse("2.0"));
    raised.setMin(Version::parse("3.0"));
    EXPECT_EQ(raised.max, Version::parse("3.0"));

    // Direct initialization skips the setters, so the bounds can start out crossed; normalize then
    // reports false and leaves the range unbounded.
    VersionRange inverted{Version::parse("3.0"), Version::parse("2.0")};
    EXPECT_FALSE(inverted.normalize());
    EXPECT_TRUE(inverted.isUnbounded());
    VersionRange open{Version(), Version::parse("2.0")};
    EXPECT_TRUE(open.normalize());
    EXPECT_TRUE(open.contains(Version::parse("0.5")));
    EXPECT_TRUE(open.contains(Version::parse("2.0")));
    EXPECT_FALSE(open.contains(Version::parse("2.0.0.1")));
    EXPECT_TRUE(VersionRange().contains(Version::parse("99")));
}

// Scalar traits (intervals, booleans, identifiers) and the structure and
// vector traits, by tables of the cases their rules turn on.

#include "DataTestSupport.h"

#include "scrivo-common/data/BoolTrait.h"
#include "scrivo-common/data/Identifier.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace trait_tests {

using namespace data_test_support;
using IntInterval = traits::Interval<IntScalar>;
using RealInterval = traits::Interval<RealScalar>;

// Both ends belong to the interval. Outside them validate gives no value, while clamp moves to the
// nearer end, so 300 becomes 255 and -4 becomes 0. The constructor takes the initial value first,
// then min and max.
TEST(ScalarTraits, IntervalLimitsAndItsRefusals)
{
    const IntInterval byte(0, 0, 255);
    EXPECT_EQ(byte.validate(0), 0);
    EXPECT_EQ(byte.validate(255), 255);
    EXPECT_EQ(byte.validate(256), std::nullopt);
    EXPECT_EQ(byte.validate(-1), std::nullopt);
    EXPECT_EQ(byte.clamp(300), 255);
    EXPECT_EQ(byte.clamp(-4), 0);
    EXPECT_EQ(byte.describe(), "0..255");
    // Min and max are compared before the initial value: 4 lies outside 5..3 too, yet the message
    // is about the range.
    EXPECT_EQ(thrown([] { IntInterval(4, 5, 3); }), "invalid range, expected min<=max, got 5,3");
    EXPECT_EQ(thrown([] { IntInterval(1500, 0, 1000); }), "invalid initial, expected 0..1000, got 1500");
    EXPECT_EQ(thrown([] { RealInterval(std::nan(""), 0, 1); }), "invalid initial, expected 0..1, got nan");
    const RealInterval unit(0, 0, 1);
    // NaN compares false with every number, so it has no nearer end; clamp is expected to give max
    // for it, and validate to refuse it.
    EXPECT_EQ(unit.clamp(std::nan("")), 1.0);
    EXPECT_EQ(unit.validate(std::nan("")), std::nullopt);
}

// Parsing accepts a sign but no surrounding space, no hexadecimal prefix and nothing left over
// after the number.
TEST(ScalarTraits, NumbersFromTextMustBeTheWholeText)
{
    const IntInterval byte(0, 0, 255);
    struct Case {
        const char* text;
        std::optional<long long> read;
    };
    // 300 is read although byte ends at 255: fromString only parses, and the range is left to
    // validate. The twenty-digit number is refused because a 64-bit integer ends at
    // 9223372036854775807.
    for (const Case& c : {Case{"-12", -12}, Case{"+7", 7}, Case{"300", 300}, Case{"7 ", std::nullopt},
                          Case{" 7", std::nullopt}, Case{"0x10", std::nullopt}, Case{"12345678901234567890", std::nullopt},
                          Case{"", std::nullopt}})
        EXPECT_EQ(byte.fromString(c.text), c.read) << c.text;
    const RealInterval unit(0, 0, 1);
    // A good beginning is not enough: 1e lacks the digits of its exponent and 2.5- leaves a sign
    // unread. 2.5e1 is read as 25.0, again without regard to the interval's max of 1.
    EXPECT_EQ(unit.fromString("1e"), std::nullopt);
    EXPECT_EQ(unit.fromString("2.5-"), std::nullopt);
    EXPECT_EQ(unit.fromString("2.5e1"), 25.0);
}

// The two directions use different words: toString gives the display texts, fromString takes just
// the exact lowercase true and false. A displayed text therefore can't be read back.
TEST(ScalarTraits, BoolTexts)
{
    const traits::Bool plain(false);
    EXPECT_EQ(plain.toString(false), "No");
    EXPECT_EQ(plain.toString(true), "Yes");
    const traits::Bool drag(false, "No Drag and Drop", "Allow Drag and Drop");
    EXPECT_EQ(drag.toString(false), "No Drag and Drop");
    EXPECT_EQ(drag.toString(true), "Allow Drag and Drop");
    EXPECT_EQ(plain.fromString("true"), true);
    EXPECT_EQ(plain.fromString("false"), false);
    for (const char* text : {"True", "yes", "1", "Yes"})
        EXPECT_EQ(plain.fromString(text), std::nullopt) << text;
}

// The mode decides which characters pass: Identifier wants no digit in front, LowercaseIdentifier
// also refuses capitals, and WordCharacters lets a digit lead.
TEST(ScalarTraits, IdentifierModes)
{
    using Mode = traits::IdentifierMode;
    struct Case {
        Mode mode;
        const char* text;
        std::optional<std::string> valid;
    };
    // The first case shows that validate returns a cleaned text: the space, tabs and newline
    // around knob_1 are gone from the result.
    for (const Case& c : {Case{Mode::Identifier, " \tknob_1 \n", "knob_1"}, Case{Mode::Identifier, "1knob", std::nullopt},
                          Case{Mode::Identifier, "knob-1", std::nullopt}, Case{Mode::Identifier, "", std::nullopt},
                          Case{Mode::Identifier, "Knob", "Knob"}, Case{Mode::LowercaseIdentifier, "Knob", std::nullopt},
                          Case{Mode::LowercaseIdentifier, "_knob2", "_knob2"}, Case{Mode::WordCharacters, "1knob", "1knob"},
                          Case{Mode::WordCharacters, "kn ob", std::nullopt}}) {
        const traits::Identifier identifier(c.mode);
        EXPECT_EQ(identifier.validate(c.text), c.valid) << c.text;
        EXPECT_EQ(identifier.initial(), "id");
    }
    EXPECT_EQ(traits::Identifier(Mode::WordCharacters).describe(),
              "'can only contain letters (a-z, A-Z), underscore or numbers'");
}

// Setting one field is checked against its own type and against the range that ties it to its
// sibling fields. A refused value is not kept.
TEST(StructTraits, RangeOverThreeFieldsStopsTheWalkAtItsStructure)
{
    KnobSchema schema;
    auto knob = make<StructObject>(schema.knob);
    knob->getInt("max")->setValue(127);
    knob->getInt("min")->setValue(10);
    // With min at 10, a max of 5 would turn the range around. The next check shows that max still
    // holds 127 after the refusal.
    EXPECT_EQ(thrown([&] { knob->getInt("max")->setValue(5); }), "invalid range'Int, expected min<=max, got 10,5");
    EXPECT_EQ(knob->getInt("max")->value(), 127);
    knob->getInt("min")->setValue(0);
    // 200 breaks both rules, as it is above Midi's 127 and above max, and the message shows that
    // the type's own condition is the one reported.
    EXPECT_EQ(thrown([&] { knob->getInt("default")->setValue(200); }),
              "can't set value, expected Midi'Int, condition 0..127, got 200");
    // Within the type's own range, but above max.
    knob->getInt("max")->setValue(100);
    EXPECT_EQ(thrown([&] { knob->getInt("default")->setValue(120); }),
              "invalid range Int, expected min<=default<=max, got 0,120,100");
    const StructRange<IntScalar> range("default", "min", "max");
    // False ends the walk at this structure, since the range concerns none but its own three
    // fields; a change to name is not its business, so check returns true and the walk goes on.
    EXPECT_FALSE(range.check(*knob, knob->get("default")));
    EXPECT_TRUE(range.check(*knob, knob->get("name")));
}

// With two arguments the initial size is the min size, which is why (3, 2) is reported as (3, 3,
// 2). With a max alone the initial size is 0.
TEST(VectorTraits, SizeLimits)
{
    EXPECT_EQ(thrown([] { MinMaxVectorSize(3, 2); }),
              "minSize <= initialSize <= maxSize expected, got (minSize, initialSize, maxSize) = (3, 3, 2)");
    const MinMaxVectorSize two(2, 2);
    EXPECT_EQ(two.initialSize(), 2u);
    const MaxVectorSize eight(8);
    EXPECT_EQ(eight.initialSize(), 0u);
    EXPECT_EQ(eight.maxSize(), 8u);
}

} // namespace trait_tests

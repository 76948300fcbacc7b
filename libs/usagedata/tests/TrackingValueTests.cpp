// Values and events as the tracking client converts them to JSON.

#include "usagedata/TrackingEvent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using ov::zelk::Event;
using ov::zelk::Value;
using ov::zelk::ValueMap;
using ov::zelk::ValueVector;

TEST(TrackingValues, ConvertToTheirJsonText)
{
    // JSON has no NaN or infinity, so these become null, while negative zero keeps its sign. Bytes
    // that are not valid UTF-8 are left out: a lone FF vanishes, and a lead byte E2 takes the "A"
    // after it along, leaving "B". The encoded surrogate ED A0 80 and the overlong C0 AF go too,
    // but a valid four-byte character stays as it is.
    const struct {
        Value value;
        const char* json;
    } cases[] = {
        {Value(), "null"},
        {Value(std::nan("")), "null"},
        {Value(std::numeric_limits<double>::infinity()), "null"},
        {Value(-std::numeric_limits<double>::infinity()), "null"},
        {Value(-0.0), "-0"},
        {Value(int64_t(-7)), "-7"},
        {Value(uint64_t(18446744073709551615u)), "18446744073709551615"},
        {Value(std::string("A\xFF" "B")), "\"AB\""},
        {Value(std::string("\xE2" "AB")), "\"B\""},
        {Value(std::string("\xED\xA0\x80x")), "\"x\""},
        {Value(std::string("\xC0\xAFq")), "\"q\""},
        {Value(std::string("\xF0\x9F\x8E\xB9")), "\"\xF0\x9F\x8E\xB9\""},
        {Value(std::string("q\"\\\n\x01")), "\"q\\\"\\\\\\n\\u0001\""},
        {Value(ValueVector{int64_t(1), "a", Value()}), "[1,\"a\",null]"},
        {Value(ValueMap{{"b", int64_t(1)}, {"a", int64_t(2)}}), "{\"a\":2,\"b\":1}"},
        // Keys that clean to one text keep the value of the later key.
        {Value(ValueMap{{"A", int64_t(1)}, {"A\xFF", int64_t(2)}}), "{\"A\":2}"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ov::zelk::writeJson(ov::zelk::toJson(c.value)), c.json);
}

TEST(TrackingValues, EventsHaveTheirShapeAndPropertySlots)
{
    Event event("Application start", true);
    EXPECT_EQ(ov::zelk::writeJson(ov::zelk::toJson(event.body)), "{\"event\":\"Application start\",\"properties\":{}}");
    EXPECT_FALSE(event.hasProperty("x"));
    // Reading a property inserts it empty.
    event.property("x");
    EXPECT_TRUE(event.hasProperty("x"));
    // property() returns a reference into the event's body, so assigning to it sets the property.
    event.property("n") = uint64_t(1);
    EXPECT_EQ(ov::zelk::writeJson(ov::zelk::toJson(event.body)),
              "{\"event\":\"Application start\",\"properties\":{\"n\":1,\"x\":null}}");

    Event broken("e", true);
    // With a text in place of the map there is no slot to return, so property() throws rather than
    // replacing what is there.
    std::get<ValueMap>(broken.body.value)["properties"] = "text";
    EXPECT_THROW(broken.property("x"), std::bad_variant_access);
}

TEST(TrackingValues, JsonTextsReadBackAndBrokenOnesAreRefused)
{
    Value parsed;
    ASSERT_TRUE(ov::zelk::parseJson(" [ {\"event\":\"A\",\"properties\":{\"t\":\"\\u00e9\\ud83c\\udfb9\",\"d\":1.5,\"n\":-3}},5 ] ",
                                    parsed));
    EXPECT_EQ(ov::zelk::writeJson(parsed),
              "[{\"event\":\"A\",\"properties\":{\"d\":1.5,\"n\":-3,\"t\":\"\xC3\xA9\xF0\x9F\x8E\xB9\"}},5]");
    // Besides unfinished texts, the list has trailing commas, a second value after the first and a
    // number with a leading zero.
    for (const char* broken : {"", "[", "{\"a\"}", "[1,]", "nul", "\"open", "[1] 2", "{\"a\":1,}", "01x"}) {
        // Starts with a value of its own to show that a failed parse leaves the output as it was.
        Value untouched = int64_t(9);
        EXPECT_FALSE(ov::zelk::parseJson(broken, untouched)) << broken;
        EXPECT_EQ(untouched, Value(int64_t(9)));
    }
    // Deep nesting is refused rather than recursed into.
    EXPECT_FALSE(ov::zelk::parseJson(std::string(100000, '['), parsed));
}

} // namespace

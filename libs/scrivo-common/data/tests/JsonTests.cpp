// The JSON form: what reads as what, the envelope, and the documents that
// must be refused without harm (deep nesting, numbers that do not fit).

#include "DataTestSupport.h"

#include "scrivo-common/data/BlobObject.h"
#include "scrivo-common/data/EnumObject.h"
#include "scrivo-common/data/Json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace json_tests {

using namespace data_test_support;
using nlohmann::json;

// One record with a field per kind of leaf, plus a structure nested two deep. The members are
// initialised in the order they are declared, so a type must stand above the types that use it:
// flag, inner, middle, then record.
struct Leaves {
    std::shared_ptr<IntScalar> number = std::make_shared<IntScalar>(TypeInfo{"n"});
    std::shared_ptr<RealScalar> level =
        std::make_shared<RealScalar>(TypeInfo{"Level"}, std::make_shared<traits::Interval<RealScalar>>(0, -36, 36));
    // The lower bound is minus infinity, so -inf is a legal volume, while level with its finite
    // bounds refuses inf.
    std::shared_ptr<RealScalar> volume = std::make_shared<RealScalar>(
        TypeInfo{"Volume"},
        std::make_shared<traits::Interval<RealScalar>>(0, -std::numeric_limits<double>::infinity(), 12));
    // The positions are 0 to 2, so 3 is the first number that fits the type but names no entry.
    std::shared_ptr<Enum> layer =
        std::make_shared<Enum>(TypeInfo{"Layer"}, std::vector<std::string>{"Back", "Normal", "Front"});
    std::shared_ptr<BoolScalar> flag = std::make_shared<BoolScalar>(TypeInfo{"flag"});
    std::shared_ptr<Blob> bytes = std::make_shared<Blob>(TypeInfo{"bytes"});
    std::shared_ptr<Struct> inner = std::make_shared<Struct>(TypeInfo{"Inner"}, std::vector<StructField>{StructField("on", flag)});
    std::shared_ptr<Struct> middle =
        std::make_shared<Struct>(TypeInfo{"Middle"}, std::vector<StructField>{StructField("inner", inner)});
    std::shared_ptr<Struct> record = std::make_shared<Struct>(
        TypeInfo{"Record"},
        std::vector<StructField>{StructField("i", number), StructField("level", level), StructField("volume", volume),
                                 StructField("layer", layer), StructField("middle", middle), StructField("bytes", bytes)});
};

TEST(JsonForm, ValuesReadAsTheirKindSays)
{
    Leaves types;
    auto fresh = fromJson(types.record, nullptr);
    EXPECT_TRUE(fresh->equals(*types.record->createObject())) << "null reads as the initial values";
    // A structure without fields writes as null, not as an empty object.
    EXPECT_EQ(toJson(*make<StructObject>(std::make_shared<Struct>(TypeInfo{"E"}, std::vector<StructField>{}))), json());

    struct Case {
        const char* field;
        json value;
        std::string shown;
    };
    // Fractions are cut toward zero: 3.9 gives 3 and -3.9 gives -3. 9007199254740993 is 2^53 + 1,
    // which a double cannot hold, so the case fails if integers pass through one. An Enum takes
    // true as 1, hence "Normal", and four base64 characters make three bytes.
    for (const Case& c : {Case{"i", 3.9, "3"}, Case{"i", -3.9, "-3"}, Case{"i", 9007199254740993, "9007199254740993"},
                          Case{"level", 5, "5"}, Case{"level", 100.0, "100"}, Case{"layer", true, "Normal"},
                          Case{"layer", 2.7, "Front"}, Case{"volume", -std::numeric_limits<double>::infinity(), "-inf"},
                          Case{"bytes", "AAEC", "Blob, size 3"}}) {
        auto object = asStruct(fromJson(types.record, json{{c.field, c.value}}));
        EXPECT_EQ(object->find(c.field)->toString(), c.shown) << c.field << " " << c.value.dump();
    }
}

TEST(JsonForm, RefusalsAndTheirMessages)
{
    Leaves types;
    struct Case {
        json value;
        std::string message;
    };
    // The numbers sit at the edges of the types. 2^63 is one more than the largest signed 64-bit
    // value, and 4294967296 is 2^32, which would become entry 0 if it were cut to 32 bits. For
    // layer, -1 fails as a type, while 3 gets as far as the check against the three entries and so
    // has another message.
    for (const Case& c : {
             // nlohmann's json keeps object keys sorted, so alpha is reported although zeta is
             // written first.
             Case{{{"zeta", 1}, {"alpha", 1}, {"i", 2}}, "invalid name, expected existing, got alpha"},
             Case{{{"middle", {{"inner", {{"on", 1}}}}}},
                  "json exception '[json.exception.type_error.302] type must be boolean, but is number'"},
             Case{{{"i", true}}, "json exception '[json.exception.type_error.302] type must be number, but is boolean'"},
             Case{{{"i", std::nan("")}}, "invalid type, expected n'Int, got nan"},
             Case{{{"i", 1e19}}, "invalid type, expected n'Int, got 1e+19"},
             Case{{{"i", uint64_t(1) << 63}}, "invalid type, expected n'Int, got 9223372036854775808"},
             Case{{{"layer", std::numeric_limits<double>::infinity()}}, "invalid type, expected Layer'Enum, got inf"},
             Case{{{"layer", -1}}, "invalid type, expected Layer'Enum, got -1"},
             Case{{{"layer", 4294967296}}, "invalid type, expected Layer'Enum, got 4294967296"},
             Case{{{"layer", 3}}, "invalid value, size 3, got 3"},
             Case{{{"level", std::nan("")}}, "invalid type, expected Level'Real, got nan"},
             Case{{{"level", std::numeric_limits<double>::infinity()}}, "invalid type, expected Level'Real, got inf"},
             Case{{{"middle", 1}}, "invalid json, expected object, got number"},
             Case{{{"bytes", 1}}, "invalid json (not a string)"},
             Case{{{"bytes", "AAE"}}, "error: missing padding in base64 input string"},
         }) {
        const std::string message = thrown([&] { fromJson(types.record, c.value); });
        EXPECT_EQ(message, c.message) << c.value.dump();
    }
    // The search starts at 1 to skip the prefix that opens the message; a further hit would mean
    // that an outer level wrapped the error again.
    const std::string deep = thrown([&] { fromJson(types.record, {{"middle", {{"inner", {{"on", 1}}}}}}); });
    EXPECT_EQ(deep.find("json exception '", 1), std::string::npos) << "wrapped exactly once";
}

TEST(JsonForm, VariantsAndVectors)
{
    KnobSchema schema;
    // The index is left out, and the message shows the largest 64-bit value in its place, which is
    // past the single alternative.
    EXPECT_EQ(thrown([&] { fromJson(schema.knob, {{"v", {{"value", nullptr}}}}); }),
              "invalid index, size is 1, got 18446744073709551615");
    auto knob = asStruct(fromJson(schema.knob, {{"v", {{"index", 0}, {"value", {{"x", 5}}}}}}));
    // Writing gives back the same index and value that were read.
    EXPECT_EQ(toJson(*knob->find("v")), (json{{"index", 0}, {"value", {{"x", 5}}}}));

    knob->getVector("points")->resize(2);
    const auto before = knob->getVector("points")->elements();
    // Five values against a maximum of 4. The refusal has to come before the two present elements
    // are touched.
    EXPECT_EQ(thrown([&] { assignFromJson(*knob, {{"points", {1, 2, 3, 4, 5}}}); }),
              "requested vector size out of limits, max. size: 4");
    // This compares pointers, so it demands the same element objects and not just equal values.
    EXPECT_EQ(knob->getVector("points")->elements(), before) << "the vector is as it was";
    assignFromJson(*knob, {{"points", {7, 8}}});
    // Reading into a vector makes new elements instead of setting the old ones, so a pointer kept
    // from before does not follow the new values. `before` keeps the old objects alive, so their
    // addresses cannot be reused here.
    EXPECT_NE(knob->getVector("points")->at(0), before[0]) << "every element is new";
    EXPECT_EQ(toJson(*knob->getVector("points")), (json{7, 8}));
}

// The parameters are json and not integers so that a test can pass a value of another kind, such
// as false, or one that is too wide.
json envelope(json formatVersion, json name = "Knob", json version = 0)
{
    return {{"formatVersion", formatVersion}, {"type", {{"name", name}, {"version", version}}}, {"value", nullptr}};
}

TEST(JsonForm, TheVersionedEnvelope)
{
    KnobSchema schema;
    // A boolean is taken as a number here, so false passes as format version 0.
    const VersionedObject read = readVersionedJson(schema.knob, envelope(false));
    EXPECT_EQ(read.typeName, "Knob");
    EXPECT_EQ(read.typeVersion, 0u);
    EXPECT_EQ(thrown([&] { readVersionedJson(schema.knob, envelope(1)); }),
              "invalid format version, expected 0, got 1");
    // 2^32 would pass as 0 if it were cut to 32 bits before the comparison.
    EXPECT_EQ(thrown([&] { readVersionedJson(schema.knob, envelope(4294967296)); }),
              "invalid format version, expected 0, got 4294967296");
    // Name and version are both wrong, and the version is the one reported, so it is compared
    // first. The next case has the right version and reaches the name.
    EXPECT_EQ(thrown([&] { readVersionedJson(schema.knob, envelope(0, "Label", 2)); }),
              "Invalid version, expected 0, got 2");
    EXPECT_EQ(thrown([&] { readVersionedJson(schema.knob, envelope(0, "Label", 0)); }),
              "Invalid type, expected Knob, got Label");
    json withoutValue = envelope(0);
    // A null value is fine, as the first read shows, but the key itself must be there.
    withoutValue.erase("value");
    EXPECT_NE(thrown([&] { readVersionedJson(schema.knob, withoutValue); }), "");
}

TEST(JsonForm, DeepAndLargeInputIsRefusedWithoutHarm)
{
    // The brackets are never closed, so the text is malformed too; the depth message shows that
    // the limit strikes before the parser reaches the end.
    const std::string deepArrays(100000, '[');
    EXPECT_EQ(thrown([&] { parseJsonText(deepArrays); }), "json nesting too deep, limit is 256");
    std::string deepObjects;
    for (int i = 0; i < 100000; ++i)
        deepObjects += "{\"a\":";
    EXPECT_EQ(thrown([&] { parseJsonText(deepObjects); }), "json nesting too deep, limit is 256");
    const std::vector<uint8_t> deepPack(100000, 0x91); // arrays of one element
    EXPECT_EQ(thrown([&] { parseMessagePack(deepPack); }), "json nesting too deep, limit is 256");
    EXPECT_NE(thrown([&] { parseJsonText(std::string(10 << 20, 'x')); }), "");
    // The same ten mebibytes are accepted inside quotes: depth is limited, not length at this
    // size.
    EXPECT_EQ(parseJsonText("\"" + std::string(10 << 20, 'x') + "\"").get_ref<const std::string&>().size(),
              size_t(10) << 20);
    EXPECT_NE(thrown([&] { parseJsonText("[1,]"); }), "") << "strict";

    // A recursive type read from a value built in code is bounded too.
    const auto node = std::make_shared<Variant>(TypeInfo{"Node"});
    const auto list = std::make_shared<Vector>(TypeInfo{"Nodes"}, node);
    // The list needs the variant as its element type and the variant needs the list as an
    // alternative, so the variant is made first and its alternatives are declared afterwards.
    node->declare({list});
    json deep = nullptr;
    // A turn adds an object and an array, so 1000 turns nest 2000 levels, far beyond 256. No
    // parser sees this value, so fromJson has to count for itself.
    for (int i = 0; i < 1000; ++i)
        deep = json{{"index", 0}, {"value", json::array({deep})}};
    EXPECT_EQ(thrown([&] { fromJson(node, deep); }), "json nesting too deep, limit is 256");

    // MessagePack's NaN and 64-bit overflow into Int and Enum fields.
    Leaves types;
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* field;
        double number;
        std::string message;
    };
    for (const Case& c : {Case{"i", std::nan(""), "invalid type, expected n'Int, got nan"},
                          Case{"i", -inf, "invalid type, expected n'Int, got -inf"},
                          Case{"layer", std::nan(""), "invalid type, expected Layer'Enum, got nan"},
                          Case{"layer", inf, "invalid type, expected Layer'Enum, got inf"},
                          Case{"level", std::nan(""), "invalid type, expected Level'Real, got nan"},
                          Case{"level", inf, "invalid type, expected Level'Real, got inf"}}) {
        // JSON text has no form for NaN or infinity, but MessagePack floats carry them, so the
        // values go through the packed form to reach the fields as a reader would get them.
        const json packed = parseMessagePack(json::to_msgpack(json{{c.field, c.number}}));
        EXPECT_EQ(thrown([&] { fromJson(types.record, packed); }), c.message) << c.field;
    }
    // Thirty digits do not fit a 64-bit integer. The parser keeps such a number as a double, which
    // is why the message shows it rounded and with an exponent.
    const json hugeText = parseJsonText("{\"i\": 123456789012345678901234567890}");
    EXPECT_EQ(thrown([&] { fromJson(types.record, hugeText); }), "invalid type, expected n'Int, got 1.2345678901234568e+29");
}

} // namespace json_tests

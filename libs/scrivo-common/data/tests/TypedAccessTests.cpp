// Typed access: the field getters that create and those that do not, the
// element getter, and reading values by path into actions.

#include "DataTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace typed_access_tests {

using namespace data_test_support;

// The find getters never create a field and give null when it is unset or of another kind; the get
// getters create it on first use and throw on a wrong kind. Both find and get work by field name.
TEST(TypedAccess, GettersCastsAndElements)
{
    KnobSchema schema;
    const auto optional = std::make_shared<Struct>(
        TypeInfo{"Opt"}, std::vector<StructField>{StructField("n", schema.number, 0), StructField("s", schema.text, 0),
                                                  StructField("list", schema.points, 0)});
    auto sparse = make<StructObject>(optional);
    EXPECT_EQ(sparse->findBool("n"), nullptr);
    EXPECT_EQ(sparse->findInt("n"), nullptr);
    EXPECT_EQ(sparse->find("n"), nullptr) << "find creates nothing";
    // The first getInt creates the field and the second must return the same object, so a value
    // set through one pointer is seen through the other.
    const auto created = sparse->getInt("n");
    EXPECT_EQ(sparse->getInt("n"), created);
    EXPECT_EQ(sparse->findEnum("n"), nullptr);
    // A name the structure doesn't have is an error even for a find getter, unlike a field that is
    // merely unset.
    EXPECT_EQ(thrown([&] { sparse->findEnum("nope"); }), "invalid name, expected existing, got nope");
    EXPECT_EQ(thrown([&] { sparse->getReal("n"); }), "invalid type, expected Real, got Number'Int");
    const auto list = sparse->getVector("list");
    EXPECT_EQ(sparse->getVector("list"), list);
    list->resize(1);
    // The index is checked before the kind: with one element, index 1 is out of range, while index
    // 0 is reached and found to be an Int.
    EXPECT_EQ(thrown([&] { list->structAt(1); }), "invalid index, size is 1, got 1");
    EXPECT_EQ(thrown([&] { list->structAt(0); }), "invalid type, expected Struct, got Number'Int");
    EXPECT_EQ(thrown([] { asStruct(nullptr); }), "null object");
    EXPECT_EQ(thrown([&] { asStruct(list); }), "invalid type, expected Struct, got Points'Vector");
}

// A path that leads nowhere is passed over without calling the action, but a value of an
// unexpected type throws.
TEST(TypedAccess, ReadingByPath)
{
    KnobSchema schema;
    auto knob = make<StructObject>(schema.knob);
    knob->getString("name")->setValue("Cutoff");
    const auto optional = std::make_shared<Struct>(TypeInfo{"Opt"}, std::vector<StructField>{StructField("n", schema.number, 0)});
    auto sparse = make<StructObject>(optional);

    int calls = 0;
    sparse->readPath("/n", schema.number, [&](long long) { ++calls; });
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(sparse->find("n"), nullptr) << "reading creates nothing";
    // None of these reaches a value: an unknown field, an index without an element, a path without
    // its leading slash.
    for (const char* path : {"/nope", "/points/9", "name", ""})
        knob->readPath(path, schema.number, [&](long long) { ++calls; });
    EXPECT_EQ(calls, 0);

    // Types are matched by identity, so a second type named Midi is refused although both sides of
    // the message read the same.
    const auto twin = std::make_shared<IntScalar>(TypeInfo{"Midi"});
    EXPECT_EQ(thrown([&] { knob->readPath("/min", twin, [&](long long) { ++calls; }); }),
              "path /min, type Midi, invalid type, expected Midi'Int, got Midi'Int");

    std::vector<std::string> ran;
    const std::string message = thrown([&] {
        // The reads run in order, and one that throws does not undo those before it: the first is
        // skipped, the second has already recorded Cutoff when the third fails.
        knob->readPaths(std::string("/nope"), schema.number, [&](long long) { ran.push_back("first"); },
                        "/name", schema.text, [&](const std::string& name) { ran.push_back(name); },
                        "/min", twin, [&](long long) { ran.push_back("third"); });
    });
    EXPECT_EQ(ran, std::vector<std::string>{"Cutoff"});
    EXPECT_EQ(message, "path /min, type Midi, invalid type, expected Midi'Int, got Midi'Int");

    // A 64-bit Int reaches the action whole; a vector hands its elements.
    sparse->getInt("n")->setValue(4294967296LL * 3);
    long long whole = 0;
    sparse->readPath("/n", schema.number, [&](long long value) { whole = value; });
    EXPECT_EQ(whole, 4294967296LL * 3);
    knob->getVector("points")->resize(2);
    size_t elements = 0;
    knob->readPath("/points", schema.points, [&](const std::vector<std::shared_ptr<Object>>& all) { elements = all.size(); });
    EXPECT_EQ(elements, 2u);
}

} // namespace typed_access_tests

/*
 * Feeds short texts to parseJSON and checks which are accepted, what tree results and how deep
 * nesting may go. Each parse fills a root pointer owned by the test, and two helpers view it as an
 * object or an array. The dialect is not standard JSON: commas between elements may be missing,
 * blanks inside empty brackets are refused, and numbers follow the C double parser.
 */
#include "productregistry/JsonReader.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace OV::VT3;

namespace {

// Gives null for an empty root or one of another kind. The pointer is borrowed from root and dies
// when the next parse replaces the tree.
const JSON::Object* rootObject(const std::unique_ptr<JSON::ObjectBase>& root)
{
    return dynamic_cast<const JSON::Object*>(root.get());
}

const JSON::Array* rootArray(const std::unique_ptr<JSON::ObjectBase>& root)
{
    return dynamic_cast<const JSON::Array*>(root.get());
}

} // namespace

TEST(JsonReader, TheDialectAcceptsAndRefuses)
{
    // Escapes are resolved by C++ first: "\"a\\nb\"" reaches the parser as a backslash and an n,
    // whereas "[\"a\nb\"]" holds a real line break. Both are refused, but an escaped quote is
    // accepted.
    const std::pair<const char*, bool> cases[] = {
        {"{}", true},          {"{ }", false},         {"[]", true},           {"[ ]", false},
        {"[1 2 3]", true},     {"[1,2,]", false},      {"{\"a\":1,}", false},  {"{\"a\" : 1}", true},
        {"{\"a\" 1}", false},  {"{\"a\":}", false},    {"\"lone\"", true},     {"\"a\\nb\"", false},
        {"\"a\\\"b\"", true},  {"{}  \r\n\t", true},   {"{}x", false},         {"0x10", false},
        {"[\"a\nb\"]", false}, {"\"open", false},      {"\xEF\xBB\xBF{}", false}, {"{} // c", false},
        {"{\"a\":1 \"b\":2}", true}, {"", false},      {"[true,false,null]", true}, {"[True]", false},
    };
    for (const auto& [text, accepted] : cases) {
        std::unique_ptr<JSON::ObjectBase> root;
        EXPECT_EQ(parseJSON(root, text), accepted) << text;
    }
}

TEST(JsonReader, BuildsTheTree)
{
    std::unique_ptr<JSON::ObjectBase> root;
    ASSERT_TRUE(parseJSON(root, R"({"a":[1,{"b":"c"}],"d":true,"a":2,"B":"x\\y\"z"})"));
    const JSON::Object* object = rootObject(root);
    ASSERT_NE(object, nullptr);
    // keys follows the text and repeats duplicates, while members is sorted, so the capital "B"
    // comes first.
    EXPECT_EQ(object->keys, (std::vector<std::string>{"a", "d", "a", "B"}));
    EXPECT_EQ(object->members.begin()->first, "B");
    std::shared_ptr<JSON::Array> a;
    // For the repeated "a" the lookup finds the first value, the array, not the later 2.
    ASSERT_TRUE(object->getArray("a", a));
    ASSERT_EQ(a->elements.size(), 2u);
    EXPECT_EQ(*a->elements[0].asNumber(), 1.0);
    ASSERT_NE(a->elements[1].asObject(), nullptr);
    std::string text;
    EXPECT_TRUE((*a->elements[1].asObject())->getString("b", text));
    EXPECT_EQ(text, "c");
    EXPECT_EQ(std::get<bool>(object->members.at("d").kind), true);
    EXPECT_TRUE(object->getString("B", text));
    EXPECT_EQ(text, "x\\y\"z");
    // A marker value: a lookup that fails, by wrong kind or missing key, must leave the output
    // untouched.
    text = "kept";
    EXPECT_FALSE(object->getString("d", text));
    EXPECT_FALSE(object->getString("missing", text));
    EXPECT_EQ(text, "kept");

    // A lone string is accepted but yields no tree. The root is reset to null, so object must not
    // be used from here on.
    ASSERT_TRUE(parseJSON(root, "\"lone\""));
    EXPECT_EQ(root, nullptr);
    ASSERT_TRUE(parseJSON(root, "[1 2 3]"));
    ASSERT_NE(rootArray(root), nullptr);
    EXPECT_EQ(rootArray(root)->elements.size(), 3u);
}

TEST(JsonReader, NumbersAsTheDoubleParserReadsThem)
{
    const std::pair<const char*, double> cases[] = {
        {"[+7]", 7.0}, {"[.5]", 0.5}, {"[5.]", 5.0}, {"[1e3]", 1000.0}, {"[-0.25]", -0.25}, {"[2E-1]", 0.2}};
    for (const auto& [text, value] : cases) {
        std::unique_ptr<JSON::ObjectBase> root;
        ASSERT_TRUE(parseJSON(root, text)) << text;
        EXPECT_DOUBLE_EQ(*rootArray(root)->elements.at(0).asNumber(), value) << text;
    }
    std::unique_ptr<JSON::ObjectBase> root;
    ASSERT_TRUE(parseJSON(root, "[nan, INF, -Infinity, nan(x)]"));
    const auto& elements = rootArray(root)->elements;
    ASSERT_EQ(elements.size(), 4u);
    // NaN is unequal even to itself, so an equality check could not pass.
    EXPECT_TRUE(std::isnan(*elements[0].asNumber()));
    EXPECT_EQ(*elements[1].asNumber(), HUGE_VAL);
    EXPECT_EQ(*elements[2].asNumber(), -HUGE_VAL);
    EXPECT_TRUE(std::isnan(*elements[3].asNumber()));
}

TEST(JsonReader, DeepNestingIsRefusedWithoutExhaustingTheStack)
{
    std::unique_ptr<JSON::ObjectBase> root;
    EXPECT_FALSE(parseJSON(root, std::string(100000, '[')));
    // The brackets balance here, so only the depth can be the reason for refusal.
    EXPECT_FALSE(parseJSON(root, std::string(100000, '[') + std::string(100000, ']')));
    std::string objects;
    for (int i = 0; i < 100000; ++i)
        objects += "{\"a\":";
    EXPECT_FALSE(parseJSON(root, objects));
    // Exactly kMaxNesting levels still pass; the limit is inclusive.
    const std::string shallow = std::string(JSON::kMaxNesting, '[') + std::string(JSON::kMaxNesting, ']');
    EXPECT_TRUE(parseJSON(root, shallow));
    // Depth is limited, not length: a string of 100000 characters at level one is read whole.
    const std::string longText = "[\"" + std::string(100000, 'x') + "\"]";
    ASSERT_TRUE(parseJSON(root, longText));
    EXPECT_EQ(rootArray(root)->elements[0].asString()->size(), 100000u);
}

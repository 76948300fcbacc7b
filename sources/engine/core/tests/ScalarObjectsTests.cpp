// Scalar types and data objects keep the per-class live counts balanced.

#include "engine/core/ScalarObjects.h"
#include "engine/core/TypeCountRegistry.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace scalar_objects_tests {

using namespace ov::scrivo::data;

int64_t Live(const std::type_info& type)
{
    return TypeCountRegistry::Get().Count(std::type_index(type));
}

TEST(ScalarObjects, ScalarsAreCountedUnderTheirOwnClassWhileTheyLive)
{
    const int64_t strings = Live(typeid(StringScalar));
    const int64_t booleans = Live(typeid(BooleanScalar));
    const int64_t floats = Live(typeid(FloatScalar));
    const int64_t objects = Live(typeid(Object));
    std::weak_ptr<const ValueInterval> range;
    {
        auto text = StringScalar::Create("title");
        auto flag = BooleanScalar::Create("muted");
        auto interval = std::make_shared<const ValueInterval>(ValueInterval{-1.0, 1.0});
        range = interval;
        auto level = FloatScalar::Create("level", std::move(interval));
        EXPECT_EQ(text->GetTypeCode(), 7);
        EXPECT_EQ(flag->GetTypeCode(), 4);
        EXPECT_EQ(level->GetTypeCode(), 6);
        EXPECT_EQ(IntegerScalar::Create("n")->GetTypeCode(), 5);
        EXPECT_EQ(text->GetName(), "title");
        EXPECT_EQ(text->GetInterval(), nullptr);
        EXPECT_EQ(Live(typeid(StringScalar)), strings + 1);
        EXPECT_EQ(Live(typeid(BooleanScalar)), booleans + 1);
        EXPECT_EQ(Live(typeid(FloatScalar)), floats + 1);
        EXPECT_EQ(Live(typeid(Object)), objects);
        EXPECT_EQ(text->shared_from_this().get(), text.get());
        EXPECT_FALSE(range.expired());
    }
    EXPECT_EQ(Live(typeid(StringScalar)), strings);
    EXPECT_EQ(Live(typeid(BooleanScalar)), booleans);
    EXPECT_EQ(Live(typeid(FloatScalar)), floats);
    EXPECT_TRUE(range.expired()); // the scalar let go of its interval
}

TEST(ScalarObjects, DataObjectsAreCountedUnderObjectAndReleaseTheirType)
{
    auto text = StringScalar::Create("title");
    auto number = IntegerScalar::Create("count");
    const int64_t objects = Live(typeid(Object));
    const int64_t strings = Live(typeid(StringScalar));
    {
        ScalarObject<std::string> title(text, "Pads");
        ScalarObject<int64_t> count(number, 3);
        ScalarObject<double> gain(FloatScalar::Create("gain"), 0.5);
        ScalarObject<bool> muted(BooleanScalar::Create("muted"));
        EnumObject mode(number, 2);
        EXPECT_EQ(Live(typeid(Object)), objects + 5);
        EXPECT_EQ(Live(typeid(ScalarObject<std::string>)), 0);
        EXPECT_EQ(Live(typeid(EnumObject)), 0);
        EXPECT_EQ(text.use_count(), 2);
        EXPECT_EQ(number.use_count(), 3);

        int changes = 0;
        title.changed.Connect([&changes] { ++changes; });
        title.SetValue("Pads");
        title.SetValue("Keys");
        EXPECT_EQ(changes, 1);
        EXPECT_EQ(title.GetValue(), "Keys");
        EXPECT_EQ(mode.GetValue(), 2);
    }
    EXPECT_EQ(Live(typeid(Object)), objects);
    EXPECT_EQ(text.use_count(), 1);
    EXPECT_EQ(number.use_count(), 1);
    EXPECT_EQ(Live(typeid(StringScalar)), strings);

    // Without a type nothing is made, and the count stays balanced.
    try {
        ScalarObject<double> orphan(nullptr);
        FAIL() << "constructed without a type";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "null type");
    }
    EXPECT_THROW(EnumObject(nullptr), std::runtime_error);
    EXPECT_EQ(Live(typeid(Object)), objects);
}

} // namespace scalar_objects_tests

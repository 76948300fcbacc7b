// Types: kind names and descriptions, the checks made while they are built,
// their default objects, and the live counts of types and objects.

#include "DataTestSupport.h"

#include "scrivo-common/data/BlobObject.h"
#include "scrivo-common/data/DataSupport.h"
#include "scrivo-common/data/EnumObject.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace type_tests {

using namespace data_test_support;

// Tags outside the known ones get a text instead of a failure: 11 is still Map, 12 is already
// invalid. A null type and a type without a name can be described too, so messages can be built
// from either.
TEST(DataTypes, NamesAndDescriptions)
{
    EXPECT_STREQ(typeTagName(12), "invalid tag");
    EXPECT_STREQ(typeTagName(-1), "invalid tag");
    EXPECT_STREQ(typeTagName(5), "Int");
    EXPECT_STREQ(typeTagName(11), "Map");
    const auto nameless = std::make_shared<Struct>(TypeInfo{}, std::vector<StructField>{});
    EXPECT_EQ(describeType(*nameless), "unnamed'Struct");
    EXPECT_EQ(describeType(std::shared_ptr<const Type>()), "null");
    EXPECT_EQ(describeType(*std::make_shared<IntScalar>(TypeInfo{"Cardinal"})), "Cardinal'Int");
    EXPECT_EQ(invalidIndexMessage(2, 2), "invalid index, size is 2, got 2");
}

// Bad types are refused when they are put together, before an object can be made from them. Each
// expected text names the rule that was broken.
TEST(DataTypes, ChecksWhileBuilding)
{
    const auto number = std::make_shared<IntScalar>(TypeInfo{"n"});
    EXPECT_EQ(thrown([] { Enum(TypeInfo{"E"}, {}); }), "invalid values");
    EXPECT_EQ(thrown([] { Enum(TypeInfo{"E"}, {"Back", "Normal", "Front"}, 1); }), "");
    EXPECT_EQ(thrown([] { Enum(TypeInfo{"E"}, {"Back", "Normal", "Front"}, 7); }), "");
    // A field name follows the identifier rule: a digit may not come first, but an underscore may,
    // and digits may follow.
    EXPECT_EQ(thrown([&] { StructField("1st", number); }), "invalid name, expected identifier");
    EXPECT_EQ(thrown([&] { StructField("_first", number); }), "");
    EXPECT_EQ(thrown([&] { StructField("first1", number); }), "");
    // The type here exists only inside the call. A field wants one that the caller holds in a
    // variable, as number is.
    EXPECT_EQ(thrown([] { StructField("f", std::make_shared<IntScalar>(TypeInfo{"t"})); }),
              "invalid type of field f, expected variable, got temporary");
    EXPECT_EQ(thrown([] { StructField("f", nullptr); }), "null type");
    EXPECT_EQ(thrown([] { Vector(TypeInfo{"V"}, nullptr); }), "null type");
    EXPECT_EQ(thrown([&] {
                  Struct(TypeInfo{"S"}, {StructField("a", number), StructField("a", number)});
              }),
              "invalid name, expected unused identifier, got a");

    const auto knob = std::make_shared<Struct>(TypeInfo{"Knob"}, std::vector<StructField>{});
    // Alternatives must differ, and what counts is the type object itself: the same knob given
    // twice is refused.
    EXPECT_EQ(thrown([&] { Variant(TypeInfo{"Control"}, {knob, knob}); }),
              "invalid type, expected unused type, got Knob'Struct");
    // A variant may be made first and given its alternatives later, but once only. The refused
    // second declare leaves the first in place, so the count stays 1 and index 1 is already out of
    // range.
    const auto control = std::make_shared<Variant>(TypeInfo{"Control"});
    control->declare({knob});
    EXPECT_EQ(thrown([&] { control->declare({number}); }), "type already declared");
    EXPECT_EQ(control->alternatives().count(), 1u);
    EXPECT_EQ(thrown([&] { control->alternative(1); }), "invalid index, size is 1, got 1");

    // The initial object must be of the very struct that gets the trait. Knob and Other both have
    // no fields, yet Knob's prototype is refused for Other. A second trait of the same kind is
    // refused as well, even with the same prototype.
    const auto prototype = knob->createObject();
    knob->setTrait(std::make_shared<StructInitialTrait>(prototype));
    EXPECT_EQ(thrown([&] { knob->setTrait(std::make_shared<StructInitialTrait>(prototype)); }),
              "trait already defined");
    const auto other = std::make_shared<Struct>(TypeInfo{"Other"}, std::vector<StructField>{});
    EXPECT_EQ(thrown([&] { other->setTrait(std::make_shared<StructInitialTrait>(prototype)); }),
              "invalid type, expected Other'Struct, got Knob'Struct");
    EXPECT_EQ(thrown([] { StructInitialTrait(nullptr); }), "initial must not be null");
}

// A new object starts with the initial value of its type's trait, here 1500, or with 0 when an Int
// type has no trait.
TEST(DataTypes, DefaultObjectsAndIdentity)
{
    const auto withTrait =
        std::make_shared<IntScalar>(TypeInfo{"i"}, std::make_shared<traits::Interval<IntScalar>>(1500, 0, 2000));
    EXPECT_EQ(make<IntObject>(withTrait)->value(), 1500);
    EXPECT_EQ(make<IntObject>(std::make_shared<IntScalar>(TypeInfo{"i"}))->value(), 0);
    // createObject needs the shared pointer that owns the type. This one lives on the stack and
    // has none, so the call throws std::bad_weak_ptr; types must be made with make_shared.
    const IntScalar unshared(TypeInfo{"i"});
    EXPECT_THROW(unshared.createObject(), std::bad_weak_ptr);

    // Two identical types never compare equal: identity, not description.
    const auto first = std::make_shared<IntScalar>(TypeInfo{"Cardinal"});
    const auto second = std::make_shared<IntScalar>(TypeInfo{"Cardinal"});
    EXPECT_FALSE(first->createObject()->equals(*second->createObject()));
    // Both objects hold 0 in each comparison, so the type alone makes the difference between this
    // result and the one before.
    EXPECT_TRUE(first->createObject()->equals(*first->createObject()));
}

// Only the last run of digits goes: a1b2 keeps its inner 1, and a text made of digits alone
// becomes empty.
TEST(DataSupport, TrailingDigitsAndUniqueIds)
{
    EXPECT_EQ(stripTrailingDigits("Knob12"), "Knob");
    EXPECT_EQ(stripTrailingDigits("a1b2"), "a1b");
    EXPECT_EQ(stripTrailingDigits("123"), "");
    EXPECT_EQ(stripTrailingDigits("Knob"), "Knob");
    // Nothing else in this program draws ids.
    EXPECT_EQ(nextUniqueId(), 1u);
    EXPECT_EQ(nextUniqueId(), 2u);
}

int64_t liveObjects()
{
    return ObjectCounterRegistry::instance().count<Object>();
}

// Counts are compared with those taken at the start, because other types and objects may be alive
// in the process at that time.
TEST(DataTypes, LiveCountsReturnToZeroAlsoFromFourThreads)
{
    const int64_t objects = liveObjects();
    const int64_t structs = ObjectCounterRegistry::instance().count<Struct>();
    const int64_t intervals = ObjectCounterRegistry::instance().count<traits::Interval<IntScalar>>();
    {
        KnobSchema schema;
        // The schema accounts for two Struct types; the threads below share them and make objects
        // only.
        EXPECT_EQ(ObjectCounterRegistry::instance().count<Struct>(), structs + 2);
        // Each thread makes and drops 200 knobs and 200 clones, 1600 in all over four threads, so
        // an update lost between threads would show in the final counts.
        auto work = [&schema] {
            for (int i = 0; i < 200; ++i) {
                auto knob = make<StructObject>(schema.knob);
                knob->getVector("points")->resize(3);
                knob->find("v");
                auto copy = knob->clone();
            }
        };
        std::vector<std::thread> threads;
        for (int i = 0; i < 4; ++i)
            threads.emplace_back(work);
        // The threads use schema by reference, so they must have ended before this block does.
        for (std::thread& thread : threads)
            thread.join();
        // A live object must raise the count; without this, a counter that never moved would pass
        // the checks that follow.
        auto kept = make<StructObject>(schema.knob);
        EXPECT_GT(liveObjects(), objects);
    }
    EXPECT_EQ(liveObjects(), objects);
    EXPECT_EQ(ObjectCounterRegistry::instance().count<Struct>(), structs);
    EXPECT_EQ(ObjectCounterRegistry::instance().count<traits::Interval<IntScalar>>(), intervals);
    // This count is held to 0 itself, not to a value taken at the start.
    EXPECT_EQ(ObjectCounterRegistry::instance().count<StructObject>(), 0);
}

} // namespace type_tests

// Scalar types and data objects: their live counts, how values are made,
// set, validated and signalled, and the struct range over three members.

#include "engine/core/ScalarObjects.h"
#include "engine/core/ScalarTraits.h"
#include "engine/core/StructObjects.h"
#include "engine/core/TypeCountRegistry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace scalar_objects_tests {

using namespace ov::scrivo::data;
using IntInterval = traits::Interval<IntScalar>;
using RealInterval = traits::Interval<RealScalar>;

// The registry is shared by the whole test binary and may already hold entries, so most callers
// take a reading first and compare later counts with it.
int64_t Live(const std::type_info& type)
{
    return TypeCountRegistry::Get().Count(std::type_index(type));
}

// The cast yields null when the type creates another class, so a wrong pairing of Object and type
// shows up as a null pointer.
template <class Object>
std::shared_ptr<Object> Make(const std::shared_ptr<const Type>& type)
{
    return std::dynamic_pointer_cast<Object>(type->createObject());
}

// The message of what `run` throws as a runtime error; empty when it does not.
template <class Run>
std::string Thrown(Run&& run)
{
    try {
        run();
    } catch (const std::runtime_error& error) {
        // Other exception types pass through: std::bad_weak_ptr is no runtime_error, so a test
        // that expects it has to use EXPECT_THROW instead.
        return error.what();
    }
    return {};
}

TEST(ScalarObjects, ScalarsAreCountedUnderTheirOwnClassWhileTheyLive)
{
    const int64_t strings = Live(typeid(StringScalar));
    const int64_t booleans = Live(typeid(BoolScalar));
    const int64_t objects = Live(typeid(Object));
    std::weak_ptr<const RealScalar::Trait> range;
    {
        auto text = StringScalar::Create("title");
        auto flag = BoolScalar::Create("muted");
        auto interval = std::make_shared<const RealInterval>(-1.0, 1.0);
        // The weak pointer watches the trait without owning it. The local `interval` and the
        // scalar are its owners; both go at the closing brace, so a trait still alive after that
        // would mean something else kept it.
        range = interval;
        auto level = RealScalar::Create("level", interval);
        EXPECT_EQ(text->kind(), 7);
        EXPECT_EQ(flag->kind(), 4);
        EXPECT_EQ(level->kind(), 6);
        EXPECT_EQ(IntScalar::Create("n")->kind(), 5);
        EXPECT_EQ(text->describe(), "title'String");
        EXPECT_EQ(RealScalar::Create(std::nullopt)->describe(), "unnamed'Real");
        EXPECT_EQ(Describe(nullptr), "null");
        EXPECT_EQ(Live(typeid(StringScalar)), strings + 1);
        EXPECT_EQ(Live(typeid(BoolScalar)), booleans + 1);
        // Three named scalars are alive here, yet the count under Object has not moved: a scalar
        // type is entered under its own class alone.
        EXPECT_EQ(Live(typeid(Object)), objects);
        EXPECT_FALSE(range.expired());
    }
    EXPECT_EQ(Live(typeid(StringScalar)), strings);
    EXPECT_EQ(Live(typeid(BoolScalar)), booleans);
    EXPECT_TRUE(range.expired()) << "the scalar let go of its trait";
    EXPECT_STREQ(TagName(11), "Map");
    EXPECT_STREQ(TagName(12), "invalid tag");
}

TEST(ScalarObjects, DataObjectsAreCountedUnderObjectAndReleaseTheirType)
{
    auto number = IntScalar::Create("count");
    const int64_t objects = Live(typeid(Object));
    {
        auto count = Make<IntObject>(number);
        auto copy = count->clone();
        EnumObject mode(number, 2);
        EXPECT_EQ(Live(typeid(Object)), objects + 3);
        // Data objects are the opposite case to scalars: the Int, its clone and the enum are all
        // entered under Object, and the concrete class has no entry.
        EXPECT_EQ(Live(typeid(IntObject)), 0);
        // The local pointer plus one reference each from `count`, `copy` and `mode` make four; a
        // clone shares the type and does not duplicate it.
        EXPECT_EQ(number.use_count(), 4);
        EXPECT_FALSE(mode.equals(*count)) << "an enum is no Int, whatever its type";
    }
    EXPECT_EQ(Live(typeid(Object)), objects);
    EXPECT_EQ(number.use_count(), 1);
    EXPECT_EQ(Thrown([] { IntObject orphan(nullptr); }), "null type");
    EXPECT_THROW(EnumObject(nullptr), std::runtime_error);
    // The two constructors that threw must leave no count behind, or the total would creep up with
    // each failed creation.
    EXPECT_EQ(Live(typeid(Object)), objects);
    // Neither a type nor an object outside a shared reference can make or set.
    EXPECT_THROW(IntObject(number).setValue(4), std::bad_weak_ptr);
}

TEST(ScalarObjects, AValueOutsideTheIntervalIsRefusedAndTheOldOneStays)
{
    // The initial value 1 differs from zero, so the default read below must come from the trait
    // and not from plain zero initialisation.
    auto steps = IntScalar::Create("steps", std::make_shared<const IntInterval>(0, 3, 1));
    auto object = Make<IntObject>(steps);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->value(), 1) << "the trait's initial value";
    EXPECT_TRUE(object->isDefault());
    std::vector<long long> heard;
    object->changed.Connect([&] { heard.push_back(object->value()); });

    EXPECT_EQ(Thrown([&] { object->setValue(5); }),
              "can't set value, expected steps'Int, condition 0..3, got 5");
    EXPECT_EQ(object->value(), 1);
    EXPECT_TRUE(heard.empty()) << "a refused value is never signalled";
    object->setValue(3);
    object->setValue(3);
    EXPECT_EQ(heard, std::vector<long long>{3}) << "the same value again: no signal";
    EXPECT_FALSE(object->isDefault());
    EXPECT_EQ(object->toString(), "3");
    object->resetToDefault();
    EXPECT_EQ(object->value(), 1);

    // The static cast is valid because `steps` was created with an IntInterval above; the scalar
    // itself hands out the trait as its base type.
    const IntInterval& interval = static_cast<const IntInterval&>(*steps->trait());
    EXPECT_EQ(interval.clamp(5), 3);
    EXPECT_EQ(interval.clamp(-2), 0);
    // Unlike clamp, which moves 5 to the nearer bound 3, check leaves the value alone and answers
    // nothing when it lies outside.
    EXPECT_EQ(interval.check(5), std::nullopt);
    EXPECT_EQ(interval.check(3), 3);
    // Parsing does not apply the interval: 12 is above the maximum 3 and still comes back. The
    // whole text has to be a number, so a trailing letter or an empty text gives nothing.
    EXPECT_EQ(interval.parse("12"), 12);
    EXPECT_EQ(interval.parse("12x"), std::nullopt);
    EXPECT_EQ(interval.parse(""), std::nullopt);
    // A reversed interval is refused on construction, and so is an initial value outside the
    // bounds, such as 4 in 0..3.
    EXPECT_THROW(IntInterval(3, 0), std::runtime_error);
    EXPECT_THROW(IntInterval(0, 3, 4), std::runtime_error);
}

TEST(ScalarObjects, RealsWithoutTraitStartAtZeroAndANaNChangesNothing)
{
    auto volume = RealScalar::Create("volume");
    auto object = Make<RealObject>(volume);
    EXPECT_EQ(object->value(), 0.0);
    EXPECT_TRUE(object->isDefault());
    object->setValue(0.5);
    EXPECT_FALSE(object->isDefault());
    int signals = 0;
    object->changed.Connect([&] { ++signals; });
    // NaN compares unequal to every number, so a bare inequality test would take it for a change.
    // The setter has to keep 0.5 and stay silent.
    object->setValue(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(object->value(), 0.5);
    EXPECT_EQ(signals, 0);

    const RealInterval unit(0.0, 1.0);
    // clamp has to return some number inside the interval even for NaN, and that is the upper
    // bound; check refuses NaN instead.
    EXPECT_EQ(unit.clamp(std::numeric_limits<double>::quiet_NaN()), 1.0);
    EXPECT_EQ(unit.check(std::numeric_limits<double>::quiet_NaN()), std::nullopt);
    EXPECT_EQ(unit.describe(), "0..1");

    auto text = Make<StringObject>(StringScalar::Create("title"));
    EXPECT_TRUE(text->isDefault());
    EXPECT_TRUE(Make<BoolObject>(BoolScalar::Create("on"))->isDefault());

    // Equal only under the very same type object; a copy keeps the value.
    auto copy = object->clone();
    EXPECT_TRUE(copy->equals(*object));
    EXPECT_TRUE(copy->parent.expired());
    EXPECT_FALSE(Make<RealObject>(RealScalar::Create("volume"))->equals(*object));
    EXPECT_FALSE(text->equals(*object));
}

// A handler that throws on a value sends it back; the others hear it go.
TEST(ScalarObjects, AValueAHandlerRefusesIsTakenBackAndTheRestoreIsSignalled)
{
    auto object = Make<IntObject>(IntScalar::Create("n"));
    std::vector<long long> heard;
    object->changed.Connect([&] { heard.push_back(object->value()); });
    object->changed.Connect([&] {
        // The handler tests the value, not the call: when the restored 0 is signalled it runs
        // again and lets it pass.
        if (object->value() == 7)
            throw std::runtime_error("no sevens");
    });
    EXPECT_EQ(Thrown([&] { object->setValue(7); }), "no sevens");
    EXPECT_EQ(object->value(), 0);
    // The recorder was connected first, so it hears 7 before the second handler throws, then 0
    // when the old value is put back.
    EXPECT_EQ(heard, (std::vector<long long>{7, 0}));
}

// A struct {value, min, max} under a range trait, inside a parent struct
// whose trait counts the changes that reach it.
class Range : public testing::Test {
protected:
    // It counts calls and never throws, so a refusal seen in these tests comes from the range and
    // not from the parent.
    struct Counting : StructTrait {
        bool validateChange(StructObject&, Object&) override
        {
            ++reached;
            return true;
        }
        int reached = 0;
    };

    void SetUp() override
    {
        // The interval -100..100 is wider than any value the tests set, so the scalar's own trait
        // accepts them all and the struct range alone decides.
        const auto member = [](const char* name, long long initial) {
            auto interval = std::make_shared<const IntInterval>(-100, 100, initial);
            return StructType::Member{name, IntScalar::Create(name, interval)};
        };
        auto range = std::make_shared<StructRange<IntScalar>>("value", "min", "max");
        // The initial values are out of order on purpose of the first checks: min 4 lies above max
        // 2. Creating the struct does not validate them; the range is tested when a member
        // changes.
        auto inner = StructType::Create("span", {member("value", 5), member("min", 4), member("max", 2),
                                                 member("other", 0)},
                                        {range});
        counting = std::make_shared<Counting>();
        auto outer = StructType::Create("outer", {{"span", inner}}, {counting});
        root = Make<StructObject>(outer);
        span = std::dynamic_pointer_cast<StructObject>(root->member("span"));
    }

    std::shared_ptr<IntObject> Member(const char* name)
    {
        return std::dynamic_pointer_cast<IntObject>(span->member(name));
    }

    std::shared_ptr<Counting> counting;
    // Children refer to their parent weakly, so the fixture holds the root for the whole test;
    // without it a change in `span` would have no parent to reach.
    std::shared_ptr<StructObject> root;
    std::shared_ptr<StructObject> span;
};

TEST_F(Range, ChangesThatBreakTheOrderAreRefusedWithTheirTexts)
{
    ASSERT_NE(span, nullptr);
    const std::string inverted = "invalid range'Int, expected min<=max, got 4,2";
    EXPECT_EQ(Thrown([&] { Member("min")->setValue(5); }), "invalid range'Int, expected min<=max, got 5,2");
    EXPECT_EQ(Member("min")->value(), 4);
    EXPECT_EQ(Thrown([&] { Member("max")->setValue(1); }), "invalid range'Int, expected min<=max, got 4,1");
    EXPECT_EQ(Member("max")->value(), 2);
    // The value 6 is above both bounds, but min<=max is tested first, so the text names the
    // inverted 4,2 and not the value.
    EXPECT_EQ(Thrown([&] { Member("value")->setValue(6); }), inverted);
    EXPECT_EQ(counting->reached, 0) << "the range ends the walk";

    // This change repairs the order, 4<=5<=6, and is accepted; from here on the position of
    // `value` itself decides.
    Member("max")->setValue(6);
    EXPECT_EQ(Member("max")->value(), 6);
    EXPECT_EQ(Thrown([&] { Member("value")->setValue(7); }),
              "invalid range Int, expected min<=value<=max, got 4,7,6");
    EXPECT_EQ(Member("value")->value(), 5);
    // The bounds are inclusive: 6 equals max and is accepted. Accepted changes to a named member
    // stop at the range too, so the parent's count stays 0.
    Member("value")->setValue(6);
    EXPECT_EQ(counting->reached, 0);

    // A member the range does not name passes on to the parent.
    Member("other")->setValue(9);
    EXPECT_EQ(counting->reached, 1);
    EXPECT_FALSE(root->isDefault());
    EXPECT_TRUE(root->clone()->equals(*root));
    EXPECT_EQ(root->toString(), "");
}

} // namespace scalar_objects_tests

/*
 * Checks the pin modules that form a macro's ports, created by their factories inside a macro in
 * the root. Setting a pin's signal, precision or connection type may change its port type, and the
 * tests follow that change through the pin's events, the notices the macro records and the
 * connections on both sides of the macro. Scalar pins keep their own precision, while latch pins
 * can take the macro's.
 */
#include "RootFixture.h"

#include "dsp/structure/factories/ModuleClasses.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace structure_testing;

struct ScalarPins : RootFixture<::testing::Test> {
    ScalarPins()
    {
        // insertPin creates its pins through these same factories, so they are initialized before
        // a test asks for one.
        for (int32_t type : {10000, 10001, 11000, 11001})
            findModuleFactory(type)->initialize();
        macro = insert<TestMacro>(root);
    }
    template <class Pin>
    Pin* insertPin(int32_t type)
    {
        // Pin must be the class the type number creates, such as InputLatch for 10001, because the
        // result of the cast is used at once.
        auto* pin = dynamic_cast<Pin*>(findModuleFactory(type)->createModule(nullptr, type, &macro->inner()));
        EXPECT_TRUE(pin->insert(false, false, nullptr));
        return pin;
    }
    // Gives back the pin's answer: 1 for an accepted value, also when it is unchanged, and 0 for a
    // refused one.
    static int32_t set(Module& pin, uint32_t id, int32_t value)
    {
        return pin.setIntegerValue(pin.propertyTemplates().findProperty(id), value, nullptr);
    }
    TestMacro* macro = nullptr;
};

using InputScalar = ScalarPin<MacroInputPinModuleBase>;
using InputLatch = LatchPin<MacroInputPinModuleBase>;
using OutputLatch = LatchPin<OutputPinModuleBase>;

TEST_F(ScalarPins, AScalarPinsTypeChangeIsBracketedByItsOwnersNotices)
{
    auto* pin = insertPin<InputScalar>(10000);
    RecordingSubscriber pinEvents;
    listen(*pin, pinEvents);
    // Drops what building the pin recorded, so the comparisons below start from nothing.
    macro->notices.clear();
    ASSERT_EQ(set(*pin, kSignalTypePropertyId, 0), 1) << "unchanged: success, nothing sent";
    EXPECT_TRUE(pinEvents.heard.empty());
    ASSERT_EQ(set(*pin, kSignalTypePropertyId, 1), 1);
    EXPECT_EQ(pinEvents.codes(), (std::vector<uint32_t>{7020, 7021}));
    // The macro gets 9 before the change and 10 after it, one pair for a change that alters the
    // port type.
    EXPECT_EQ(macro->notices, (std::vector<int32_t>{9, 10}));
    EXPECT_EQ(pin->outputType(0), (PortType{2, 0, -1}));
    ASSERT_EQ(set(*pin, kFPPrecisionPropertyId, 2), 1);
    EXPECT_EQ(macro->notices.size(), 2u) << "Int: the precision is stored, nothing sent";
    ASSERT_EQ(set(*pin, kSignalTypePropertyId, 0), 1);
    EXPECT_EQ(pin->outputType(0), (PortType{1, 3, -1}));
    pin->beforePrecisionChange();
    // Two notices from the switch to Int and two from the switch back make four; the precision
    // call adds none.
    EXPECT_EQ(macro->notices.size(), 4u) << "scalar pins ignore the macro's precision";
}

TEST_F(ScalarPins, ADefaultLatchPinTakesTheMacrosPrecisionAndItsConnectionType)
{
    auto* pin = insertPin<InputLatch>(10001);
    // The pin's own signal type and its output type differ in the second field, 2 against 1, so
    // they are checked separately.
    EXPECT_EQ(pin->pinSignalType(), (PortType{1, 2, 0})) << "the macro's 32 bit";
    EXPECT_EQ(pin->outputType(0), (PortType{1, 1, 0}));
    ASSERT_EQ(set(*pin, kConnectionTypePropertyId, 1), 1);
    EXPECT_EQ(pin->outputType(0).dimension, 1);
    EXPECT_EQ(set(*pin, kConnectionTypePropertyId, 2), 0);
    // The refused 2 must leave the accepted 1 in place.
    EXPECT_EQ(pin->integerValue(pin->propertyTemplates().findProperty(kConnectionTypePropertyId)), 1);
    macro->notices.clear();
    pin->beforePrecisionChange();
    pin->afterPrecisionChange();
    // With no precision of its own the pin passes the macro's change on, one notice from each of
    // the two calls.
    EXPECT_EQ(macro->notices, (std::vector<int32_t>{11, 12}));
    ASSERT_EQ(set(*pin, kFPPrecisionPropertyId, 1), 1);
    macro->notices.clear();
    pin->beforePrecisionChange();
    EXPECT_TRUE(macro->notices.empty()) << "an explicit precision does not follow the macro";
    EXPECT_EQ(insertPin<InputScalar>(10000)->pinSignalType().dimension, -1);
}

// Latch to Array breaks the default input, the inner users of the pin's
// output and the macro's outside connection; undo restores all three.
TEST_F(ScalarPins, ALatchToArraySwitchBreaksItsThreeConnectionsAndUndoRestoresThem)
{
    auto* pin = insertPin<InputLatch>(10001);
    auto* feeder = insert<TestModule>(macro->inner());
    auto* user = insert<TestModule>(macro->inner());
    auto* outside = insert<TestModule>(root);
    ASSERT_TRUE(pin->connect(1, feeder, 1, false, false, 0));
    ASSERT_TRUE(user->connect(1, pin, 0, false, false, 0));
    ASSERT_TRUE(macro->connect(1, outside, 1, false, false, 0));
    RecordingSubscriber pinEvents;
    listen(*pin, pinEvents);
    macro->notices.clear();
    // The setting and the three broken connections are recorded between begin and end, so a single
    // undo brings them all back.
    root.begin();
    ASSERT_EQ(set(*pin, kConnectionTypePropertyId, 1), 1);
    root.end();
    EXPECT_FALSE(pin->inputRecord(1)->isLive());
    EXPECT_FALSE(user->inputRecord(1)->isLive());
    EXPECT_FALSE(macro->inputRecord(1)->isLive());
    EXPECT_EQ(pinEvents.codes(), (std::vector<uint32_t>{7020, 7021}));
    // The pair 11 and 12 lies inside 9 and 10: the connection type change is nested in the port
    // type change.
    EXPECT_EQ(macro->notices, (std::vector<int32_t>{9, 11, 12, 10}));
    ASSERT_TRUE(root.undo());
    EXPECT_EQ(pin->inputRecord(1)->source, feeder);
    EXPECT_EQ(user->inputRecord(1)->source, pin);
    EXPECT_EQ(macro->inputRecord(1)->source, outside);

    // An output latch pin breaks its inside input and the macro's users of the port.
    auto* out = insertPin<OutputLatch>(11001);
    auto* reader = insert<TestModule>(root);
    // The output pin reads the feeder inside the macro, and the reader takes the same port from
    // outside as the macro's output 1.
    ASSERT_TRUE(out->connect(0, feeder, 1, false, false, 0));
    ASSERT_TRUE(reader->connect(1, macro, 1, false, false, 0));
    // Here the signal type changes instead of the connection type, and it breaks the connections
    // on both sides too.
    ASSERT_EQ(set(*out, kSignalTypePropertyId, 1), 1);
    EXPECT_FALSE(out->inputRecord(0)->isLive());
    EXPECT_FALSE(reader->inputRecord(1)->isLive());
}

} // namespace

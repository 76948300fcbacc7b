/*
 * Checks the arithmetic module types through their public calls: values set by property, the name
 * and icon they show, their pin types, and the exact order of the events they raise. The fixture
 * initialises the factories, then creates modules by type number, either loose or inserted into
 * the root. Properties are reached by id through the module's own template set, so a test never
 * builds a template itself. Event lists are compared whole, which makes an extra, absent or
 * reordered event fail the test; that is why they are cleared between steps.
 */
#include "PropertyPublishers.h"
#include "RootFixture.h"

#include "dsp/structure/factories/ModuleClasses.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace structure_testing;

struct Arithmetic : RootFixture<::testing::Test> {
    Arithmetic()
    {
        // Initialisation fills the template sets that ref() searches, so it has to come before the
        // first module is used. The fixture is built anew for each test, so this runs each time.
        for (ModuleFactory* factory : moduleFactories())
            factory->initialize();
    }
    // The result is not inserted: a test either holds it in a unique_ptr or puts it in place. The
    // type must be one a factory knows, as the factory pointer is used unchecked.
    Module* create(int32_t type, Structure& in)
    {
        return findModuleFactory(type)->createModule(nullptr, type, &in);
    }
    Module* insertNew(int32_t type)
    {
        Module* module = create(type, root);
        EXPECT_TRUE(module->insert(false, false, nullptr));
        return module;
    }
    static PropertyRef ref(Module& module, uint32_t id) { return module.propertyTemplates().findProperty(id); }
    // Answers 1 when the value is taken and 0 when it is refused, as the tests below rely on.
    static int32_t set(Module& module, uint32_t id, int32_t value)
    {
        return module.setIntegerValue(ref(module, id), value, nullptr);
    }
    static std::string shown(const Module& module)
    {
        char name[kNameBuffer];
        module.copyTypeName(name);
        return name;
    }
};

TEST_F(Arithmetic, AConstantConvertsItsValueWithItsSignalType)
{
    struct Case {
        double value;
        int32_t integer;
        const char* asFloat;
        const char* asInt;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Halves round to the even neighbour, 2.5 to 2 and 3.5 to 4. Values beyond the integer range
    // stop at its ends, and NaN becomes the lowest integer. That one is written as a subtraction
    // because 2147483648 does not fit a 32-bit int literal.
    for (const Case& c : {Case{2.5, 2, "2.5", "2"}, Case{3.5, 4, "3.5", "4"}, Case{-1e300, -2147483647 - 1, "-1e+300", "-2147483648"},
                          Case{nan, -2147483647 - 1, "nan", "-2147483648"}, Case{1e12, 2147483647, "1e+12", "2147483647"}}) {
        SCOPED_TRACE(c.asFloat);
        std::unique_ptr<Module> constant(create(1, root));
        EXPECT_EQ(shown(*constant), "1");
        ASSERT_EQ(constant->setFloatValue(ref(*constant, 1), c.value, nullptr), 1);
        EXPECT_EQ(shown(*constant), c.asFloat);
        ASSERT_EQ(set(*constant, kSignalTypePropertyId, 1), 1);
        EXPECT_EQ(constant->integerValue(ref(*constant, 1)), c.integer);
        EXPECT_EQ(shown(*constant), c.asInt);
        EXPECT_EQ(constant->outputType(1), (PortType{2, 0, -1}));
        // Going back to floating point does not restore the first value: 2.5 became 2 and now
        // reads 2.0.
        ASSERT_EQ(set(*constant, kSignalTypePropertyId, 0), 1);
        EXPECT_EQ(constant->floatValue(ref(*constant, 1)), static_cast<double>(c.integer));
    }
}

TEST_F(Arithmetic, AConstantsRetypeAnnouncesThePinsThenTheValue)
{
    Module* constant = insertNew(1);
    listen(*constant, events);
    PropertyListener listener(*constant, constant->propertyTemplates(), {1});
    // All three subscribers write to one log, since separate logs could not show how their events
    // interleave. The pairs nest: the publisher's 7018 comes before the module's, and its 7019
    // after the module's.
    std::vector<std::string> log;
    logInto(events, log, "module");
    logInto(listener.setEvents, log, "publisher");
    logInto(*listener.propertyEvents[0], log, "value");
    ASSERT_EQ(set(*constant, kSignalTypePropertyId, 1), 1);
    EXPECT_EQ(log, (std::vector<std::string>{"module 7020", "module 7021", "publisher 7018", "module 7018",
                                             "value 5002", "publisher 9000", "value 5001", "publisher 9000",
                                             "module 7019", "publisher 7019"}));
    uint32_t id = 0;
    EXPECT_TRUE(constant->displayPropertyId(&constant->propertyTemplates(), id));
    EXPECT_EQ(id, 1u);
}

TEST_F(Arithmetic, TheInputCountAddsAndRemovesTheLastPins)
{
    Module* add = insertNew(2);
    listen(*add, events);
    EXPECT_EQ(add->inputCount(), 2);
    // Input pins are numbered from 1000, so growing from 2 to 5 adds 1002, 1003 and 1004, each
    // with its own pair of events.
    ASSERT_EQ(set(*add, kKeylessInputCountPropertyId, 5), 1);
    EXPECT_EQ(events.codes(), (std::vector<uint32_t>{7002, 7003, 7002, 7003, 7002, 7003}));
    std::vector<uintptr_t> pins;
    for (const HeardEvent& event : events.heard)
        pins.push_back(event.value);
    EXPECT_EQ(pins, (std::vector<uintptr_t>{1002, 1002, 1003, 1003, 1004, 1004}));
    events.heard.clear();
    // Pin 1004 is connected to show that a pin in use is removed as well. The log was cleared
    // before the connection, so the check below also proves that connecting raised nothing here.
    auto* source = insert<TestModule>(root);
    ASSERT_TRUE(add->connect(1004, source, 1, false, false, 0));
    // Shrinking from 5 to 3 takes the highest pin first: 1004, then 1003.
    ASSERT_EQ(set(*add, kKeylessInputCountPropertyId, 3), 1);
    pins.clear();
    for (const HeardEvent& event : events.heard)
        pins.push_back(event.value);
    EXPECT_EQ(events.codes(), (std::vector<uint32_t>{7004, 7005, 7004, 7005}));
    EXPECT_EQ(pins, (std::vector<uintptr_t>{1004, 1004, 1003, 1003}));
    EXPECT_FALSE(add->hasInput(1003));
    // The range is 2 to 16, so these lie just outside it or far off. A refusal leaves the count at
    // 3.
    for (int32_t refused : {0, 1, 17, -1, 2147483647})
        EXPECT_EQ(set(*add, kKeylessInputCountPropertyId, refused), 0) << refused;
    EXPECT_EQ(add->integerValue(ref(*add, kKeylessInputCountPropertyId)), 3);
    EXPECT_FALSE(add->connect(1003, source, 1, false, false, 0));
}

TEST_F(Arithmetic, ComparisonsShowTheirCriterion)
{
    std::unique_ptr<Module> compare(create(13, root));
    std::unique_ptr<Module> sign(create(16, root));
    EXPECT_EQ(shown(*compare), ">");
    EXPECT_EQ(compare->iconResourceId(), 31);
    listen(*compare, events);
    // Criterion 2 is "<=", and the icon moves with it: 31 for criterion 5, 28 for criterion 2. The
    // change itself, 7023, stands between the opening 7018 and the closing 7019.
    ASSERT_EQ(set(*compare, 1, 2), 1);
    EXPECT_EQ(events.codes(), (std::vector<uint32_t>{7018, 7023, 7019}));
    EXPECT_EQ(shown(*compare), "<=");
    EXPECT_EQ(compare->iconResourceId(), 28);
    EXPECT_EQ(compare->outputType(1), (PortType{6, 0, -1}));
    ASSERT_EQ(set(*sign, 1, 1), 1);
    EXPECT_EQ(shown(*sign), "Sign !=");
    EXPECT_EQ(sign->iconResourceId(), 33);
    // No criterion has the value 9, yet it is taken: the name then ends after its prefix and the
    // icon is 0.
    ASSERT_EQ(set(*sign, 1, 9), 1);
    EXPECT_EQ(shown(*sign), "Sign ");
    EXPECT_EQ(sign->iconResourceId(), 0);
}

TEST_F(Arithmetic, ApproximationsShowTheirBase)
{
    struct Case {
        int32_t type;
        double base;
        const char* name;
    };
    // The base is shown with four significant digits, so 2.718281828 gives 2.718 and 1234567 turns
    // to exponent form, 1.235E+06.
    for (const Case& c : {Case{49, 2.0, "~exp2"}, Case{49, 0.5, "~exp0.5"}, Case{49, 1234567, "~exp1.235E+06"},
                          Case{49, 2.718281828, "~exp2.718"}, Case{48, 10.0, "~log10"}}) {
        std::unique_ptr<Module> module(create(c.type, root));
        ASSERT_EQ(module->setFloatValue(ref(*module, 2), c.base, nullptr), 1);
        EXPECT_EQ(shown(*module), c.name);
        EXPECT_EQ(module->integerValue(ref(*module, 1)), 1022);
        EXPECT_EQ(module->inputType(1), (PortType{1, 2, -1}));
    }
}

TEST_F(Arithmetic, PinsLabelsAndHelpFollowTheirTables)
{
    struct Case {
        int32_t type;
        uint32_t pin;
        const char* label;
        int32_t help;
        PortType input;
        int32_t icon;
    };
    for (const Case& c : {Case{4, 2, "", 0, {1, 1, -1}, 25}, Case{20, 2, "A", 0, {1, 1, -1}, 0},
                          Case{24, 2, "N", 40024, {2, 0, -1}, 8}, Case{26, 1, "", 0, {2, 0, -1}, 6},
                          Case{27, 1001, "", 0, {2, 0, -1}, 5}, Case{30, 1, "", 0, {1, 1, -1}, 12}}) {
        SCOPED_TRACE(c.type);
        std::unique_ptr<Module> module(create(c.type, root));
        // Filled beforehand so that an inputName() that writes nothing fails the cases expecting
        // an empty label.
        char label[kPinNameBuffer] = "unchanged";
        module->inputName(c.pin, label);
        EXPECT_STREQ(label, c.label);
        EXPECT_STREQ(module->inputHelp(c.pin), c.help != 0 ? catalogueText(c.help) : "");
        EXPECT_EQ(module->inputType(c.pin), c.input);
        EXPECT_EQ(module->iconResourceId(), c.icon);
        EXPECT_EQ(module->outputPinInfo(0).pinId, 1u);
    }
    // A module of type 19, not a second root.
    std::unique_ptr<Module> root2(create(19, root));
    EXPECT_STREQ(root2->description(), "Sqrt(x)") << "no help text: the type name";
    ASSERT_EQ(set(*root2, kFPPrecisionPropertyId, 2), 1);
    EXPECT_EQ(root2->outputType(1), (PortType{1, 3, -1}));
}

TEST_F(Arithmetic, AQuickConstantStandsWhileUsedAndFollowsTheInputItFeeds)
{
    Module* add = insertNew(2);
    auto* constant = dynamic_cast<IM::QuickConst*>(create(0x7FFF0010, root));
    listen(root, events);
    ASSERT_EQ(constant->setFloatValue(ref(*constant, 1), 2.5, nullptr), 1);
    EXPECT_TRUE(events.heard.empty()) << "not inserted: no 4020";
    // Without this reference nothing would hold the constant before the connection. It is given
    // back once the input holds it, which leaves that input as the only user.
    constant->addReference(); // the host's, until its first user holds it
    ASSERT_TRUE(add->connect(1000, constant, 1, false, false, 0));
    EXPECT_TRUE(constant->isInserted()) << "put in place by its first user";
    EXPECT_EQ(constant->pinCount(), 1);
    constant->releaseReference();
    events.heard.clear();
    ASSERT_EQ(constant->setFloatValue(ref(*constant, 1), 3.5, nullptr), 1);
    EXPECT_EQ(events.codes(), (std::vector<uint32_t>{4020}));
    EXPECT_EQ(events.heard[0].subject, constant);
    events.heard.clear();
    // Only the adder is set; the constant follows through the connection. Its 3.5 becomes 4 by the
    // same rounding to even, and a single 4020 reports it.
    ASSERT_EQ(set(*add, kSignalTypePropertyId, 1), 1);
    EXPECT_EQ(constant->outputType(1).kind, 2) << "retyped by the input it feeds";
    EXPECT_EQ(constant->integerValue(ref(*constant, 1)), 4);
    EXPECT_EQ(events.codes(), (std::vector<uint32_t>{4020}));
    EXPECT_EQ(constant->propertyFlags(ref(*constant, 1)), 5u);
    EXPECT_EQ(constant->propertyFlags(ref(*constant, kSignalTypePropertyId)), 0u);
    // This drops the last user and deletes the constant, so the pointer must not be used
    // afterwards.
    ASSERT_TRUE(add->disconnect(1000, *add->inputRecord(1000), false, false));
    EXPECT_TRUE(root.internalModules().empty()) << "deleted after its last user";
}

} // namespace

/*
 * Checks what control modules report once made by their type's factory: shown name, pin lists,
 * port types, icon and property limits. The fixture initializes the factories first, then each
 * test creates modules by type number against the shared root and reads or changes properties
 * through references looked up by id. Property setters answer 1 when the change is handled and 0
 * when it is refused, so the tests compare that answer as well as the stored value and the events
 * sent.
 */
#include "RootFixture.h"

#include "dsp/structure/factories/ModuleClasses.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace structure_testing;

struct ControlModules : RootFixture<::testing::Test> {
    ControlModules()
    {
        // Runs before a test body creates its first module, so a new module can rely on its
        // factory being set up.
        for (ModuleFactory* factory : moduleFactories())
            factory->initialize();
    }
    std::unique_ptr<Module> create(int32_t type)
    {
        // The module gets the root as its structure but is not inserted here, so the unique_ptr
        // alone owns it and deletes it when the test ends.
        return std::unique_ptr<Module>(findModuleFactory(type)->createModule(nullptr, type, &root));
    }
    static PropertyRef ref(Module& module, uint32_t id) { return module.propertyTemplates().findProperty(id); }
    static int32_t set(Module& module, uint32_t id, int32_t value, int32_t* previous = nullptr)
    {
        return module.setIntegerValue(ref(module, id), value, previous);
    }
    static std::string shown(const Module& module)
    {
        char name[kNameBuffer];
        module.copyTypeName(name);
        return name;
    }
    static std::vector<uint32_t> ids(const Module& module, bool inputs)
    {
        std::vector<uint32_t> all;
        for (int32_t at = 0; at < (inputs ? module.inputCount() : module.outputCount()); ++at)
            all.push_back((inputs ? module.inputPinInfo(at) : module.outputPinInfo(at)).pinId);
        return all;
    }
};

TEST_F(ControlModules, TheMDEModesShowAsACode)
{
    auto convert = create(33);
    auto index = create(32);
    EXPECT_EQ(shown(*convert), "->MDP");
    EXPECT_EQ(shown(*index), "MDP Idx");
    for (Module* module : {convert.get(), index.get()}) {
        // The two properties work as a pair: 0 in the first and 1 in the second turn the shown
        // names into the MES forms, while typeName() and description() keep the fixed MDE text.
        ASSERT_EQ(set(*module, 0x80000006, 0), 1);
        ASSERT_EQ(set(*module, 0x80000007, 1), 1);
    }
    EXPECT_EQ(shown(*convert), "->MES");
    EXPECT_EQ(shown(*index), "MES Idx");
    EXPECT_STREQ(convert->typeName(), "->MDE");
    EXPECT_STREQ(index->description(), "MDE Idx");
    listen(*index, events);
    int32_t previous = -1;
    // An out-of-range choice is still answered with 1 and hands back the previous value 1. The
    // stored value stays 1, yet the event pair goes out.
    ASSERT_EQ(set(*index, 0x80000007, 5, &previous), 1);
    EXPECT_EQ(previous, 1);
    EXPECT_EQ(index->integerValue(ref(*index, 0x80000007)), 1) << "5 changes nothing";
    EXPECT_EQ(events.codes(), (std::vector<uint32_t>{7018, 7019})) << "yet it is announced";
}

TEST_F(ControlModules, PinsAreListedInTheirTablesOrder)
{
    struct Case {
        int32_t type;
        std::vector<uint32_t> inputs;
        std::vector<uint32_t> outputs;
        PortType firstOutput;
    };
    // Each case gives the type, the input ids, the output ids and the type of the first output.
    // The ids are compared in listing order, so {2, 1} for type 32 means that pin 2 comes before
    // pin 1.
    for (const Case& c : {Case{32, {2, 1}, {1}, {2, 0, -1}}, Case{40, {1, 2}, {1}, {1, 1, -1}},
                          Case{35, {1}, {1000, 1}, {1, 1, -1}}, Case{37, {1}, {1000, 1}, {2, 0, -1}},
                          Case{31, {}, {1}, {8, 0, -1}}, Case{39, {2, 1}, {1}, {7, 0, -1}},
                          Case{9, {}, {1}, {1, 2, -1}}, Case{42, {1}, {1}, {6, 0, -1}}}) {
        SCOPED_TRACE(c.type);
        auto module = create(c.type);
        EXPECT_EQ(ids(*module, true), c.inputs);
        EXPECT_EQ(ids(*module, false), c.outputs);
        EXPECT_EQ(module->outputType(c.outputs[0]), c.firstOutput);
    }
    auto select = create(40);
    char label[kPinNameBuffer];
    select->inputName(2, label);
    EXPECT_STREQ(label, "L");
    EXPECT_EQ(select->inputType(2), (PortType{7, 0, -1}));
    auto invert = create(43);
    EXPECT_EQ(invert->iconResourceId(), 11);
    EXPECT_STREQ(invert->description(), catalogueText(40037));
    EXPECT_EQ(create(42)->iconResourceId(), 15);
}

TEST_F(ControlModules, CountsStayWithinTheirRanges)
{
    for (int32_t type : {31, 37}) {
        auto module = create(type);
        EXPECT_EQ(module->integerValue(ref(*module, 1)), 16);
        // Both sides of the range 1 to 1024 are probed: 0 and -1 below it, 1025 just above it. A
        // refusal answers 0, and 1024 itself is then accepted.
        for (int32_t refused : {0, -1, 1025})
            EXPECT_EQ(set(*module, 1, refused), 0) << refused;
        EXPECT_EQ(set(*module, 1, 1024), 1);
        EXPECT_EQ(module->integerValue(ref(*module, 1)), 1024);
    }
}

TEST_F(ControlModules, AKnobShowsItsNameCutToThirtyOne)
{
    auto knob = create(6);
    EXPECT_EQ(shown(*knob), "Knob");
    listen(*knob, events);
    TextEdit edit;
    // Asks setTextValue to hand the replaced text back in edit.previous. The flag stays set for
    // the second edit below.
    edit.keepPrevious = true;
    edit.newText.reset(new char[1]{'\0'});
    ASSERT_EQ(knob->setTextValue(ref(*knob, 1), edit), 1);
    EXPECT_STREQ(edit.previous.get(), "Knob");
    EXPECT_EQ(shown(*knob), "");
    EXPECT_EQ(events.codes(), (std::vector<uint32_t>{7018, 7019}));
    // Forty characters go in and 31 are shown, so the cut is visible in the length alone.
    const std::string longName(40, 'k');
    edit.newText.reset(new char[longName.size() + 1]);
    std::memcpy(edit.newText.get(), longName.c_str(), longName.size() + 1);
    ASSERT_EQ(knob->setTextValue(ref(*knob, 1), edit), 1);
    EXPECT_EQ(edit.previous, nullptr) << "an empty name hands back none";
    EXPECT_EQ(shown(*knob), std::string(31, 'k'));
    double previous = -1.0;
    ASSERT_EQ(knob->setFloatValue(ref(*knob, 4), 0.25, &previous), 1);
    EXPECT_EQ(previous, 0.0);
    // A new knob starts with property 4 at 0.0 and property 3 at 1.0. Only property 4 is changed
    // here.
    EXPECT_EQ(knob->floatValue(ref(*knob, 3)), 1.0);
    EXPECT_EQ(knob->propertyFlags(ref(*knob, 4)), 6u);
}

} // namespace

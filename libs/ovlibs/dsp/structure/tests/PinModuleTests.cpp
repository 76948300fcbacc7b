/*
 * Exercises pin modules in a structure: how they take and return port indices, how a rename is cut
 * and announced, and which pins and types each kind reports. The fixture initialises the
 * factories, makePin() creates a loose pin and insertPin() also inserts it, which is when an
 * automatic index is assigned. Inputs and outputs are numbered separately, and an index is free
 * again once its pin leaves. Pins that never enter a structure are deleted by the test itself.
 */
#include "RootFixture.h"

#include "dsp/structure/factories/ModuleClasses.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace structure_testing;

struct Pins : RootFixture<::testing::Test> {
    Pins()
    {
        // These are the types the tests create; a test that needs another must add it here. The
        // fixture is constructed for each test, so this relies on repeated initialize() calls
        // being harmless.
        for (int32_t type : {10002, 10007, 11002, 12000, 13001})
            findModuleFactory(type)->initialize();
    }

    ImplPinModule* makePin(Structure& in, int32_t type)
    {
        // The dynamic_cast gives null for a module that is not a port module, but the static_cast
        // checks nothing, so the type must be a pin type.
        return static_cast<ImplPinModule*>(
            dynamic_cast<AbstractPortModuleBase*>(findModuleFactory(type)->createModule(nullptr, type, &in)));
    }
    ImplPinModule* insertPin(Structure& in, int32_t type)
    {
        ImplPinModule* pin = makePin(in, type);
        // ASSERT_TRUE cannot be used in a function that returns a value, so the pin is returned
        // even if its insertion failed.
        EXPECT_TRUE(pin->insert(false, false, nullptr));
        return pin;
    }
    static PropertyRef property(Module& pin, uint32_t id) { return pin.propertyTemplates().findProperty(id); }
};

TEST_F(Pins, AutomaticIndicesAreTheLowestFreeOnesPerDirection)
{
    std::vector<ImplPinModule*> inputs;
    for (int i = 0; i < 3; ++i)
        inputs.push_back(insertPin(root, 10002));
    EXPECT_EQ(inputs[0]->portIndex(), 0u);
    EXPECT_EQ(inputs[2]->portIndex(), 2u);
    EXPECT_EQ(insertPin(root, 11002)->portIndex(), 0u) << "outputs count apart";
    root.removeModule(inputs[1], true, false, false, false);
    // Type 10007 is another input type but shares the numbering of 10002, so it gets the freed 1
    // and not 3.
    EXPECT_EQ(insertPin(root, 10007)->portIndex(), 1u) << "reused";

    ImplPinModule* fixed = makePin(root, 10002);
    int32_t previous = -1;
    ASSERT_EQ(fixed->setIntegerValue(property(*fixed, kPinIdPropertyId), 2, &previous), 1);
    EXPECT_EQ(previous, 0x7FFF);
    EXPECT_FALSE(fixed->insert(false, false, nullptr)) << "2 is taken";
    // Both properties lead to the same index: the 7 written through the hidden one is read back
    // through the visible one.
    ASSERT_EQ(fixed->setIntegerValue(property(*fixed, kPinHiddenIdPropertyId), 7, nullptr), 1);
    EXPECT_TRUE(fixed->insert(false, false, nullptr));
    EXPECT_EQ(fixed->integerValue(property(*fixed, kPinIdPropertyId)), 7);
    EXPECT_EQ(fixed->setIntegerValue(property(*fixed, kPinIdPropertyId), 9, nullptr), 0) << "inserted";
    // A loose pin reports 6 for this property; insertion adds 8.
    EXPECT_EQ(fixed->propertyFlags(property(*fixed, kPinIdPropertyId)), 14u);
    EXPECT_EQ(fixed->propertyFlags(property(*fixed, kPinHiddenIdPropertyId)), 12u);
}

// Pins that leave give their index back, also through undo and clearing.
TEST_F(Pins, IndicesComeBackWithTheirPins)
{
    auto* macro = insert<TestMacro>(root);
    Structure& inner = macro->inner();
    ImplPinModule* first = insertPin(inner, 10002);
    ImplPinModule* second = insertPin(inner, 10002);
    // Clearing and reattaching brings back the same two objects, so the pointers stay usable and
    // the indices are unchanged.
    inner.clear(false);
    inner.reattach();
    EXPECT_EQ(first->portIndex(), 0u);
    EXPECT_EQ(second->portIndex(), 1u);
    EXPECT_TRUE(first->isInserted() && second->isInserted());
    // The removal is all that happens between begin() and end(), so one undo() covers it. Index 0
    // has a new holder by then; undo() still succeeds but leaves the first pin out, so that no two
    // inputs share an index.
    root.begin();
    inner.removeModule(first, true, true, true, true);
    root.end();
    EXPECT_EQ(insertPin(inner, 10002)->portIndex(), 0u) << "free while removed";
    ASSERT_TRUE(root.undo());
    EXPECT_FALSE(first->isInserted()) << "its index 0 is taken meanwhile: the command keeps it";
}

TEST_F(Pins, TheIndexPropertyTakesZeroToSevenFFFE)
{
    ImplPinModule* pin = makePin(root, 10002);
    const PropertyRef id = property(*pin, kPinIdPropertyId);
    // 0x7FFF is what a pin without an index reports, so it cannot be assigned. A refusal must
    // leave the index word as it was, with automatic assignment still pending.
    for (int32_t refused : {0x7FFF, 0x8000, -1, INT32_MAX})
        EXPECT_EQ(pin->setIntegerValue(id, refused, nullptr), 0) << refused;
    EXPECT_EQ(pin->portIndexWord(), kNewPortIndexWord);
    ASSERT_EQ(pin->setIntegerValue(id, 0x7FFE, nullptr), 1);
    EXPECT_EQ(pin->portIndexWord(), 0x7FFEu) << "assignment no longer pending";
    EXPECT_EQ(pin->propertyFlags(id), 6u);
    delete pin;
}

// 32,767 pins fill the indices 0 to 0x7FFE; the next automatic one is refused.
TEST_F(Pins, AFullStructureRefusesTheNextAutomaticPin)
{
    for (uint32_t index = 0; index <= kHighestPortIndex; ++index) {
        ImplPinModule* pin = makePin(root, 12000);
        ASSERT_TRUE(pin->insert(false, false, nullptr)) << index;
        ASSERT_EQ(pin->portIndex(), index);
    }
    ImplPinModule* extra = makePin(root, 12000);
    EXPECT_FALSE(extra->insert(false, false, nullptr));
    EXPECT_EQ(extra->portIndex(), 0x7FFFu);
    delete extra;
}

TEST_F(Pins, RenamingCutsTheNameAndNotifiesThePinAndItsOwner)
{
    auto* macro = insert<TestMacro>(root);
    ImplPinModule* input = insertPin(macro->inner(), 10002);
    ImplPinModule* output = insertPin(macro->inner(), 11002);
    RecordingSubscriber inputEvents, outputEvents;
    listen(*input, inputEvents);
    listen(*output, outputEvents);
    // Only the notices of the renames below should count.
    macro->notices.clear();
    struct Case {
        std::string text;
        std::string stored;
    };
    const Case cases[] = {
        {std::string(30, 'n'), std::string(23, 'n')},
        {std::string(22, 'a') + "\xC3\xA9", std::string(22, 'a')}, // "é" would end past 23
        {"", ""},
    };
    for (const Case& c : cases) {
        // setTextValue() takes the text out of the edit, so each case needs a fresh one.
        TextEdit edit;
        edit.keepPrevious = true;
        edit.newText.reset(new char[c.text.size() + 1]);
        std::memcpy(edit.newText.get(), c.text.c_str(), c.text.size() + 1);
        ASSERT_EQ(input->setTextValue(property(*input, kPinNamePropertyId), edit), 1);
        EXPECT_EQ(std::string(input->pinName()), c.stored);
        EXPECT_EQ(edit.newText, nullptr) << "consumed";
    }
    // Each of the three renames sends one pair to the pin and one to the owner, the empty name
    // included.
    EXPECT_EQ(inputEvents.codes(), (std::vector<uint32_t>{7012, 7013, 7012, 7013, 7012, 7013}));
    EXPECT_EQ(macro->notices, (std::vector<int32_t>{5, 6, 5, 6, 5, 6}));
    TextEdit rename;
    rename.newText.reset(new char[2]{'o', 0});
    output->setTextValue(property(*output, kPinNamePropertyId), rename);
    EXPECT_EQ(outputEvents.codes(), (std::vector<uint32_t>{7010, 7011}));
    EXPECT_EQ(macro->notices.back(), 20);

    inputEvents.heard.clear();
    TextEdit description;
    description.newText.reset(new char[5]{'h', 'e', 'l', 'p', 0});
    ASSERT_EQ(input->setTextValue(property(*input, kDescriptionPropertyId), description), 1);
    EXPECT_TRUE(inputEvents.heard.empty()) << "no name notice";
    EXPECT_STREQ(input->description(), "help");
    EXPECT_STREQ(input->outputHelp(0), "help");
    input->clearTexts();
    EXPECT_STREQ(input->description(), "");
}

TEST_F(Pins, EachKindHasItsPinsAndTypes)
{
    ImplPinModule* macroInput = makePin(root, 10002);
    ImplPinModule* instrumentInput = makePin(root, 12000);
    ImplPinModule* output = makePin(root, 13001);
    // The macro input has pin 1 going in and pin 0 coming out, with one type for both. The
    // instrument input has only an output, and the output pin only an input.
    EXPECT_EQ(macroInput->inputCount(), 1);
    EXPECT_EQ(macroInput->inputPinInfo(0).pinId, 1u);
    EXPECT_EQ(macroInput->outputPinInfo(0).pinId, 0u);
    EXPECT_TRUE(macroInput->hasDefaultInput());
    EXPECT_EQ(macroInput->inputType(1), macroInput->outputType(0));
    EXPECT_EQ(macroInput->outputType(0), (PortType{kBoolCtlSignal, 0, -1}));
    EXPECT_STREQ(macroInput->inputHelp(1), catalogueText(40047));
    EXPECT_EQ(instrumentInput->inputCount(), 0);
    EXPECT_EQ(instrumentInput->outputCount(), 1);
    EXPECT_EQ(instrumentInput->outputType(0), (PortType{kFloatSignal, 2, -1}));
    EXPECT_EQ(output->inputCount(), 1);
    EXPECT_EQ(output->inputPinInfo(0).pinId, 0u);
    EXPECT_EQ(output->outputCount(), 0);
    EXPECT_EQ(output->listKind(), 2);
    for (Module* pin : {static_cast<Module*>(macroInput), static_cast<Module*>(instrumentInput),
                        static_cast<Module*>(output)})
        delete pin;
}

TEST_F(Pins, InsertionAnnouncesTheIdProperty)
{
    ImplPinModule* pin = makePin(root, 10002);
    PropertyTemplateSet& set = pin->propertyTemplates();
    const PropertyRef id = set.findProperty(kPinIdPropertyId);
    auto& slot = pin->propertyPublisherSlot(&set);
    slot = std::make_unique<PropertyPublisher>(pin, &set);
    slot->properties.resize(1);
    // Publishers are stored by group and template position, so the row is made just long enough to
    // hold the id property in group 0.
    slot->properties[0].resize(static_cast<size_t>(id.propertyTemplate->index()) + 1);
    slot->properties[0][static_cast<size_t>(id.propertyTemplate->index())] =
        std::make_unique<PerPropertyPublisher>(pin, id);
    RecordingSubscriber heard;
    listen(*slot->properties[0][static_cast<size_t>(id.propertyTemplate->index())], heard);
    ASSERT_TRUE(pin->insert(false, false, nullptr));
    ASSERT_TRUE(pin->remove(false));
    // One event comes from the insertion and one from the removal.
    EXPECT_EQ(heard.codes(), (std::vector<uint32_t>{5000, 5000}));
    delete pin;
}

} // namespace

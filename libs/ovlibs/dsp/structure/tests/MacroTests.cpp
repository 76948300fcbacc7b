/*
 * Checks a macro, a module whose ports are the pin modules inside its inner structure. The fixture
 * inserts one macro in the root and records its events. Tests then add, rename or remove inner
 * pins and watch the macro's port lists, connections and announcements follow. The macro has two
 * property sets, definition and instance, which share some texts but differ in what may be edited.
 * Further tests cover its look and icon, the module types it admits, and deep nesting.
 */
#include "PropertyPublishers.h"
#include "RootFixture.h"

#include "dsp/structure/factories/ModuleClasses.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace structure_testing;

// Provides a macro already inserted in the root, with helpers that look properties up by id on any
// object that has them.
struct Macros : RootFixture<::testing::Test> {
    Macros()
    {
        // Initializes just the factories of the types these tests create, before the macro itself
        // is made.
        for (int32_t type : {1, 7, 10000, 10001, 11000})
            findModuleFactory(type)->initialize();
        macro = createIn<InstrumentMacro>(root, 7);
        EXPECT_TRUE(macro->insert(false, false, nullptr));
        // Listening starts after the insertion, so the macro's own arrival is not among the
        // recorded events.
        listen(*macro, events);
    }
    template <class M>
    static M* createIn(Structure& in, int32_t type)
    {
        // Gives null when the factory's module is not an M, so a wrong type number shows up at the
        // first use of the pointer.
        return dynamic_cast<M*>(findModuleFactory(type)->createModule(nullptr, type, &in));
    }
    // A pin of the macro with a fixed index, inserted.
    ImplPinModule* insertPin(int32_t type, int32_t index, const char* name = "")
    {
        auto* pin = createIn<ImplPinModule>(inner(), type);
        // Index and name are set before the insertion. The port thus appears with its final id and
        // label, and no rename is announced for it.
        EXPECT_EQ(set(*pin, kPinIdPropertyId, index), 1);
        TextEdit edit;
        edit.newText.reset(new char[std::strlen(name) + 1]);
        std::strcpy(edit.newText.get(), name);
        pin->setTextValue(pin->propertyTemplates().findProperty(kPinNamePropertyId), edit);
        EXPECT_TRUE(pin->insert(false, false, nullptr));
        return pin;
    }
    static int32_t set(PropertiesImplementor& object, uint32_t id, int32_t value, int32_t* previous = nullptr)
    {
        return object.setIntegerValue(object.propertyTemplates().findProperty(id), value, previous);
    }
    static int32_t get(PropertiesImplementor& object, uint32_t id)
    {
        return object.integerValue(object.propertyTemplates().findProperty(id));
    }
    static void rename(Module& object, PropertyTemplateSet& in, uint32_t id, const char* text, TextEdit& edit)
    {
        // The edit owns a fresh copy of the text, terminator included, because setTextValue works
        // on the buffer inside the edit.
        edit.newText.reset(new char[std::strlen(text) + 1]);
        std::strcpy(edit.newText.get(), text);
        EXPECT_EQ(object.setTextValue(in.findProperty(id), edit), 1);
    }

    Structure& inner() { return *macro->innerStructure(); }

    // A plain pointer, since the fixture does not delete the macro. A test that removes it from
    // the root has to delete it itself.
    InstrumentMacro* macro = nullptr;
};

TEST_F(Macros, ItsPortsAreItsInnerPinsNumberedByTheirIndices)
{
    EXPECT_EQ(macro->inputCount(), 0);
    EXPECT_EQ(macro->outputCount(), 0);
    // Asking for a position beyond the list is allowed and gives the id 0xFFFFFFFF.
    EXPECT_EQ(macro->inputPinInfo(0).pinId, 0xFFFFFFFFu);
    insertPin(10000, 0, "Gain");
    insertPin(10000, 2, "Offset");
    insertPin(11000, 5, "Out");
    // Each input pin adds the pair 7002 and 7003, the output pin adds 7006 and 7007. Entries 2 and
    // 4 therefore begin the second and third insertion.
    EXPECT_EQ(events.codes(), (std::vector<uint32_t>{7002, 7003, 7002, 7003, 7006, 7007}));
    EXPECT_EQ(events.heard[2].value, 2u) << "the pin id is the pin's index";
    EXPECT_EQ(events.heard[4].value, 5u);
    EXPECT_EQ(macro->inputCount(), 2);
    EXPECT_EQ(macro->inputPinInfo(1).pinId, 2u);
    // Ids and positions differ: the pin with index 2 sits at position 1. Index 1 was never used,
    // so looking it up gives -1.
    EXPECT_EQ(macro->findInput(2), 1);
    EXPECT_EQ(macro->findInput(1), -1);
    EXPECT_EQ(macro->outputPinInfo(0).pinId, 5u);

    // Filled beforehand to show that an unknown id leaves the caller's buffer untouched, so
    // callers must not count on it being written.
    char label[kPinNameBuffer] = "unchanged";
    macro->inputName(1, label);
    EXPECT_STREQ(label, "unchanged") << "no pin of index 1";
    macro->inputName(2, label);
    EXPECT_STREQ(label, "Offset");
    macro->outputName(5, label);
    EXPECT_STREQ(label, "Out");
    EXPECT_EQ(macro->inputType(0), (PortType{1, 1, -1}));
    // The type, help and record lookups take the pin id too, and answer an unknown one with an
    // empty type, an empty text and null.
    EXPECT_EQ(macro->inputType(1), PortType{});
    EXPECT_STREQ(macro->inputHelp(1), "");
    EXPECT_EQ(macro->inputRecord(1), nullptr);
    ASSERT_NE(macro->inputRecord(2), nullptr);
}

TEST_F(Macros, AnOutsideConnectionGoesWithItsPortAndPortRenamesAreAnnounced)
{
    ImplPinModule* pin = insertPin(10000, 3, "In");
    auto* feeder = insert<TestModule>(root);
    ASSERT_TRUE(macro->connect(3, feeder, 1, false, false, 0));
    EXPECT_FALSE(macro->connect(4, feeder, 1, false, false, 0)) << "no port 4";
    // Drops the events of inserting and connecting, so that the comparison covers just the rename.
    events.heard.clear();
    TextEdit edit;
    rename(*pin, pin->propertyTemplates(), kPinNamePropertyId, "Level", edit);
    EXPECT_EQ(events.codes(), (std::vector<uint32_t>{7010, 7011}));
    EXPECT_EQ(events.heard[0].value, 3u);
    events.heard.clear();
    ASSERT_TRUE(pin->remove(false));
    EXPECT_EQ(events.codes(), (std::vector<uint32_t>{7004, 7005}));
    EXPECT_EQ(macro->inputCount(), 0);
    // The record of the outside connection lives in the pin, which still exists after its removal.
    // It has to be read before the delete, and the delete is the test's job once the pin is out of
    // the structure.
    EXPECT_FALSE(static_cast<SingleInputPinModuleBase*>(pin)->outsideRecord().isLive());
    delete pin;
}

TEST_F(Macros, RenamingThroughEitherNamePropertyAnnouncesBoth)
{
    PropertyTemplateSet& definition = macro->definitionTemplates();
    PropertyTemplateSet& instance = macro->instanceTemplates();
    // Each listener follows one property set and one property in it. All of them write to one log,
    // so the order between the senders can be compared as well.
    PropertyListener definitionListener(*macro, definition, {kMacroTypeNamePropertyId});
    PropertyListener instanceListener(*macro, instance, {kMacroInstanceNamePropertyId});
    std::vector<std::string> log;
    logInto(definitionListener.setEvents, log, "definition");
    logInto(*definitionListener.propertyEvents[0], log, "type name");
    logInto(instanceListener.setEvents, log, "instance");
    logInto(*instanceListener.propertyEvents[0], log, "instance name");
    logInto(events, log, "module");

    TextEdit edit;
    edit.keepPrevious = true;
    rename(*macro, definition, kMacroTypeNamePropertyId, "Filter", edit);
    // The brackets nest: the instance set opens first and closes last, with the module and the
    // definition set inside. The property event 5002 goes to the name in the other set, the one
    // that was not edited directly, and comes after the module's closing event.
    EXPECT_EQ(log, (std::vector<std::string>{"instance 7018", "module 7018", "definition 7018", "definition 7019",
                                             "module 7019", "instance 7019", "instance name 5002", "instance 9000"}));
    // The macro had no name before, so there is no previous text to hand back even though it was
    // asked for.
    EXPECT_EQ(edit.previous, nullptr);
    EXPECT_STREQ(macro->textValue(instance.findProperty(kMacroInstanceNamePropertyId)), "Filter");
    char shown[kNameBuffer];
    macro->copyTypeName(shown);
    EXPECT_STREQ(shown, "Filter");
    EXPECT_STREQ(macro->typeName(), "Macro");

    log.clear();
    rename(*macro, instance, kMacroInstanceNamePropertyId, "", edit);
    EXPECT_STREQ(edit.previous.get(), "Filter");
    // Entry 6 is again the property event, now for the type name, because this time the edit came
    // through the instance.
    EXPECT_EQ(log.at(6), "type name 5002");
    macro->copyTypeName(shown);
    EXPECT_STREQ(shown, "Macro") << "an empty name shows the type name";
}

TEST_F(Macros, APrecisionChangeIsOneBracketAndBreaksTheDefaultLatchPortsConnections)
{
    ImplPinModule* latch = insertPin(10001, 0, "Mem");
    auto* feeder = insert<TestModule>(root);
    ASSERT_TRUE(macro->connect(0, feeder, 1, false, false, 0));
    events.heard.clear();
    int32_t previous = 0;
    // Setting the value already held is answered with 1 and hands back 1, but sends no events.
    ASSERT_EQ(set(*macro, kMacroPrecisionPropertyId, 1, &previous), 1);
    EXPECT_TRUE(events.heard.empty()) << "unchanged: nothing sent";
    // The values 4 and 0 lie just outside the range 1 to 3 and are refused.
    EXPECT_EQ(set(*macro, kMacroPrecisionPropertyId, 4), 0);
    EXPECT_EQ(set(*macro, kMacroPrecisionPropertyId, 0), 0);
    ASSERT_EQ(set(*macro, kMacroPrecisionPropertyId, 3, &previous), 1);
    EXPECT_EQ(previous, 1);
    // Keeps just the pin type events, as the change sends others too. One pair of 7020 and 7021
    // shows that the whole change is bracketed once.
    std::vector<uint32_t> pinTypeEvents;
    for (uint32_t code : events.codes())
        if (code == 7020 || code == 7021)
            pinTypeEvents.push_back(code);
    EXPECT_EQ(pinTypeEvents, (std::vector<uint32_t>{7020, 7021}));
    // The feeder was connected while the precision was 1. At precision 3 the latch port has the
    // type {1, 3, 0}, and the connection does not survive the switch.
    EXPECT_FALSE(macro->inputRecord(0)->isLive()) << "the port's memory type followed the macro";
    EXPECT_EQ(macro->inputType(0), (PortType{1, 3, 0}));
    EXPECT_EQ(get(*macro, kMacroPrecisionPropertyId), 3);
    EXPECT_EQ(static_cast<LatchPin<MacroInputPinModuleBase>*>(latch)->pinSignalType(), (PortType{1, 3, 0}));
}

TEST_F(Macros, LookAlignmentSolidAndIconAnnounceTheirChanges)
{
    struct Case {
        uint32_t id;
        int32_t value;
        int32_t stored;
        uint32_t event;
    };
    // Solid is stored as a yes or no, so 5 reads back as 1. The next case sets it to 0, which is a
    // real change and is announced again.
    for (const Case& c : {Case{kMacroLookPropertyId, 3, 3, 7024}, Case{kMacroAlignmentPropertyId, 1, 1, 7025},
                          Case{kMacroSolidPropertyId, 5, 1, 7026}, Case{kMacroSolidPropertyId, 0, 0, 7026}}) {
        events.heard.clear();
        ASSERT_EQ(set(*macro, c.id, c.value), 1);
        EXPECT_EQ(get(*macro, c.id), c.stored);
        EXPECT_EQ(events.codes(), (std::vector<uint32_t>{c.event}));
    }
    EXPECT_EQ(macro->guiLook(), 3);
    EXPECT_EQ(macro->pinAlignment(), 1);
    EXPECT_FALSE(inner().isSolid());
    RecordingSubscriber innerEvents;
    listen(inner(), innerEvents);
    set(*macro, kMacroSolidPropertyId, 1);
    // The inner structure announces the solid change on its own with 4021, besides the event the
    // macro sends.
    EXPECT_EQ(innerEvents.codes(), (std::vector<uint32_t>{4021}));
    EXPECT_TRUE(inner().isSolid());

    CountedObject* picture = nullptr;
    int32_t icon = -1;
    EXPECT_FALSE(macro->queryExtension(&picture, &icon));
    auto* mine = new CountedObject; // the reference the macro takes over
    const PropertyRef iconRef = macro->definitionTemplates().findProperty(kMacroIconPropertyId);
    // Starts as a non-null pointer to show that the macro overwrites it with null when there was
    // no earlier picture.
    CountedObject* old = mine;
    events.heard.clear();
    ASSERT_EQ(macro->setPictureValue(iconRef, mine, &old), 1);
    EXPECT_EQ(old, nullptr);
    EXPECT_EQ(events.codes(), (std::vector<uint32_t>{7023}));
    EXPECT_TRUE(macro->queryExtension(&picture, &icon));
    EXPECT_EQ(picture, mine);
    EXPECT_EQ(icon, 0);
    CountedObject* read = macro->pictureValue(iconRef);
    // Reading the picture adds a reference for the caller: the macro holds one and read the other,
    // which makes 2. The caller must release its own.
    EXPECT_EQ(read->useCount(), 2);
    CountedObject::release(read);
    EXPECT_EQ(set(*macro, 77, 1), 0) << "an id the macro does not have";
}

TEST_F(Macros, TheInnerStructureTakesMacroPinsAndModulesButNoInstrumentPinsOrFibers)
{
    Structure& inner = *macro->innerStructure();
    for (int32_t type : {10000, 11007, 1, 44, 0x7FFF0010})
        EXPECT_TRUE(inner.isModuleTypeAvailable(type)) << type;
    for (int32_t type : {12000, 13002, 14000, 15003})
        EXPECT_FALSE(inner.isModuleTypeAvailable(type)) << type;
    EXPECT_EQ(inner.structureKind(), 2);
    EXPECT_EQ(inner.undoStack(), root.undoStack());
    // The cast selects the macro's StructureOwner base, so the same base address is compared on
    // both sides.
    EXPECT_EQ(inner.ownerInterface(), static_cast<StructureOwner*>(macro));
    EXPECT_EQ(macro->extraSize(), inner.memoryFootprint());
}

TEST_F(Macros, DescriptionIsEditableInTheDefinitionOnly)
{
    PropertyTemplateSet& definition = macro->definitionTemplates();
    PropertyTemplateSet& instance = macro->instanceTemplates();
    TextEdit edit;
    rename(*macro, definition, kDescriptionPropertyId, "Tone shaping", edit);
    EXPECT_STREQ(macro->description(), "Tone shaping");
    EXPECT_STREQ(macro->textValue(instance.findProperty(kDescriptionPropertyId)), "Tone shaping");
    // The instance set shows the description but refuses to change it, with the answer 0.
    edit.newText.reset(new char[2]{'x', '\0'});
    EXPECT_EQ(macro->setTextValue(instance.findProperty(kDescriptionPropertyId), edit), 0);
    // Mask 11 keeps the bits 1, 2 and 8. The definition's description has just 2 of them, the
    // instance's just 8.
    EXPECT_EQ(macro->propertyFlags(definition.findProperty(kDescriptionPropertyId)) & 11u, 2u);
    EXPECT_EQ(macro->propertyFlags(instance.findProperty(kDescriptionPropertyId)) & 11u, 8u);
    EXPECT_EQ(macro->propertyFlags(instance.findProperty(kMacroInstanceNamePropertyId)) & 2u, 0u);
    macro->clearTexts();
    EXPECT_STREQ(macro->description(), "");
}

} // namespace

namespace {

TEST_F(Macros, MacrosNestedAThousandDeepAreClearedAndDestroyed)
{
    // Each round inserts a macro into the innermost structure and then steps into it, giving 1000
    // levels below the fixture's macro. The innermost one still finds the same root.
    Structure* at = &inner();
    for (int depth = 0; depth < 1000; ++depth) {
        Module* nested = findModuleFactory(7)->createModule(nullptr, 7, at);
        ASSERT_TRUE(nested->insert(false, false, nullptr));
        at = nested->innerStructure();
    }
    EXPECT_EQ(&at->root(), &root);
    Module* first = inner().nextModule(nullptr);
    // Clearing with false takes the modules out without destroying them, so first stays a valid
    // pointer and reattach can put it back.
    inner().clear(false);
    EXPECT_FALSE(first->isInserted()) << "kept for reattach";
    inner().reattach();
    EXPECT_TRUE(first->isInserted());
    // The macro leaves the root before it is deleted, so the root keeps no pointer to it.
    ASSERT_TRUE(macro->remove(false));
    delete macro; // the whole chain with it
}

} // namespace

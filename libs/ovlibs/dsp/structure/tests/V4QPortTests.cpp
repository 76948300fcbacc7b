/*
 * Tests port modules standing inside an owner macro: their names, icons, port types, outputs and
 * identity objects. A port comes from its factory, is inserted into the owner's inner structure
 * and is then changed through its property templates. Each change can be reported in two ways, as
 * events to the port's subscribers and as numbered notices to the owner, and the tests check both.
 * The fixture's helpers keep the insertion's own news out of what a test compares.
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
using IM::V4QModuleInputPin;
using IM::V4QModuleOutputPin;
using IM::V4QModuleROTableRefInputPin;

// The ports stand in a structure whose owner the host supplies: here the
// test macro, which records the notices.
struct V4QPorts : RootFixture<::testing::Test> {
    V4QPorts()
    {
        // Initialized before the first createModule() call, which insertPort() makes through the
        // same lookup.
        for (int32_t type : {12002, 12003, 13002})
            findModuleFactory(type)->initialize();
        owner = insert<TestMacro>(root);
    }
    template <class M>
    M* insertPort(int32_t type)
    {
        // M must be a class that the factory's module for this type really has: the cast gives
        // null otherwise.
        auto* port = dynamic_cast<M*>(findModuleFactory(type)->createModule(nullptr, type, &owner->inner()));
        EXPECT_TRUE(port->insert(false, false, nullptr));
        // Listening starts after the insertion. The events list is shared by all ports of a test
        // and is not emptied here, so a test clears it itself between steps.
        listen(*port, events);
        owner->notices.clear();
        return port;
    }
    static int32_t set(Module& port, uint32_t id, int32_t value)
    {
        // Gives 1 for an accepted value, also when nothing changes, and 0 for a refused one.
        return port.setIntegerValue(port.propertyTemplates().findProperty(id), value, nullptr);
    }
    static void name(Module& port, const char* text)
    {
        TextEdit edit;
        // The edit owns its text, so the characters are copied, with one more for the terminator.
        edit.newText.reset(new char[std::strlen(text) + 1]);
        std::strcpy(edit.newText.get(), text);
        port.setTextValue(port.propertyTemplates().findProperty(kPinNamePropertyId), edit);
    }
    static std::string shown(const Module& port)
    {
        char buffer[kNameBuffer];
        port.copyTypeName(buffer);
        return buffer;
    }
    static std::string label(const Module& port, uint32_t output)
    {
        // Prefilled, so that a call that writes no name is seen as "unchanged".
        char buffer[kPinNameBuffer] = "unchanged";
        port.outputName(output, buffer);
        return buffer;
    }

    TestMacro* owner = nullptr;
};

TEST_F(V4QPorts, TheEventModeShowsInTheNameAndIconInsideTheOwnersNotices)
{
    auto* input = insertPort<V4QModuleInputPin>(12002);
    EXPECT_EQ(shown(*input), "In E");
    EXPECT_EQ(input->iconResourceId(), 36);
    EXPECT_EQ(input->outputType(0), (PortType{1, 2, -1}));
    ASSERT_EQ(set(*input, kEventModePropertyId, 1), 1);
    EXPECT_TRUE(events.heard.empty()) << "unchanged: nothing sent";
    ASSERT_EQ(set(*input, kEventModePropertyId, 0), 1);
    EXPECT_EQ(shown(*input), "In A");
    EXPECT_EQ(input->iconResourceId(), 37);
    EXPECT_EQ(events.codes(), (std::vector<uint32_t>{7023}));
    // Two sets but one pair of notices: setting the mode it already had told the owner nothing
    // either.
    EXPECT_EQ(owner->notices, (std::vector<int32_t>{9, 10}));

    auto* output = insertPort<V4QModuleOutputPin>(13002);
    EXPECT_EQ(shown(*output), "Out E");
    PropertyListener allow(*output, output->propertyTemplates(), {kAllowAudioEventsPropertyId});
    // Any nonzero value counts as on: 7 is accepted and reads back as 1.
    ASSERT_EQ(set(*output, kAllowAudioEventsPropertyId, 7), 1);
    EXPECT_EQ(output->integerValue(output->propertyTemplates().findProperty(kAllowAudioEventsPropertyId)), 1);
    EXPECT_EQ(output->iconResourceId(), 49);
    events.heard.clear();
    ASSERT_EQ(set(*output, kEventModePropertyId, 0), 1);
    EXPECT_EQ(output->iconResourceId(), 37) << "audio whatever the flag";
    EXPECT_EQ(shown(*output), "Out A");
    // This listener has been on since before the flag was set, so its two events span both the
    // flag's change and the mode's.
    EXPECT_EQ(allow.propertyEvents[0]->codes(), (std::vector<uint32_t>{5001, 5000}));
    EXPECT_EQ(owner->notices, (std::vector<int32_t>{23, 24}));
}

TEST_F(V4QPorts, ATableReferenceNamesOneOutputPerChannel)
{
    auto* table = insertPort<V4QModuleROTableRefInputPin>(12003);
    EXPECT_EQ(table->inputCount(), 0);
    EXPECT_EQ(table->inputRecord(0), nullptr);
    EXPECT_EQ(shown(*table), "TableRef");
    EXPECT_EQ(table->iconResourceId(), 38);
    struct Case {
        const char* name;
        const char* first;
        const char* second;
    };
    // The suffix takes four characters with its space, and the whole label stays within 23: a name
    // of 23 letters is cut to 19 before " [0]" is added. An empty name drops the space as well.
    for (const Case& c : {Case{"Left", "Left [0]", "Left [1]"}, Case{"", "[0]", "[1]"},
                          Case{"ABCDEFGHIJKLMNOPQRSTUVW", "ABCDEFGHIJKLMNOPQRS [0]", "ABCDEFGHIJKLMNOPQRS [1]"}}) {
        name(*table, c.name);
        EXPECT_EQ(label(*table, 1000), c.first);
        EXPECT_EQ(label(*table, 1001), c.second);
    }
    // One pair for each of the three renames.
    EXPECT_EQ(owner->notices, (std::vector<int32_t>{5, 6, 5, 6, 5, 6}));
    EXPECT_TRUE(events.heard.empty()) << "a rename is the owner's news only";
    // outputPinInfo() takes an index, outputType() a pin id: index 1 is the output with id 1001.
    EXPECT_EQ(table->outputPinInfo(1).pinId, 1001u);
    EXPECT_EQ(table->outputType(1001), (PortType{1, 1, 1}));
}

TEST_F(V4QPorts, TheChannelCountAddsAndRemovesTheLastOutput)
{
    auto* table = insertPort<V4QModuleROTableRefInputPin>(12003);
    auto* reader = insert<TestModule>(owner->inner());
    // A new table has two channels, outputs 1000 and 1001. The reader takes the last one, which is
    // the one a smaller count removes.
    ASSERT_TRUE(reader->connect(1, table, 1001, false, false, 0));
    ASSERT_EQ(set(*table, kChannelCountPropertyId, 1), 1);
    EXPECT_EQ(events.codes(), (std::vector<uint32_t>{7008, 7009}));
    EXPECT_EQ(events.heard[0].value, 1001u);
    EXPECT_FALSE(reader->inputRecord(1)->isLive()) << "the output it took is gone";
    EXPECT_EQ(table->outputCount(), 1);
    events.heard.clear();
    ASSERT_EQ(set(*table, kChannelCountPropertyId, 2), 1);
    EXPECT_EQ(events.codes(), (std::vector<uint32_t>{7006, 7007}));
    EXPECT_EQ(events.heard[1].value, 1001u);
    // Only 1 and 2 are accepted. A refused count must leave the outputs as they are.
    for (int32_t refused : {0, 3, -1})
        EXPECT_EQ(set(*table, kChannelCountPropertyId, refused), 0) << refused;
    EXPECT_EQ(table->outputCount(), 2);

    events.heard.clear();
    // The precision shows in the middle number of the port type: 1 by default, 3 for this setting.
    ASSERT_EQ(set(*table, kFPPrecisionPropertyId, 2), 1);
    EXPECT_EQ(events.codes(), (std::vector<uint32_t>{7020, 7021}));
    EXPECT_EQ(table->outputType(1000), (PortType{1, 3, 1}));
}

TEST_F(V4QPorts, APortsIdentityOutlivesItWhileHeld)
{
    for (int32_t type : {12002, 12003, 13002}) {
        Module* port = findModuleFactory(type)->createModule(nullptr, type, &owner->inner());
        V4QPortIDObject* identity = dynamic_cast<V4QPortModuleBase*>(port)->portIdentity();
        // The port holds the first reference and retain() adds a second. Deleting the port gives
        // up its own, so 1 is left for the test to release. The port was never inserted, so
        // deleting it directly is right.
        EXPECT_EQ(identity->useCount(), 1);
        identity->retain();
        delete port;
        EXPECT_EQ(identity->useCount(), 1) << type;
        CountedObject::release(identity);
    }
}

} // namespace

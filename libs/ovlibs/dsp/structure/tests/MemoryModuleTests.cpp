/*
 * Checks the modules that pass memory connections along, and what happens to those connections
 * when a setting changes their type. The fixture initializes the factories and inserts new modules
 * in the root, where tests connect them by pin id and ask whether an input record is still live.
 * Changes that alter a port's type break the connections they no longer fit, and undo brings them
 * back. Further tests cover pin lists and labels, and the array held by a table.
 */
#include "RootFixture.h"

#include "dsp/structure/factories/ModuleClasses.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace structure_testing;

struct MemoryModules : RootFixture<::testing::Test> {
    MemoryModules()
    {
        for (ModuleFactory* factory : moduleFactories())
            factory->initialize();
    }
    Module* insertNew(int32_t type)
    {
        // Once inserted, the module belongs to the structure, so the tests hold plain pointers and
        // delete nothing.
        Module* module = findModuleFactory(type)->createModule(nullptr, type, &root);
        EXPECT_TRUE(module->insert(false, false, nullptr));
        return module;
    }
    static PropertyRef ref(Module& module, uint32_t id) { return module.propertyTemplates().findProperty(id); }
    static int32_t set(Module& module, uint32_t id, int32_t value)
    {
        return module.setIntegerValue(ref(module, id), value, nullptr);
    }
    // The pin must exist on the module, as the record is used without a null check.
    static bool live(Module& module, uint32_t pin) { return module.inputRecord(pin)->isLive(); }
};

// Index -> (3) Write (2) -> (3) Read: a cell of an array written and read.
TEST_F(MemoryModules, ASettingChangeBreaksTheMemoryConnectionsAndUndoRestoresThem)
{
    Module* index = insertNew(45);
    Module* write = insertNew(23);
    Module* read = insertNew(22);
    ASSERT_TRUE(write->connect(3, index, 2, false, false, 0));
    ASSERT_TRUE(read->connect(3, write, 2, false, false, 0));
    // The bracket makes the setting and the connections it breaks one undo step, so a single undo
    // restores both inputs.
    root.begin();
    ASSERT_EQ(set(*write, kSignalTypePropertyId, 1), 1);
    root.end();
    // The write loses its own input and also the read fed by its output 2, since both ports change
    // type with the setting.
    EXPECT_FALSE(live(*write, 3));
    EXPECT_FALSE(live(*read, 3));
    EXPECT_EQ(write->outputType(2), (PortType{2, 0, 0}));
    ASSERT_TRUE(root.undo());
    EXPECT_TRUE(live(*write, 3));
    EXPECT_TRUE(live(*read, 3));
}

TEST_F(MemoryModules, AReadsPinsSwitchInStagesDuringItsChange)
{
    Module* index = insertNew(45);
    Module* read = insertNew(22);
    Module* reader = insertNew(22);
    ASSERT_TRUE(read->connect(3, index, 2, false, false, 0));
    ASSERT_TRUE(reader->connect(3, read, 2, false, false, 0));
    // Kind of input 3, output 1 and output 2 at each event.
    std::vector<std::string> seen;
    auto sample = [&](uint32_t code) {
        // Writes the event code and then three digits: the kinds of input 3, output 1 and output 2
        // at that moment.
        seen.push_back(std::to_string(code) + ":" + std::to_string(read->inputType(3).kind) +
                       std::to_string(read->outputType(1).kind) + std::to_string(read->outputType(2).kind));
    };
    RecordingSubscriber moduleEvents;
    RecordingSubscriber structureEvents;
    moduleEvents.reaction = sample;
    structureEvents.reaction = [&](uint32_t code) {
        // The structure sends other events too. Just the disconnections are sampled, because they
        // show which types hold while a connection breaks.
        if (code == kDisconnecting)
            sample(code);
    };
    listen(*read, moduleEvents);
    listen(root, structureEvents);
    ASSERT_EQ(set(*read, kSignalTypePropertyId, 1), 1);
    // At the first disconnection all three kinds are still 1. Input 3 has switched to 2 before the
    // second, and both outputs have followed by the closing event. A listener may therefore see
    // new input and old output types together.
    EXPECT_EQ(seen, (std::vector<std::string>{"7020:111", "4006:111", "4006:211", "7021:222"}));
}

TEST_F(MemoryModules, ALatchOrdersConnectionTypeSparesItsSideChain)
{
    Module* order = insertNew(46);
    Module* cell = insertNew(45);
    Module* side = insertNew(23);
    Module* reader = insertNew(22);
    ASSERT_TRUE(order->connect(1, side, 2, false, false, 0));
    ASSERT_TRUE(order->connect(3, cell, 2, false, false, 0));
    ASSERT_TRUE(reader->connect(3, order, 2, false, false, 0));
    // The connection type changes the dimension of input 3 and output 2 from 0 to 1, which breaks
    // their connections. Input 1, the side chain, keeps dimension 0 and stays connected.
    ASSERT_EQ(set(*order, kConnectionTypePropertyId, 1), 1);
    EXPECT_TRUE(live(*order, 1));
    EXPECT_FALSE(live(*order, 3));
    EXPECT_FALSE(live(*reader, 3));
    EXPECT_EQ(order->inputType(3).dimension, 1);
    EXPECT_EQ(order->outputType(2).dimension, 1);
    EXPECT_EQ(order->inputType(1).dimension, 0);
    EXPECT_EQ(set(*order, kConnectionTypePropertyId, 2), 0);
}

TEST_F(MemoryModules, RoutersAndMergesListAndLabelTheirPins)
{
    Module* router = insertNew(10);
    // Positions and ids run in opposite order here: input position 0 is pin 2, and output position
    // 1 is pin 0.
    EXPECT_EQ(router->inputPinInfo(0).pinId, 2u);
    EXPECT_EQ(router->inputPinInfo(1).pinId, 1u);
    EXPECT_EQ(router->outputPinInfo(0).pinId, 1u);
    EXPECT_EQ(router->outputPinInfo(1).pinId, 0u);
    char label[kPinNameBuffer];
    router->inputName(2, label);
    EXPECT_STREQ(label, "Ctl");
    router->outputName(0, label);
    EXPECT_STREQ(label, "0");
    EXPECT_EQ(router->inputType(2), (PortType{6, 0, -1}));
    EXPECT_STREQ(router->outputHelp(0), catalogueText(40042));

    Module* merge = insertNew(11);
    ASSERT_EQ(set(*merge, 1, 4), 1);
    // Labels count from 1 while the ids start at 1000, so pin 1002 shows "3" and pin 1003 shows
    // "4".
    for (uint32_t pin : {1002u, 1003u}) {
        merge->inputName(pin, label);
        EXPECT_EQ(std::string(label), std::to_string(pin - 999));
    }
    EXPECT_EQ(merge->extraSize(), 64);
    Module* events = insertNew(41);
    EXPECT_EQ(events->inputType(1001), (PortType{1, 2, -1}));
    EXPECT_EQ(set(*events, 1, 17), 0);
    Module* array = insertNew(44);
    // The accepted sizes run from 1 to 1048576. The values just outside both ends are refused.
    for (int32_t refused : {0, -1, 1048577})
        EXPECT_EQ(set(*array, 1, refused), 0) << refused;
    EXPECT_EQ(set(*array, 1, 1048576), 1);
}

TEST_F(MemoryModules, ATablesElementTypeDecidesItsOutputAndConnections)
{
    Module* table = insertNew(50);
    Module* index = insertNew(45);
    ASSERT_TRUE(index->connect(3, table, 2, false, false, 0));
    const PropertyRef data = ref(*table, 2);
    EXPECT_EQ(table->arrayElementType(data), (PortType{1, 2, -1}));
    EXPECT_EQ(table->outputType(2), (PortType{1, 1, 1}));
    struct Case {
        PortType type;
        size_t bytes;
        bool handled;
        bool keepsConnection;
    };
    // The cases run in order on one table, each starting from the type the last accepted one left.
    // Going from {1, 2, -1} to {1, 3, -1} keeps the connection, while the switch to {2, 0, -1}
    // breaks it. The third case repeats that type with 4 bytes and keeps it, and the last two are
    // refused.
    for (const Case& c : {Case{{1, 3, -1}, 8, true, true}, Case{{2, 0, -1}, 8, true, false},
                          Case{{2, 0, -1}, 4, true, true}, Case{{2, 0, 0}, 4, false, true},
                          Case{{1, 2, -1}, 0, false, true}}) {
        // The second case breaks the connection, so it is made again before the next case can test
        // whether it is kept.
        if (!live(*index, 3)) {
            ASSERT_TRUE(index->connect(3, table, 2, false, false, 0));
        }
        auto* value = new SharedArray(c.bytes);
        SharedArray* old = nullptr;
        PortType oldType;
        ASSERT_EQ(table->setArrayValue(data, value, c.type, &old, &oldType), c.handled ? 1 : 0);
        // A refused array still belongs to the caller, which releases it here. An accepted one
        // passes to the table, and the caller releases the old array it gets back instead.
        if (!c.handled) {
            CountedObject::release(value);
            continue;
        }
        CountedObject::release(old);
        EXPECT_EQ(live(*index, 3), c.keepsConnection);
        EXPECT_EQ(table->arrayElementType(data), c.type);
    }
    // The refused cases left nothing behind: the kind 2 and the 4 bytes both come from the third
    // case.
    EXPECT_EQ(table->outputType(2), (PortType{2, 0, 1}));
    // Reading the array gives the caller a reference of its own, which is why it is released
    // below.
    SharedArray* held = table->arrayValue(data);
    EXPECT_EQ(held->byteSize(), 4u);
    CountedObject::release(held);
}

} // namespace

/*
 * Exercises the undo stack of a structure: edits between begin() and end() form one transaction,
 * which undo() takes back and redo() repeats. Text dumps of the tree show whether a state came
 * back exactly, and the count of live test modules shows who still holds what. A removed module
 * passes to its command, goes back to the tree on undo, and is deleted when its transaction is
 * dropped.
 */
#include "RootFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace structure_testing;

using Undo = RootFixture<::testing::Test>;

// One transaction: a macro with two input pins and an output pin, inside a
// module of three inputs fed by an ordinary module and an internal provider.
struct Built {
    TestMacro* macro;
    TestModule* sum;
};

// Call it between begin() and end(): each insertion and connection below has its undo flag set, so
// all of them land in the open transaction.
Built build(TestRoot& root)
{
    auto* macro = new TestMacro(&root);
    EXPECT_TRUE(macro->insert(true, false, nullptr));
    Structure& inner = macro->inner();
    std::vector<TestPinModule*> inputs;
    for (int i = 0; i < 2; ++i) {
        inputs.push_back(new TestPinModule(&inner, 1));
        EXPECT_TRUE(inputs.back()->insert(true, false, nullptr));
    }
    auto* output = new TestPinModule(&inner, 2);
    EXPECT_TRUE(output->insert(true, false, nullptr));
    auto* constant = new TestModule(&inner, PinCounts{0, 1});
    EXPECT_TRUE(constant->insert(true, false, nullptr));
    auto* quick = new TestInternalModule(&inner);
    EXPECT_TRUE(quick->insert(true, false, nullptr));
    auto* sum = new TestModule(&inner, PinCounts{3, 1});
    EXPECT_TRUE(sum->insert(true, false, nullptr));
    EXPECT_TRUE(sum->connect(1, constant, 1, true, false, 0));
    EXPECT_TRUE(sum->connect(2, quick, 1, true, false, kConnectionFlag));
    // inputs[0] gets no reader inside the macro, so the transaction also holds a pin without a
    // connection.
    EXPECT_TRUE(sum->connect(3, inputs[1], 1, true, false, 0));
    EXPECT_TRUE(output->connect(1, sum, 1, true, false, 0));
    auto* feeder = new TestModule(&root);
    // The one insertion with a named neighbour instead of null, so undo and redo must restore a
    // relative position too.
    EXPECT_TRUE(feeder->insert(true, true, macro));
    EXPECT_TRUE(macro->connect(2, feeder, 1, true, false, 0));
    return {macro, sum};
}

TEST_F(Undo, ATransactionIsUndoneToTheEmptyTreeAndRedoneOverAHundredRounds)
{
    const std::string empty = dump(root);
    // Taken as a baseline, so that modules the fixture may hold do not matter.
    const int before = liveTestModules();
    RecordingSubscriber macroEvents;
    root.begin();
    auto* macro = new TestMacro(&root);
    // Subscribed before the insertion, since the insertion itself must send 1004 and 1003.
    listen(*macro, macroEvents);
    listen(root, events);
    ASSERT_TRUE(macro->insert(true, false, nullptr));
    EXPECT_EQ(macroEvents.codes(), (std::vector<uint32_t>{1004, 1003}));
    EXPECT_EQ(events.codes(), (std::vector<uint32_t>{4000, 4001}));
    // Cleared so that heard[0] below is the first pin's event and not the macro's insertion.
    macroEvents.heard.clear();
    ASSERT_TRUE((new TestPinModule(&macro->inner(), 1))->insert(true, false, nullptr));
    ASSERT_TRUE((new TestPinModule(&macro->inner(), 2))->insert(true, false, nullptr));
    EXPECT_EQ(macro->notices, (std::vector<int32_t>{0, 1, 14, 15}));
    EXPECT_EQ(macroEvents.codes(), (std::vector<uint32_t>{7002, 7003, 7006, 7007}));
    EXPECT_EQ(macroEvents.heard[0].value, 1u) << "the pin id";
    // The macro enters and leaves in one transaction, so the undo has to reverse both steps.
    root.removeModule(macro, true, true, true, true);
    root.end();
    ASSERT_TRUE(root.undo());

    root.begin();
    build(root);
    root.end();
    const std::string built = dump(root);
    EXPECT_NE(built, empty);
    // Both dumps were taken before the loop, so a small drift in any round shows up against the
    // first state and not just against the round before.
    for (int round = 0; round < 100; ++round) {
        ASSERT_TRUE(root.undo());
        ASSERT_EQ(dump(root), empty) << round;
        ASSERT_TRUE(root.redo());
        ASSERT_EQ(dump(root), built) << round;
    }
    // The last redo left the modules in the tree and the commands still refer to them, so both
    // holders must let go before the count can return to its start.
    root.dropUndo();
    root.clear(true);
    EXPECT_EQ(liveTestModules(), before);
}

TEST_F(Undo, ARemovalOwnsItsModuleAndUndoPutsItBackInItsPlace)
{
    auto* a = insert<TestModule>(root);
    auto* b = insert<TestModule>(root);
    auto* c = insert<TestModule>(root);
    // Made without undo: the later undo must restore this link from what the removal itself
    // recorded.
    ASSERT_TRUE(c->connect(1, b, 1, false, false, 0));
    root.begin();
    root.removeModule(b, true, true, true, true); // the command owns it: not deleted
    root.end();
    // The cast relies on the removal being the last command. One class records both insertions and
    // removals, and created tells them apart.
    auto* removal = static_cast<UNDO::CreateModule*>(root.stack().current->commands.last());
    EXPECT_FALSE(removal->created);
    EXPECT_TRUE(removal->ownsModule());
    EXPECT_EQ(removal->neighbour, c);
    EXPECT_EQ(removal->extraSize(), 100);
    EXPECT_FALSE(c->inputRecord(1)->isLive());
    ASSERT_TRUE(root.undo());
    EXPECT_FALSE(removal->ownsModule());
    EXPECT_EQ(a->listNext(), b);
    EXPECT_EQ(b->listNext(), c);
    EXPECT_EQ(c->inputRecord(1)->source, b);
    ASSERT_TRUE(root.redo());
    EXPECT_TRUE(removal->ownsModule());
    EXPECT_EQ(a->listNext(), c);
}

// Outside a transaction no command is made: the caller keeps its module.
TEST_F(Undo, NoCommandIsMadeWithoutARecordingTransaction)
{
    auto* module = insert<TestModule>(root);
    const int64_t used = root.stack().memoryInUse;
    root.removeModule(module, false, true, false, false);
    EXPECT_EQ(root.stack().memoryInUse, used);
    EXPECT_EQ(module->typeId(), 9001) << "still alive";
    root.begin();
    // Switched off after begin(), so a transaction is open and the insertion asks for undo, yet no
    // command may appear.
    root.stack().recordingEnabled = false;
    ASSERT_TRUE(module->insert(true, false, nullptr));
    root.end();
    EXPECT_TRUE(root.stack().current->commands.empty());
}

TEST_F(Undo, ALimitBelowOneTransactionDropsAllOlderOnesButTheCurrent)
{
    const int before = liveTestModules();
    for (int transaction = 0; transaction < 3; ++transaction) {
        root.begin();
        auto* module = insert<TestModule>(root);
        root.removeModule(module, true, true, false, false); // owned by the command
        root.end();
    }
    // Three removals, three modules still alive, each owned by its command.
    EXPECT_EQ(liveTestModules() - before, 3);
    root.stack().memoryLimit = 1;
    root.begin();
    root.removeModule(insert<TestModule>(root), true, true, false, false);
    root.end();
    EXPECT_EQ(root.stack().transactions.first(), root.stack().current) << "only the current one is left";
    EXPECT_EQ(liveTestModules() - before, 1) << "the dropped removals deleted their modules";
}

TEST_F(Undo, ACommandNamingAnInternalModuleKeepsItAlive)
{
    // Made but not inserted, so that its insertion falls inside the transaction.
    auto* provider = make<TestInternalModule>(root);
    auto* user = insert<TestModule>(root);
    root.begin();
    ASSERT_TRUE(provider->insert(true, false, nullptr));
    ASSERT_TRUE(user->connect(1, provider, 1, true, false, 0));
    ASSERT_TRUE(user->disconnect(1, *user->inputRecord(1), true, false));
    root.end();
    // The disconnect has already ended the live connection, so all three references belong to
    // commands: insert, connect and disconnect.
    EXPECT_EQ(provider->referenceCount(), 3) << "the insertion and both connection commands";
    EXPECT_EQ(root.internalModules().first(), provider);
    ASSERT_TRUE(root.undo());
    ASSERT_TRUE(root.redo());
    EXPECT_EQ(root.internalModules().first(), provider);
    root.dropUndo();
    EXPECT_TRUE(root.internalModules().empty()) << "its last holder went";
}

} // namespace

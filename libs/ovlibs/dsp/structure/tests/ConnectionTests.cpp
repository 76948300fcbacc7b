/*
 * Checks how an input is connected to another module's output: which pairs are refused, what the
 * input record holds, which events go out and how undo restores it. The destination's connect
 * takes the input id, source, output id, an undo switch, a switch for materializing a tentative
 * record, and flags. A successful call writes the source and a word that combines the output id
 * with flag bits. Internal modules add a lifetime rule, since they remove themselves once nothing
 * holds them, so tests pin them or check root instead of the old pointer.
 */
#include "RootFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace structure_testing;

using Connections = RootFixture<::testing::Test>;

// The rows are destination roles and the columns source roles, both starting at 1. Destination 3
// from source 1 is expected[2][0], kind 3. Kind 0 means that connect refuses the pair.
TEST(ConnectionKind, FollowsTheRoleTable)
{
    TestRoot root;
    const int32_t expected[4][4] = {
        // source role 1, 2, 3, 4
        {1, 2, 0, 2}, // destination role 1
        {0, 2, 0, 2}, // 2
        {3, 0, 3, 0}, // 3
        {3, 0, 3, 0}, // 4
    };
    for (int32_t a = 1; a <= 4; ++a)
        for (int32_t b = 1; b <= 4; ++b) {
            TestModule destination(&root, {}, a);
            TestModule source(&root, {}, b);
            EXPECT_EQ(connectionKind(destination, source), expected[a - 1][b - 1]) << a << " from " << b;
        }
}

TEST_F(Connections, SendsItsEventsAndWritesTheRecord)
{
    auto* source = insert<TestModule>(root);
    auto* destination = insert<TestModule>(root, PinCounts{2, 1});
    listen(root, events);
    // The payloads live while they are delivered.
    std::vector<std::pair<const void*, uint32_t>> ends;
    // The reaction runs during delivery and copies out the module and pin ids. 4004 carries the
    // two ends, destination first, and 4005 carries the finished connection, which makes three
    // entries in all.
    events.reaction = [&](uint32_t code) {
        const HeardEvent& heard = events.heard.back();
        if (code == 4004)
            for (const void* end : {heard.subject, heard.secondSubject})
                ends.emplace_back(static_cast<const PinEnd*>(end)->module, static_cast<const PinEnd*>(end)->pinId);
        if (code == 4005) {
            const auto* connection = static_cast<const ConnectionValue*>(heard.subject);
            ends.emplace_back(connection->source, connection->outputPinId);
        }
    };
    // Two extra flags are passed on purpose. The record must keep just output id 1 and the
    // connection flag, as tentative state and event mode cannot be set this way.
    ASSERT_TRUE(destination->connect(2, source, 1, false, false, kConnectionFlag | kTentative | kEventModeBits));
    EXPECT_EQ(events.codes(), (std::vector<uint32_t>{4004, 4005}));
    EXPECT_EQ(events.heard[0].sender, &root);
    using End = std::pair<const void*, uint32_t>;
    EXPECT_EQ(ends, (std::vector<End>{{destination, 2}, {source, 1}, {source, 1}}));
    events.reaction = nullptr;
    const InputRecord& record = *destination->inputRecord(2);
    EXPECT_EQ(record.source, source);
    EXPECT_EQ(record.word, 1u | kConnectionFlag) << "only bit 28 of the flag word";

    // Materializing keeps bits 28 to 30; a plain connect clears the event mode.
    destination->setInputEventMode(2, 3, false);
    // With the last argument true the record is not cleared but becomes tentative: it remembers
    // its source and can be materialized later.
    destination->disconnect(2, *destination->inputRecord(2), false, true);
    EXPECT_TRUE(destination->inputRecord(2)->isTentative());
    // The flags argument is 0, so the bits found afterwards come from the tentative record itself.
    // The plain connect that follows drops them and leaves word 1.
    ASSERT_TRUE(destination->connect(2, source, 1, false, true, 0));
    EXPECT_EQ(destination->inputRecord(2)->word, 1u | kConnectionFlag | kEventModeBits);
    ASSERT_TRUE(destination->connect(2, source, 1, false, false, 0));
    EXPECT_EQ(destination->inputRecord(2)->word, 1u);
}

// Each refusal answers false, changes nothing and sends nothing.
TEST_F(Connections, RefusesMissingPinsOtherStructuresAndRefusedRoles)
{
    auto* source = insert<TestModule>(root);
    auto* destination = insert<TestModule>(root);
    auto* bus = insert<TestModule>(root, PinCounts{1, 1}, 4);
    auto* otherBus = insert<TestModule>(root, PinCounts{1, 1}, 4);
    auto* sender = insert<TestModule>(root, PinCounts{1, 1}, 3);
    // The pin holds the provider while it has no user. It is given back at the end, when a
    // connection holds it.
    auto* provider = new TestInternalModule(&root);
    provider->pin();
    ASSERT_TRUE(provider->insert(false, false, nullptr));
    auto* macro = insert<TestMacro>(root);
    auto* elsewhere = insert<TestModule>(macro->inner());
    // It names root as its structure but is not inserted, so connect has to check the lists and
    // not just the owner.
    TestModule detached(&root);
    listen(root, events);
    struct Case {
        const char* what;
        Module* destination;
        uint32_t input;
        Module* source;
        uint32_t output;
    };
    // The id 0x8001 matters because its low 15 bits are 1, an output that exists. Masking before
    // the range check would connect the wrong pin instead of refusing.
    const Case cases[] = {
        {"a missing input", destination, 2, source, 1},
        {"input 0", destination, 0, source, 1},
        {"a missing output", destination, 1, source, 2},
        {"output 0x7FFF", destination, 1, source, 0x7FFF},
        {"an output id beyond 15 bits", destination, 1, source, 0x8001},
        {"a source in another structure", destination, 1, elsewhere, 1},
        {"no source", destination, 1, nullptr, 1},
        {"a source outside the lists", destination, 1, &detached, 1},
        {"a quick bus into a quick bus", bus, 1, otherBus, 1},
        {"a bus sender from an internal module", sender, 1, provider, 1},
        {"a quick bus from a provider", bus, 1, provider, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(c.destination->connect(c.input, c.source, c.output, true, false, 0));
        EXPECT_FALSE(c.destination->connect(c.input, c.source, c.output, false, true, 0)) << "materializing";
        // Goes by position and takes the pin id from there, so that no input of the destination is
        // left out. The word kNoPin means unconnected.
        for (int32_t index = 0; index < c.destination->inputCount(); ++index)
            EXPECT_EQ(c.destination->inputRecord(c.destination->inputPinInfo(index).pinId)->word, kNoPin);
    }
    EXPECT_TRUE(events.heard.empty());
    // The same modules connect in permitted pairs, so the refusals above came from the pairing and
    // not from the modules.
    EXPECT_TRUE(bus->connect(1, sender, 1, false, false, 0)) << "a bus sender may feed a quick bus";
    EXPECT_TRUE(destination->connect(1, provider, 1, false, false, 0)) << "kind 2";
    provider->unpin();
}

TEST_F(Connections, ReplacingAConnectionRemovesTheOldOneFirstAndUndoRestoresIt)
{
    auto* first = insert<TestModule>(root);
    auto* second = insert<TestModule>(root);
    auto* destination = insert<TestModule>(root);
    // Made before listening and without undo, so that the log and the undo group contain the
    // replacement alone.
    ASSERT_TRUE(destination->connect(1, first, 1, false, false, kConnectionFlag));
    listen(root, events);
    root.begin();
    ASSERT_TRUE(destination->connect(1, second, 1, true, false, 0));
    root.end();
    // The old connection is taken down (4006, 4007) before the new one is announced (4004, 4005),
    // so listeners do not see two sources on one input.
    EXPECT_EQ(events.codes(), (std::vector<uint32_t>{4006, 4007, 4004, 4005}));
    // The size of the command object tells which class it is: the group begins with a
    // CreateConnection.
    EXPECT_EQ(root.stack().current->commands.first()->objectSize(), sizeof(UNDO::CreateConnection));
    ASSERT_TRUE(root.undo());
    EXPECT_EQ(destination->inputRecord(1)->source, first);
    EXPECT_EQ(destination->inputRecord(1)->word, 1u | kConnectionFlag) << "with its flag";
    ASSERT_TRUE(root.redo());
    EXPECT_EQ(destination->inputRecord(1)->source, second);
}

TEST_F(Connections, TentativeRecordsHoldTheirInternalSourceAndGiveItBack)
{
    auto* provider = new TestInternalModule(&root);
    ASSERT_TRUE(provider->insert(false, false, nullptr));
    auto* destination = insert<TestModule>(root);
    // A live connection holds the provider by a pin and a tentative one by a reference. The counts
    // go from pin 1 and reference 0 to reference 1 on the tentative disconnect, then back to
    // reference 0 on revival.
    ASSERT_TRUE(destination->connect(1, provider, 1, false, false, 0));
    EXPECT_EQ(provider->pinCount(), 1) << "kind 2: the provider counts its user";
    EXPECT_EQ(provider->referenceCount(), 0);
    InputRecord& record = *destination->inputRecord(1);
    destination->disconnect(1, record, false, true);
    EXPECT_EQ(provider->referenceCount(), 1);
    EXPECT_EQ(record.word & (kTentative | kHoldsReference), kTentative | kHoldsReference);
    destination->reviveTentativeInputs();
    EXPECT_EQ(provider->referenceCount(), 0);
    EXPECT_TRUE(record.isLive());

    // A plain connect over a tentative record lets its reference go too.
    destination->disconnect(1, record, false, true);
    auto* other = insert<TestModule>(root);
    ASSERT_TRUE(destination->connect(1, other, 1, false, false, 0));
    EXPECT_TRUE(root.internalModules().empty()) << "its last holder went: it removed itself";
}

TEST_F(Connections, AnInternalModuleStaysWhilePinnedOrItsStructureIsLocked)
{
    auto* provider = new TestInternalModule(&root);
    ASSERT_TRUE(provider->insert(false, false, nullptr));
    provider->pin();
    // Releasing the last reference is the moment at which an unheld module leaves. The pin
    // prevents it here.
    provider->addReference();
    provider->releaseReference();
    EXPECT_EQ(root.internalModules().first(), provider);
    provider->unpin();
    // The lock only skips the removal. Unlocking does not make up for it, so the module stays
    // until the next release to zero.
    root.lockCount = 1;
    provider->addReference();
    provider->releaseReference();
    EXPECT_EQ(root.internalModules().first(), provider) << "skipped while locked";
    root.lockCount = 0;
    EXPECT_EQ(root.heldInternalCount, 0);
    provider->addReference();
    EXPECT_EQ(root.heldInternalCount, 1);
    provider->releaseReference();
    EXPECT_TRUE(root.internalModules().empty());
    EXPECT_EQ(root.heldInternalCount, 0);
}

TEST_F(Connections, EventsBetweenTwoInternalModulesAreNotSent)
{
    // Both have role 2. Only a has an input, so b can feed it, and the pins keep them in place
    // until they have users.
    auto* a = new TestInternalModule(&root, 2, {1, 1});
    auto* b = new TestInternalModule(&root, 2, {0, 1});
    auto* user = insert<TestModule>(root);
    for (TestInternalModule* module : {a, b}) {
        module->pin();
        ASSERT_TRUE(module->insert(false, false, nullptr));
    }
    listen(root, events);
    ASSERT_TRUE(a->connect(1, b, 1, false, false, 0));
    EXPECT_TRUE(events.heard.empty());
    // An ordinary module at one end is enough for the events to be sent.
    ASSERT_TRUE(user->connect(1, a, 1, false, false, 0));
    EXPECT_EQ(events.codes(), (std::vector<uint32_t>{4004, 4005}));
    a->unpin();
    b->unpin();
}

TEST_F(Connections, RemovingAnOutputDisconnectsItsUsersButNotBusyOnes)
{
    auto* source = insert<TestModule>(root, PinCounts{0, 2});
    auto* free = insert<TestModule>(root);
    auto* busy = insert<TestModule>(root);
    auto* other = insert<TestModule>(root);
    ASSERT_TRUE(free->connect(1, source, 1, false, false, 0));
    ASSERT_TRUE(busy->connect(1, source, 1, false, false, 0));
    ASSERT_TRUE(other->connect(1, source, 2, false, false, 0));
    RecordingSubscriber busyEvents;
    listen(*busy, busyEvents);
    // A module counts as busy while it is delivering an event. The output's removal is therefore
    // announced from inside busy's own 7018, which is the one way this test reaches that case.
    busyEvents.reaction = [&](uint32_t code) {
        if (code == 7018)
            source->notifyPinEvent(kOutputRemoving, 1);
    };
    busy->notifyModuleEvent(7018);
    EXPECT_FALSE(free->inputRecord(1)->isLive());
    EXPECT_TRUE(busy->inputRecord(1)->isLive()) << "busy: left in place";
    EXPECT_TRUE(other->inputRecord(1)->isLive()) << "another output";

    // An input removed takes its connection with it, with an undo command.
    root.begin();
    // Removing the input disconnects it inside the open undo group, so one undo brings the
    // connection back.
    other->notifyInputRemoved(1);
    root.end();
    EXPECT_FALSE(other->inputRecord(1)->isLive());
    ASSERT_TRUE(root.undo());
    EXPECT_EQ(other->inputRecord(1)->source, source);
}

// Cycles are the compiler's to judge: accepted, and every walk ends.
TEST_F(Connections, CyclesAreAcceptedAndUndone)
{
    auto* a = insert<TestModule>(root);
    auto* b = insert<TestModule>(root);
    auto* self = insert<TestModule>(root);
    auto* macro = insert<TestMacro>(root);
    auto* in = insert<TestPinModule>(macro->inner(), 1);
    auto* out = insert<TestPinModule>(macro->inner(), 2);
    // One undo group holds a ring of two, a module feeding itself, and a macro feeding itself
    // around an inner path from in to out. A single undo must therefore clear them all.
    root.begin();
    ASSERT_TRUE(a->connect(1, b, 1, true, false, 0));
    ASSERT_TRUE(b->connect(1, a, 1, true, false, 0));
    ASSERT_TRUE(self->connect(1, self, 1, true, false, 0));
    ASSERT_TRUE(out->connect(1, in, 1, true, false, 0));
    ASSERT_TRUE(macro->connect(1, macro, 1, true, false, 0)) << "a loop through a macro";
    root.end();
    // The dump is taken once with the cycles in place. Comparing it after each redo shows that
    // repeated rounds neither lose nor add anything.
    const std::string cyclic = dump(root);
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(root.undo());
        EXPECT_FALSE(a->inputRecord(1)->isLive());
        EXPECT_FALSE(macro->inputRecord(1)->isLive());
        ASSERT_TRUE(root.redo());
        EXPECT_EQ(dump(root), cyclic);
    }
    // Clears the inputs fed by a module, so it is b's record that empties for a. For self, source
    // and destination are the same module.
    root.disconnectAllFrom(a, false);
    root.disconnectAllFrom(self, false);
    EXPECT_FALSE(b->inputRecord(1)->isLive());
    EXPECT_FALSE(self->inputRecord(1)->isLive());
}

} // namespace

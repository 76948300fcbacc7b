/*
 * Checks a structure as the container of its modules: inserting, removing, walking, clearing,
 * reattaching, numbering and destroying them, nested macros included. Most tests build a small
 * tree under a test root, change it, and compare the recorded events, the macro's notices or a
 * text dump taken before and after. Two tests count the living test modules to show that
 * destroying the root deletes what it holds. The later groups check how often edits run the
 * finalization and which module types and services each kind of structure offers.
 */
#include "RootFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace structure_testing;

using StructureInsertion = RootFixture<::testing::Test>;

TEST_F(StructureInsertion, SendsItsEventsInOrderAndRefusesTwice)
{
    RecordingSubscriber structureEvents, moduleEvents;
    listen(root, structureEvents);
    // Made but not yet inserted, so that the module's listener is in place before its first event.
    auto* module = make<TestModule>(root);
    listen(*module, moduleEvents);
    std::vector<uint32_t> both;
    // Both recorders get the same reaction and write into one vector, which is what shows the
    // order between the two publishers.
    structureEvents.reaction = moduleEvents.reaction = [&](uint32_t code) { both.push_back(code); };
    ASSERT_TRUE(module->insert(false, false, nullptr));
    // 1004 and 1003 enclose 4000 and 4001; on removal 1001 and 1000 enclose 4002 and 4003 in the
    // same way.
    EXPECT_EQ(both, (std::vector<uint32_t>{1004, 4000, 4001, 1003}));
    EXPECT_EQ(structureEvents.heard[0].subject, module);
    EXPECT_EQ(moduleEvents.heard[0].sender, module);
    EXPECT_TRUE(module->isInserted());

    both.clear();
    EXPECT_FALSE(module->insert(false, false, nullptr));
    EXPECT_TRUE(both.empty());
    ASSERT_TRUE(module->remove(false));
    EXPECT_EQ(both, (std::vector<uint32_t>{1001, 4002, 4003, 1000}));
    both.clear();
    EXPECT_FALSE(module->remove(false));
    EXPECT_TRUE(both.empty());
    // After its removal the module belongs to the test again; the root would not delete it.
    delete module;
}

TEST_F(StructureInsertion, RefusesWhileNotifiedOrLockedAndAnInternalModuleAnnouncesNothing)
{
    auto* module = make<TestModule>(root);
    root.lockCount = 1;
    EXPECT_FALSE(module->insert(false, false, nullptr));
    root.lockCount = 0;
    RecordingSubscriber events;
    listen(root, events);
    bool refused = false;
    events.reaction = [&](uint32_t code) {
        if (code == 4001) {
            // The refused module never enters a list, so the reaction deletes it itself.
            auto* other = new TestModule(&root);
            refused = !other->insert(false, false, nullptr);
            delete other;
        }
    };
    ASSERT_TRUE(module->insert(false, false, nullptr));
    EXPECT_TRUE(refused) << "the structure is being notified";
    // The reaction and the recorded events go first, so that the silence below can be put down to
    // the internal module.
    events.reaction = nullptr;
    events.heard.clear();

    auto* internal = make<TestInternalModule>(root);
    // The reference is taken before the insertion, so the module has a holder from the start and
    // leaves when that reference is given back.
    internal->addReference();
    ASSERT_TRUE(internal->insert(false, false, nullptr));
    EXPECT_TRUE(events.heard.empty());
    EXPECT_EQ(root.internalModules().first(), internal);
    internal->releaseReference(); // nobody holds it: it removes itself
    EXPECT_TRUE(root.internalModules().empty());
    EXPECT_TRUE(events.heard.empty());
}

TEST_F(StructureInsertion, NextModuleWalksTheFourListsInOrderSkippingEmptyOnes)
{
    // Null starts the walk, and an empty root ends it at once with null.
    EXPECT_EQ(root.nextModule(nullptr), nullptr);
    auto* input = insert<TestPinModule>(root, 1);
    auto* internal = make<TestInternalModule>(root);
    // The pin keeps the internal module in its list until the walk has been checked, and unpin at
    // the end gives it back.
    internal->pin();
    internal->insert(false, false, nullptr);
    auto* normal1 = insert<TestModule>(root);
    auto* normal2 = make<TestModule>(root);
    ASSERT_TRUE(normal2->insert(false, true, normal1)); // before its neighbour
    auto* output = insert<TestPinModule>(root, 2);
    std::vector<Module*> walked;
    for (Module* at = root.nextModule(nullptr); at != nullptr; at = root.nextModule(at))
        walked.push_back(at);
    // The order comes from the lists and not from the time of insertion: input pins, normal
    // modules, output pins, then internal ones. The output pin was inserted last but stands before
    // the internal module.
    EXPECT_EQ(walked, (std::vector<Module*>{normal2, normal1, input, output, internal}));
    internal->unpin();
}

TEST_F(StructureInsertion, ClearKeepingModulesAndReattachRestoresOrderAndConnections)
{
    auto* macro = insert<TestMacro>(root);
    Structure& inner = macro->inner();
    auto* in = insert<TestPinModule>(inner, 1);
    auto* a = insert<TestModule>(inner, PinCounts{2, 1});
    auto* constant = make<TestInternalModule>(inner);
    ASSERT_TRUE(constant->insert(false, false, nullptr));
    // This flag is checked again at the end, to show that reattaching restores the connection's
    // word and not just its source.
    ASSERT_TRUE(a->connect(1, in, 1, false, false, kConnectionFlag));
    ASSERT_TRUE(a->connect(2, constant, 1, false, false, 0));
    auto* out = insert<TestPinModule>(inner, 2);
    ASSERT_TRUE(out->connect(1, a, 1, false, false, 0));
    // The dump is the yardstick: after clear and reattach it must read exactly the same.
    const std::string before = dump(root);

    macro->notices.clear();
    inner.clear(false);
    for (Module* kept = inner.nextModule(nullptr); kept != nullptr; kept = inner.nextModule(kept))
        EXPECT_FALSE(kept->isInserted()) << "kept in its list, detached";
    EXPECT_TRUE(a->inputRecord(2)->isTentative());
    EXPECT_EQ(constant->referenceCount(), 2) << "the tentative record and the clear hold it";
    inner.reattach();
    EXPECT_EQ(dump(root), before);
    // Both references counted above, the tentative record's and the clear's, have been given back
    // by now.
    EXPECT_EQ(constant->referenceCount(), 0);
    EXPECT_EQ(a->inputRecord(1)->word & kConnectionFlag, kConnectionFlag);
    // Output pins come back before input pins.
    EXPECT_EQ(macro->notices, (std::vector<int32_t>{2, 3, 16, 17, 14, 15, 0, 1}));
}

TEST_F(StructureInsertion, StructureNumbersStayUniqueAndZeroRemoves)
{
    TestRoot other;
    setStructureNumber(&root.registry, &root, 5);
    setStructureNumber(&root.registry, &other, 5);
    EXPECT_EQ(root.registry.numberOf(&other), 0) << "5 is taken";
    // Setting the number a structure already has is not a clash with itself and must leave it
    // registered.
    setStructureNumber(&root.registry, &root, 5);
    EXPECT_EQ(root.registry.numberOf(&root), 5);
    // A new number replaces the old one; the empty registry two steps later shows that 5 did not
    // stay behind.
    setStructureNumber(&root.registry, &root, 7);
    EXPECT_EQ(root.registry.numberOf(&root), 7);
    setStructureNumber(&root.registry, &root, 0);
    EXPECT_EQ(root.registry.numbers.size(), 0u);
    // A negative number and a missing registry have no result to compare; the calls just have to
    // return.
    setStructureNumber(&root.registry, &other, -3);
    setStructureNumber(nullptr, &other, 3);
}

// Pin, normal and internal modules go with the structure, an internal one
// that is held or pinned too; the test root drops its undo stack first.
TEST(StructureDestruction, DeletesEveryModuleOfTheFourListsWhateverTheirCounts)
{
    // Counted first, so the test compares differences and does not depend on modules that were
    // alive before it.
    const int before = liveTestModules();
    {
        TestRoot root;
        auto* macro = new TestMacro(&root);
        ASSERT_TRUE(macro->insert(false, false, nullptr));
        Structure& inner = macro->inner();
        setStructureNumber(&root.registry, &inner, 3);
        for (int kind : {1, 2})
            ASSERT_TRUE((new TestPinModule(&inner, kind))->insert(false, false, nullptr));
        auto* user = new TestModule(&inner);
        ASSERT_TRUE(user->insert(false, false, nullptr));
        auto* pinned = new TestInternalModule(&inner);
        pinned->pin();
        ASSERT_TRUE(pinned->insert(false, false, nullptr));
        auto* held = new TestInternalModule(&inner);
        // Two references by hand and one from the tentative record below: none of them may keep
        // the module alive past its structure.
        held->addReference();
        held->addReference();
        ASSERT_TRUE(held->insert(false, false, nullptr));
        ASSERT_TRUE(user->connect(1, held, 1, false, false, 0));
        user->disconnectInputs(true); // its tentative record holds `held` too
        // Recorded as an undoable step, so the root is destroyed with an entry on its undo stack
        // that refers to a module.
        root.begin();
        ASSERT_TRUE((new TestModule(&root))->insert(true, false, nullptr));
        root.end();
        // The macro, two pins, the user, the pinned and the held module, and the one inserted for
        // undo make seven.
        EXPECT_EQ(liveTestModules() - before, 7);
    }
    EXPECT_EQ(liveTestModules(), before);
}

// A busy module leaves through removeModule without its own events, but no
// longer inserted: a later remove is refused instead of unlinking twice.
TEST_F(StructureInsertion, ABusyModuleRemovedDirectlyIsNoLongerInserted)
{
    auto* module = insert<TestModule>(root);
    auto* other = insert<TestModule>(root);
    RecordingSubscriber events;
    listen(*module, events);
    events.reaction = [&](uint32_t code) {
        // Runs while the module is delivering its own 7018, which is what makes it busy when it is
        // taken out.
        if (code == 7018)
            root.removeModule(module, false, false, false, false);
    };
    module->notifyModuleEvent(7018);
    EXPECT_FALSE(module->isInserted());
    EXPECT_EQ(root.normalModules().first(), other);
    // isInserted alone could be wrong, so a real removal is tried as well, and it must be refused.
    EXPECT_FALSE(module->remove(false));
    EXPECT_TRUE(module->insert(false, false, nullptr)) << "it may come back";
    root.removeModule(module, true, false, true, false);
    // The module had come back behind its neighbour; with it gone, the neighbour is the last one
    // again.
    EXPECT_EQ(root.normalModules().last(), other);
}

// Macros nested a thousand deep: every walk is recursive on the default stack.
TEST(StructureNesting, AThousandNestedMacrosAreClearedReattachedAndDestroyed)
{
    const int before = liveTestModules();
    {
        TestRoot root;
        Structure* level = &root;
        std::vector<TestMacro*> macros;
        for (int depth = 0; depth < 1000; ++depth) {
            auto* macro = new TestMacro(level);
            // Each macro is inserted before the next is built inside it, so the tree under the
            // root is connected at every step.
            ASSERT_TRUE(macro->insert(false, false, nullptr));
            macros.push_back(macro);
            level = &macro->inner();
        }
        ASSERT_TRUE((new TestModule(level))->insert(false, false, nullptr));
        const std::string built = dump(root);
        // Clearing the outermost macro's inside reaches the 999 macros below it and the module at
        // the bottom.
        macros[0]->inner().clear(false);
        macros[0]->inner().reattach();
        EXPECT_EQ(dump(root), built);
        root.begin();
        // The whole nest goes as one undo step: undo must bring back the same dump, and redo must
        // empty the root again.
        root.removeModule(macros[0], true, true, true, true);
        root.end();
        ASSERT_TRUE(root.undo());
        EXPECT_EQ(dump(root), built);
        ASSERT_TRUE(root.redo());
        EXPECT_EQ(root.nextModule(nullptr), nullptr);
    }
    EXPECT_EQ(liveTestModules(), before);
}

} // namespace

namespace {

using namespace structure_testing;

// The setting is a global switch, so the destructor turns it off for the tests that follow. Its
// body runs before the base class destroys the root.
struct SynchronousRoot : RootFixture<::testing::Test> {
    SynchronousRoot() { setSynchronousFinalization(true); }
    ~SynchronousRoot() override { setSynchronousFinalization(false); }
};

// Edits bracket the root's batch: one finalization per outermost bracket
// that changed something, none for a refusal.
TEST_F(SynchronousRoot, EditsFinalizeOncePerOutermostBracket)
{
    auto* a = insert<TestModule>(root);
    EXPECT_EQ(root.batch.synchronousRuns, 1);
    auto* b = make<TestModule>(root);
    {
        // The edits inside open brackets of their own, but this one is the outermost, so the count
        // stays at 1 until it closes and then becomes 2.
        BatchBracket outer(root.finalizationBatch());
        ASSERT_TRUE(b->insert(false, false, nullptr));
        ASSERT_TRUE(b->connect(1, a, 1, false, false, 0));
        ASSERT_TRUE(a->remove(false));
        EXPECT_EQ(root.batch.synchronousRuns, 1);
    }
    EXPECT_EQ(root.batch.synchronousRuns, 2);
    EXPECT_EQ(root.batch.lastCode, 8000);
    // Already inserted within the bracket, so this is a refusal and must not count as a change.
    EXPECT_FALSE(b->insert(false, false, nullptr));
    EXPECT_FALSE(b->connect(1, a, 1, false, false, 0)) << "a stands outside the structure's lists";
    EXPECT_EQ(root.batch.synchronousRuns, 2) << "refusals finalize nothing";
    // A module outside the tree brackets nothing.
    EXPECT_EQ(a->finalizationBatch(), nullptr);
    auto* inner = make<TestMacro>(root);
    // The macro has not been inserted, so the edit inside it does not reach the root's batch;
    // inserting the macro afterwards makes the third run.
    ASSERT_TRUE((new TestModule(&inner->inner()))->insert(false, false, nullptr));
    EXPECT_EQ(root.batch.synchronousRuns, 2) << "the owner is not inserted";
    ASSERT_TRUE(inner->insert(false, false, nullptr));
    EXPECT_EQ(root.batch.synchronousRuns, 3);
    // Removed inside the bracket and so no longer in the root's lists, which leaves it to the test
    // to delete.
    delete a;
}

} // namespace

namespace {

using namespace structure_testing;

// A bundle module's stand-in: owns a bundle structure of the given kind.
class TestBundleOwner final : public StructureOwner {
public:
    bool isOwnerInserted() const override { return true; }
    const PropertyTemplateSet* innerTemplateSet() override { return nullptr; }
    // Dereferences module, so the pointer has to be set before a structure asks for its owner's
    // properties.
    PropertiesImplementor& ownerProperties() override { return *module; }
    void onPinModuleEvent(int32_t, Module*) override {}
    Module* module = nullptr;
};

TEST(StructureKinds, TakeTheirTypesAndForwardTheRootsServices)
{
    TestRoot root;
    auto* macro = new TestMacro(&root);
    ASSERT_TRUE(macro->insert(false, false, nullptr));
    Structure& inner = macro->inner();
    for (int32_t accepted : {1, 7, 10000, 11007, 20000, 30004, 0x7FFF0010})
        EXPECT_TRUE(inner.isModuleTypeAvailable(accepted)) << accepted;
    // The refused numbers lie between 12000 and 19999, while 11007 below and 20000 above are
    // accepted.
    for (int32_t refused : {12000, 13001, 14000, 15003, 19999})
        EXPECT_FALSE(inner.isModuleTypeAvailable(refused)) << refused;
    // The inner structure gives back the root's own objects, so an edit inside a macro lands on
    // the same undo stack.
    EXPECT_EQ(inner.undoStack(), root.undoStack());
    EXPECT_EQ(inner.finalizer(), root.finalizer());
    EXPECT_EQ(inner.structureRegistry(), &root.registry);
    EXPECT_EQ(inner.fpPrecision(), 2);
    EXPECT_EQ(inner.structureKind(), 2);

    TestModule holder(&root);
    TestBundleOwner owner;
    // Set before the bundle structures are built, since they receive the owner in their
    // constructor.
    owner.module = &holder;
    for (int32_t kind : {BundleStructure::kPacking, BundleStructure::kUnpacking}) {
        BundleStructure bundle(holder, owner, kind);
        EXPECT_EQ(bundle.structureKind(), kind);
        EXPECT_TRUE(bundle.isModuleTypeAvailable(14000));
        // 15999 and 16000 sit on either side of the upper limit; 10000, which the macro accepts,
        // is refused here.
        EXPECT_TRUE(bundle.isModuleTypeAvailable(15999));
        EXPECT_FALSE(bundle.isModuleTypeAvailable(16000));
        EXPECT_FALSE(bundle.isModuleTypeAvailable(10000));
        // The two roles exclude each other: kind 3 takes role 1 and refuses role 2, and kind 4
        // does the reverse.
        EXPECT_EQ(bundle.acceptsBundleRole(1), kind == 3);
        EXPECT_EQ(bundle.acceptsBundleRole(2), kind == 4);
        EXPECT_TRUE(bundle.isSolid());
        EXPECT_EQ(bundle.ownerInterface(), &owner);
        EXPECT_EQ(bundle.undoStack(), root.undoStack());
        EXPECT_GT(bundle.memoryFootprint(), 0);
    }
    // An empty inner structure counts its own size and nothing more, so the difference is 0.
    EXPECT_EQ(inner.memoryFootprint() - static_cast<int64_t>(sizeof(InstrumentMacroStructure)), 0);
    ASSERT_TRUE((new TestModule(&inner))->insert(false, false, nullptr));
    // The one test module put in just before accounts for the whole 100.
    EXPECT_EQ(inner.modulesMemoryFootprint(), 100);
}

} // namespace

/*
 * Checks when a changed batch is finalized and who owns the resulting code block. Brackets nest,
 * and closing the outermost one either runs the finalization at once in synchronous mode or queues
 * the batch on its dispatcher for a worker. A batch moves from idle through queued and finalizing
 * to finalized, and opening a bracket at a later stage takes the work back or discards the result,
 * so that the close has to queue it again. The last test covers releasing a code block, whose
 * memory has to be unsealed before it is written.
 */
#include "TestFinalizer.h"

#include "MappingProtection.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace structure_testing;

// One change as the model makes it: a bracket that marks the batch modified.
void change(TestBatch& batch, int tree)
{
    // The bracket closes in its destructor, at the end of this function. The tree is therefore
    // written and the bracket marked before anything can be published.
    BatchBracket bracket(&batch);
    batch.tree = tree;
    bracket.markModified();
}

std::string protectionAt(const void* address) { return testing_support::mappingProtectionAt(address); }

class SynchronousFinalization : public ::testing::Test {
protected:
    // The mode outlives the fixture object, so the destructor switches it off again. Otherwise the
    // later tests, which expect a queue, would run their finalizations at once.
    SynchronousFinalization() { setSynchronousFinalization(true); }
    ~SynchronousFinalization() override { setSynchronousFinalization(false); }
    FinalizationDispatcher dispatcher;
    TestBatch batch;
};

TEST_F(SynchronousFinalization, RunsOncePerOutermostBracketThatChangedSomething)
{
    batch.dispatcher = &dispatcher;
    {
        BatchBracket outer(&batch);
        change(batch, 1);
        change(batch, 2);
        EXPECT_EQ(batch.synchronousRuns, 0) << "inner brackets publish nothing";
        // Publishing happens at the brace below, when outer is destroyed. The two inner changes
        // give one run, which sees tree 2, the last value written.
        outer.markModified();
    }
    EXPECT_EQ(batch.synchronousRuns, 1);
    EXPECT_EQ(batch.lastCode, 8000);
    EXPECT_TRUE(batch.parametersZeroed);
    EXPECT_EQ(batch.seenTree, 2);
    EXPECT_EQ(batch.state, FinalizationBatch::kIdle);
    EXPECT_EQ(dispatcher.queueLength(), 0);

    { BatchBracket unchanged(&batch); }
    EXPECT_EQ(batch.synchronousRuns, 1) << "a bracket that changed nothing";
    // With wanted off, even a modified bracket leads to no run, so the count stays at 1.
    batch.wanted = false;
    change(batch, 3);
    EXPECT_EQ(batch.synchronousRuns, 1) << "a batch that needs no finalization";
    batch.wanted = true;
    // Five separate outermost brackets give five runs: 1 + 5 = 6, and the last one sees tree 10 +
    // 4 = 14.
    for (int i = 0; i < 5; ++i)
        change(batch, 10 + i);
    EXPECT_EQ(batch.synchronousRuns, 6);
    EXPECT_EQ(batch.seenTree, 14);
    { BatchBracket none(nullptr); } // a module outside the tree brackets nothing
}

TEST_F(SynchronousFinalization, PublishingClearsChangedUnitsAndTheCountsOfUnusedSharedOnes)
{
    CountedObject unused(0);
    CountedObject used(1);
    // The units form a list through their first member. Each starts with a pending count of 5, and
    // just this one loses it: its shared object has a use count of 0 and its last member is 2. The
    // next unit has a use count of 1, and the one after has no object and ends in 1, so both keep
    // their 5.
    FinalizationUnit unusedShared{nullptr, 1, 5, &unused, 2};
    FinalizationUnit usedShared{&unusedShared, 1, 5, &used, 2};
    FinalizationUnit otherKind{&usedShared, 1, 5, nullptr, 1};
    FinalizationUnit unchanged{&otherKind, 0, 5, nullptr, 2};
    // Publishing walks from this head, so the changed units are reached through one that has not
    // changed.
    batch.firstUnit = &unchanged;
    change(batch, 1);
    EXPECT_EQ(unusedShared.pendingCount, 0);
    EXPECT_EQ(usedShared.pendingCount, 5);
    EXPECT_EQ(otherKind.pendingCount, 5);
    for (const FinalizationUnit* unit : {&unusedShared, &usedShared, &otherKind})
        EXPECT_EQ(unit->changed, 0u);
}

TEST(Finalization, NestedBracketsQueueOnceAndOpeningTakesTheQueuedBatchBack)
{
    FinalizationDispatcher dispatcher;
    TestBatch batch;
    batch.dispatcher = &dispatcher;
    {
        BatchBracket outer(&batch);
        change(batch, 1);
        EXPECT_EQ(dispatcher.queueLength(), 0);
    }
    // The inner change queued nothing. Its mark reaches the outer close, which queues the batch
    // once.
    EXPECT_EQ(dispatcher.queueLength(), 1);
    EXPECT_EQ(batch.state, FinalizationBatch::kQueued);
    EXPECT_EQ(batch.pending, 1);

    {
        BatchBracket again(&batch);
        EXPECT_EQ(dispatcher.queueLength(), 0) << "opening takes it off the queue";
        EXPECT_EQ(batch.state, FinalizationBatch::kIdle);
    }
    // The bracket marked nothing, but its opening removed queued work that was still owed, so its
    // close has to put the batch back.
    EXPECT_EQ(dispatcher.queueLength(), 1) << "what was taken back is queued again, once";
    publishBatch(batch);
    EXPECT_EQ(dispatcher.queueLength(), 1) << "closing while queued queues nothing more";

    // Finalized with a result: opening discards it, and the close replaces it.
    ASSERT_EQ(dispatcher.takeWork(), &batch);
    EXPECT_EQ(batch.state, FinalizationBatch::kFinalizing);
    CodeBlockEntry* block = makeSealedCodeBlock(16);
    ASSERT_NE(block, nullptr);
    // The address is kept now because the header goes away with the block. Later it serves just as
    // a key for looking up the mapping and is not dereferenced.
    const void* region = codeBlockHeader(block)->region;
    dispatcher.finishWork(batch, block);
    EXPECT_EQ(batch.state, FinalizationBatch::kFinalized);
    EXPECT_EQ(dispatcher.finishedCount(), 1);
    EXPECT_EQ(protectionAt(region), "r-xp");
    // Opening on a finalized batch frees the block: the result is null, the finished count drops
    // from 1 to 0 and the mapping is gone, shown by an empty protection string.
    enterBatch(batch);
    EXPECT_EQ(batch.result, nullptr);
    EXPECT_EQ(dispatcher.finishedCount(), 0);
    EXPECT_EQ(protectionAt(region), "");
    leaveBatch(batch); // a refused change marks nothing, yet the discarded result is replaced
    EXPECT_EQ(dispatcher.queueLength(), 1);

    // A batch whose host needs nothing queues nothing.
    TestBatch idle;
    idle.dispatcher = &dispatcher;
    idle.wanted = false;
    change(idle, 1);
    EXPECT_EQ(idle.state, FinalizationBatch::kIdle);
    EXPECT_EQ(dispatcher.queueLength(), 1);
}

TEST(Finalization, TheWorkerSeesTheFinalTreeAfterAThousandEdits)
{
    FinalizationDispatcher dispatcher;
    TestBatch batch;
    batch.dispatcher = &dispatcher;
    TestWorker worker(dispatcher);
    for (int edit = 1; edit <= 1000; ++edit)
        change(batch, edit);
    // Waits for the result of the last edit, since 1000 is the final tree value. However many runs
    // were stopped or replaced on the way, one finished entry remains.
    worker.waitForFinished(1000);
    EXPECT_EQ(dispatcher.finishedCount(), 1);
    EXPECT_EQ(dispatcher.queueLength(), 0);
    EXPECT_EQ(protectionAt(worker.lastBlockRegion()), "r-xp");
}

TEST(Finalization, ABracketOpenedWhileTheWorkerFinalizesWaitsAndTheBlockIsGone)
{
    FinalizationDispatcher dispatcher;
    TestBatch batch;
    batch.dispatcher = &dispatcher;
    TestWorker worker(dispatcher);
    // Makes the worker stay inside its finalization with the block already built, so that the
    // bracket below meets it in mid-run.
    worker.holdUntilStopped = true;
    change(batch, 1);
    worker.waitUntilHolding();
    const void* region = worker.lastBlockRegion();
    EXPECT_EQ(protectionAt(region), "r-xp");

    // Cleared before the bracket opens, so that the replacement run queued at its close is not
    // held as well.
    worker.holdUntilStopped = false;
    {
        BatchBracket refused(&batch); // waits for the worker to stop
        EXPECT_TRUE(dispatcher.stopRequested());
        EXPECT_EQ(protectionAt(region), "");
        EXPECT_EQ(batch.result, nullptr);
        EXPECT_EQ(dispatcher.finishedCount(), 0);
        // The bracket is never marked modified. The run that was stopped is still owed, so the
        // close queues the batch and the worker then sees tree 2.
        batch.tree = 2;
    }
    worker.waitForFinished(2);
    EXPECT_EQ(dispatcher.finishedCount(), 1) << "the stopped finalization was replaced";
}

TEST(CodeBlock, ReleaseFreesWhatTheBlockHoldsAndIgnoresAWrongMagic)
{
    struct Tracked : CountedObject {
        // Counts deletions through a reference to the test's own counter, which must outlive the
        // tracked objects.
        explicit Tracked(int& deleted) : deleted(deleted) {}
        ~Tracked() override { ++deleted; }
        int& deleted;
    };
    int deleted = 0;
    CodeBlockEntry* block = makeSealedCodeBlock(4096 * 2);
    ASSERT_NE(block, nullptr);
    CodeBlockHeader* header = codeBlockHeader(block);
    const void* region = header->region;
    auto* sharedByOthers = new Tracked(deleted);
    // Raises the use count to 2: one reference goes to the block, the other stays with the test.
    sharedByOthers->retain();
    // A sealed region is mapped r-xp, so writing the header or the entry without unsealing it
    // first would fault. It is sealed again before the release, as a finished block would be.
    ASSERT_TRUE(OV::GP::unsealRegion(header->region, header->region->sealedLength()));
    header->ownedCount = 2;
    header->owned = new CountedObject*[2]{new Tracked(deleted), sharedByOthers};
    header->auxiliary = new CodeBlockAuxiliary{std::make_unique<uint8_t[]>(8), std::make_unique<uint8_t[]>(8)};
    block->references[1] = {1, new CountedObject*[1]{new Tracked(deleted)}};
    // Flips one bit of the magic. The same operation below flips it back, which makes the block
    // releasable again.
    header->magic ^= 1;
    ASSERT_TRUE(OV::GP::sealRegion(header->region, header->region->sealedLength()));

    releaseCodeBlock(block); // reading is all a wrong magic gets
    EXPECT_EQ(protectionAt(region), "r-xp");
    EXPECT_EQ(deleted, 0);
    ASSERT_TRUE(OV::GP::unsealRegion(header->region, header->region->sealedLength()));
    header->magic ^= 1;
    ASSERT_TRUE(OV::GP::sealRegion(header->region, header->region->sealedLength()));

    releaseCodeBlock(block);
    EXPECT_EQ(protectionAt(region), "");
    // The two objects that only the block held are gone, one from the owned list and one from the
    // references. The shared one drops from 2 uses to 1 and is deleted by the test's own release,
    // which makes 3.
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(sharedByOthers->useCount(), 1);
    CountedObject::release(sharedByOthers);
    EXPECT_EQ(deleted, 3);
    releaseCodeBlock(nullptr);

    // A region from the ordinary heap, never sealed.
    auto* plain = static_cast<OV::GP::ExecutableRegion*>(::operator new(sizeof(OV::GP::ExecutableRegion) + 80));
    new (plain) OV::GP::ExecutableRegion;
    // The code starts directly behind the region object, inside the same allocation, with the
    // header first and the entry right after it. This matches the way codeBlockHeader finds a
    // header from its entry.
    plain->codeBase = reinterpret_cast<uint8_t*>(plain + 1);
    plain->codeLength = 80;
    auto* plainHeader = new (plain->codeBase) CodeBlockHeader{kCodeBlockMagic, plain, 0, nullptr, nullptr};
    auto* plainEntry = new (plain->codeBase + sizeof(CodeBlockHeader)) CodeBlockEntry;
    (void)plainHeader;
    releaseCodeBlock(plainEntry); // LSan sees the heap block go
}

} // namespace

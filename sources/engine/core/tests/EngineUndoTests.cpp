// Edit notifications and the on-screen controls' events, through real blocks
// of the host block entry and real voices.

#include "engine/core/BInstrument.h"
#include "engine/core/tests/BEngineTestAccess.h"
#include "engine/processing/BHostBridge.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BProgramContainer.h"
#include "engine/processing/BHostBlockState.h"
#include "engine/processing/BKeyboardEventQueue.h"
#include "engine/renderdata/BVoice.h"
#include "engine/processing/tests/OneGroupEngine.h"
#include "engine/processing/tests/SampleSignals.h"
#include "formats/files/BAppSettings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace {

constexpr int32_t kBlock = 64;

// One engine with one instrument that plays a constant sample. A test may add a second instrument,
// whose samples are released in TearDown before the base takes the engine down.
class EngineUndoTest : public engine_test::EngineWithSamples {
protected:
    void SetUp() override
    {
        EngineWithSamples::SetUp();
        SetThreads(1);
        // The settings object is shared by the whole process, so a value left changed would reach
        // later tests. The thread count set above is put back by EngineTest's TearDown.
        savedDisableUndo_ = BAppSettings::Get().disableUndo;
        // No history here: the steps' files are the patch layer's.
        BAppSettings::Get().disableUndo = true;
        ASSERT_NO_FATAL_FAILURE(engine_test::MakeOneGroupEngine(engine, program));
        engine_test::MakeUnityPath(*engine, *program);
        // At 200 blocks the sample outlasts the few blocks a note test renders, so a voice can't
        // end by running out of sample.
        ASSERT_NE(engine_test::AddSampleZone(*program, PlainSample(sample_signals::Constant(200 * kBlock, 0.5f))),
                  nullptr);
        program->RebuildKeyZoneTable();
    }
    void TearDown() override
    {
        // The pointer is null in tests without a second instrument, so ReleaseZoneSamples has to
        // accept null.
        engine_test::ReleaseZoneSamples(second);
        second = nullptr;
        BAppSettings::Get().disableUndo = savedDisableUndo_;
        EngineWithSamples::TearDown();
    }

    // A second instrument of one sampled zone at the program index.
    void AddSecondInstrument(int32_t programIndex)
    {
        second = engine->GetRack()->CreateProgram(programIndex);
        ASSERT_NE(second, nullptr);
        ASSERT_EQ(second->AddGroup(), 0);
        second->outputChannelCount = 2;
        ASSERT_NE(engine_test::AddSampleZone(*second, PlainSample(sample_signals::Constant(200 * kBlock, 0.5f))),
                  nullptr);
        second->RebuildKeyZoneTable();
        engine->FinishLoad(-1, false, -1, false);
    }

    void Render()
    {
        // The entries after the first two are null, as only a stereo pair is rendered.
        float* outputs[128] = {left.data(), right.data()};
        engine->ProcessBlock(outputs, kBlock);
    }
    // The on-screen events join the incoming MIDI during one block's render
    // and are played by the next block's event stage.
    void RenderOnScreenEvents()
    {
        Render();
        Render();
    }

    // The pointers lead into the list of the block just rendered. The next Render replaces that
    // list, so they must be used before it.
    std::vector<const BEngineEvent*> UpdateEvents()
    {
        std::vector<const BEngineEvent*> found;
        for (const BEngineEvent* e = BEngineTestAccess::HostBridge(*engine).GetBlockState().posted.Head(); e != nullptr;
             e = e->next)
            if (e->kind == BHostBlockState::kUpdateEvent)
                found.push_back(e);
        return found;
    }

    // A released voice stays in this list while it fades, so a count of 1 doesn't mean that the
    // note is still held.
    std::vector<BVoice*> Voices()
    {
        std::vector<BVoice*> voices;
        for (BVoice* v = engine->GetVoicePool().GetFirstActiveVoice(); v != nullptr; v = v->NextActive())
            voices.push_back(v);
        return voices;
    }

    std::vector<float> left = std::vector<float>(kBlock);
    std::vector<float> right = std::vector<float>(kBlock);
    // The rack owns the instrument; this pointer is kept for releasing its samples.
    BProgram* second = nullptr;
    bool savedDisableUndo_ = true;
};

TEST_F(EngineUndoTest, TwoEditsBeforeABlockGiveOneUpdateEventWithTheFirstIndex)
{
    AddSecondInstrument(130);
    engine->GetRack()->slotNumbers[1] = 3;
    // Takes out whatever the setup had pending, so that the events counted later come from the
    // edits alone.
    Render();
    ASSERT_TRUE(UpdateEvents().empty());

    // Both calls ask for an update before the same block. The first one's index, 130, is kept and
    // the request for 0 is merged into it. QueueUiUpdateEvent marks no instrument as modified;
    // RecordUndoStep does so even with undo disabled.
    engine->QueueUiUpdateEvent(130);
    engine->RecordUndoStep(0, BEngine::kUndoZonesModified, 0, 0);
    EXPECT_EQ(program->modified, 1);
    EXPECT_EQ(second->modified, 0);
    Render();
    std::vector<const BEngineEvent*> events = UpdateEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]->instrumentIndex, 130);
    // The channel is the slot's number less one: 130 / 128 is slot 1, which was given number 3
    // above.
    EXPECT_EQ(events[0]->channel, 2);
    EXPECT_EQ(events[0]->data1, 0);
    EXPECT_EQ(events[0]->data2, 0);
    EXPECT_GT(events[0]->id, 0);
    // A second block shows that the merged request was dropped and not put off.
    Render();
    EXPECT_TRUE(UpdateEvents().empty());

    // The multi: an event on channel 0, no instrument marked.
    program->modified = 0;
    engine->RecordUndoStep(BBank::kProgramIndexCount, BEngine::kUndoUnspecified, 0, 0);
    EXPECT_EQ(program->modified, 0);
    Render();
    events = UpdateEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]->instrumentIndex, BBank::kProgramIndexCount);
    EXPECT_EQ(events[0]->channel, 0);
}

// Edits raised while a render thread runs: each block posts at most the
// first pending request, nothing is posted twice and the last one arrives.
TEST_F(EngineUndoTest, UpdateEventsFromARenderThreadArriveInOrderAndNoneIsLeftPending)
{
    std::atomic<bool> stop{false};
    std::atomic<int64_t> blocks{0};
    std::vector<int32_t> delivered;
    // Only this thread touches delivered until the join. The block count rises after a block's
    // events are stored, so a counted block is complete.
    std::thread render([&] {
        while (!stop.load()) {
            Render();
            for (const BEngineEvent* e : UpdateEvents())
                delivered.push_back(e->instrumentIndex);
            blocks.fetch_add(1);
        }
    });
    auto waitBlocks = [&](int64_t count) {
        const int64_t target = blocks.load() + count;
        while (blocks.load() < target)
            std::this_thread::yield();
    };
    for (int32_t i = 0; i < 300; ++i) {
        engine->QueueUiUpdateEvent(i);
        // Most requests pile up and merge; the wait after every seventh lets a block deliver in
        // between.
        if (i % 7 == 0)
            waitBlocks(1);
    }
    // The block under way may have begun before the last request. Of three counted blocks, the
    // later two start after it, so nothing is pending when 5000 is queued and it can't be merged
    // into an older request.
    waitBlocks(3);
    engine->QueueUiUpdateEvent(5000);
    waitBlocks(3);
    stop.store(true);
    render.join();

    ASSERT_GE(delivered.size(), 2u);
    for (size_t i = 1; i < delivered.size(); ++i)
        EXPECT_LT(delivered[i - 1], delivered[i]);
    EXPECT_EQ(delivered.back(), 5000);
}

struct ReleaseCase {
    const char* name;
    bool tableFull;
};

class OnScreenRelease : public EngineUndoTest, public testing::WithParamInterface<ReleaseCase> {};

TEST_P(OnScreenRelease, EndsTheNoteWithVelocity100)
{
    // A positive velocity presses the key. The negative one further down releases it, with its
    // magnitude as the release velocity: -100 becomes 100.
    engine->QueueUiMidiEvent(0, 60, 90, false, -1);
    RenderOnScreenEvents();
    std::vector<BVoice*> voices = Voices();
    ASSERT_EQ(voices.size(), 1u);
    BVoice* voice = voices[0];
    ASSERT_FALSE(voice->released);

    if (GetParam().tableFull)
        for (int32_t i = 0; i < BKeyboardEventQueue::kEntries; ++i)
            engine->QueueUiMidiEvent(0, BKeyboardEventQueue::kProgramChange, 1, false, -1);
    engine->QueueUiMidiEvent(0, 60, -100, false, -1);
    RenderOnScreenEvents();
    ASSERT_EQ(Voices().size(), 1u);
    EXPECT_TRUE(voice->released);
    EXPECT_EQ(voice->releaseVelocity, 100);
}

INSTANTIATE_TEST_SUITE_P(Table, OnScreenRelease,
                         testing::Values(ReleaseCase{"WithRoom", false}, ReleaseCase{"FullTable", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EngineUndoTest, AnEventForOneInstrumentReachesOnlyThatInstrument)
{
    AddSecondInstrument(128);
    // Both slots share a number and so a channel; only the flag passed as true keeps the note from
    // the first instrument.
    engine->GetRack()->slotNumbers[0] = 4;
    engine->GetRack()->slotNumbers[1] = 4;
    engine->QueueUiMidiEvent(128, 60, 100, true, -1);
    RenderOnScreenEvents();
    std::vector<BVoice*> voices = Voices();
    ASSERT_EQ(voices.size(), 1u);
    EXPECT_EQ(voices[0]->instrumentIndex.load(), 128);

    // Without the flag every instrument on the channel plays it.
    engine->QueueUiMidiEvent(128, 64, 100, false, -1);
    RenderOnScreenEvents();
    std::multiset<int32_t> owners;
    for (BVoice* v : Voices())
        owners.insert(v->instrumentIndex.load());
    // The first note's voice still sounds on 128, and the second note adds one voice on each
    // instrument.
    EXPECT_EQ(owners, (std::multiset<int32_t>{0, 128, 128}));
}

TEST(KeyboardEventQueueOverflow, TheFullTableDropsEventsButKeepsReleasesForAfterIt)
{
    BKeyboardEventQueue queue;
    for (int32_t i = 0; i < BKeyboardEventQueue::kEntries; ++i)
        ASSERT_TRUE(queue.Post(2, i % 128, 64, 0, i));
    EXPECT_FALSE(queue.Post(2, 10, 64));
    EXPECT_FALSE(queue.Post(2, BKeyboardEventQueue::kPitchBend, 100));
    // A negative velocity and a velocity of 0 both count as releases, and these are still accepted
    // when the table is full.
    EXPECT_TRUE(queue.Post(2, 61, -100, 0, 300));
    EXPECT_TRUE(queue.Post(17, 62, 0));
    EXPECT_TRUE(queue.HasKeptReleases());

    struct Seen {
        int32_t status, data1, data2, port, target;
    };
    std::vector<Seen> seen;
    // The table's events come first, then the kept releases in the order they were posted; the
    // returned count includes both.
    EXPECT_EQ(queue.Drain([&](int32_t status, int32_t data1, int32_t data2, int32_t port, int32_t,
                              int32_t target) { seen.push_back({status, data1, data2, port, target}); }),
              BKeyboardEventQueue::kEntries + 2);
    ASSERT_EQ(seen.size(), size_t(BKeyboardEventQueue::kEntries + 2));
    EXPECT_EQ(seen[5].target, 5);
    const Seen& first = seen[BKeyboardEventQueue::kEntries];
    const Seen& next = seen[BKeyboardEventQueue::kEntries + 1];
    EXPECT_EQ(first.status, 0x82);
    EXPECT_EQ(first.data1, 61);
    EXPECT_EQ(first.data2, 100);
    EXPECT_EQ(first.target, 300);
    // Channels from 16 up go to the next port: 17 is port 1, channel 1, hence status 0x81. A post
    // without a target reads -1.
    EXPECT_EQ(next.status, 0x81);
    EXPECT_EQ(next.port, 1);
    EXPECT_EQ(next.data2, 0);
    EXPECT_EQ(next.target, -1);
    EXPECT_FALSE(queue.HasKeptReleases());
    // Drain also takes a callback without the target argument.
    EXPECT_EQ(queue.Drain([](int32_t, int32_t, int32_t, int32_t, int32_t) {}), 0);
}

TEST_F(EngineUndoTest, PerformanceViewRebuildIsAskedOfSingleInstrumentsOnly)
{
    BBank* rack = engine->GetRack();
    BProgram* bankFirst = rack->CreateProgram(128);
    BProgram* bankSecond = rack->CreateProgram(129);
    BProgram* single = rack->CreateProgram(2 * 128 + 3);
    ASSERT_NE(bankFirst, nullptr);
    ASSERT_NE(bankSecond, nullptr);
    ASSERT_NE(single, nullptr);
    // Indices 128 and 129 share slot 1, which becomes a bank here; 259 lies in slot 2 and stays a
    // single instrument.
    rack->GetSlot(1)->slotKind = BProgramContainer::kKindBank;

    engine->InvalidatePerformanceView(-1);
    EXPECT_EQ(program->perfViewRebuild.load(), 1);
    EXPECT_EQ(single->perfViewRebuild.load(), 1);
    EXPECT_EQ(bankFirst->perfViewRebuild.load(), 0);
    EXPECT_EQ(bankSecond->perfViewRebuild.load(), 0);
    // The general request passed over the bank's instruments, but naming one by its index reaches
    // it.
    engine->InvalidatePerformanceView(129);
    EXPECT_EQ(bankSecond->perfViewRebuild.load(), 1);
    // Slot 5 is empty; the call only has to return.
    engine->InvalidatePerformanceView(5 * 128);
}

} // namespace

/*
 * Checks what retiring a voice gives back: its stream page references, its share of a note's voice
 * count, its module copies and the engine's voice counts. The fixture builds an engine that
 * renders silence and answers no stream requests by itself. The tests then take a voice from the
 * allocator, fill in its bookkeeping by hand, retire it and read the counters. The last test
 * renders blocks instead, to see the requested streaming mode reach the streaming control.
 */
#include "engine/core/tests/EngineTestSupport.h"
#include "engine/core/tests/BEngineTestAccess.h"
#include "engine/core/BEngineRegistry.h"
#include "engine/core/BInstrument.h"
#include "engine/modulation/BGlide.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BSample.h"
#include "engine/processing/BEventList.h"
#include "engine/patch/BStreamPage.h"
#include "engine/processing/BStreamingThread.h"
#include "engine/renderdata/BVoice.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using RS = BEngineRenderState;

// A first writer has to clear the destination, which may hold old data; a later one adds silence,
// so it leaves the samples as they are.
void silentVoice(BVoiceRenderer&, BRenderThreadArea&, uint32_t, uint32_t, float* const* destination, BVoice& voice,
                 int32_t frames, bool firstWriter)
{
    for (int32_t c = 0; c < voice.destinationChannels; ++c)
        for (int32_t i = 0; i < frames; ++i)
            destination[c][i] = firstWriter ? 0.0f : destination[c][i];
}

// Global because the serveNow hook takes a plain function, which can't carry a test's state. It
// outlives each test, so SetUp empties it.
std::vector<BSample*> g_served;
void recordServe(BSample* sample) { g_served.push_back(sample); }

class VoiceRetirementTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        SetThreads(1);
        engine = std::make_unique<BInstrument>(nullptr);
        // Requests stay on the stack for the tests to inspect.
        BEngineRegistry::GetStreamingThread().Stop();
        engine->SetVoiceCapacity(16);
        ASSERT_EQ(engine->Prepare(), 0);
        engine->GetRack()->GetOutputConfiguration().partitions[0].numChannels = 2;
        ASSERT_EQ(engine->PrepareRender(), 0);
        engine->GetRenderState().voiceRenderer = &silentVoice;
        GetStreamRequestStack().TakeAll();
        g_served.clear();
    }
    void TearDown() override
    {
        // The request stack isn't owned by the engine, so leftover requests and the recordServe
        // hook would otherwise carry over into the next test.
        GetStreamRequestStack().TakeAll();
        GetStreamRequestStack().serveNow.store(nullptr);
        engine.reset();
        EngineTest::TearDown();
    }

    // Acquires a voice without playing a note. Callers add whatever else retirement should find,
    // such as pages, a note record or modules.
    BVoice* StartVoice(int32_t instrumentIndex)
    {
        BVoice* voice = BEngineTestAccess::VoiceRenderer(*engine).AcquireVoice();
        EXPECT_NE(voice, nullptr);
        voice->instrumentIndex.store(instrumentIndex);
        voice->keyHeld = true;
        return voice;
    }

    std::unique_ptr<BInstrument> engine;
};

TEST_F(VoiceRetirementTest, PagesGoBackThroughTheEnginesStreamingControl)
{
    BSample sample(BPath(), BSample::kFileWav);
    BStreamPage pages[2];
    for (BStreamPage& page : pages)
        page.sample = &sample;
    sample.streamPages = pages;
    sample.streamPageCount = 2;
    pages[0].refCount = 2; // another voice still holds one
    pages[1].refCount = 1;

    // The engine serves requests at once: the last reference of page 1 is
    // served on this thread, with the engine's own mode, not a default one.
    BEngineTestAccess::StreamingControl(*engine).synchronousStreaming.store(1);
    GetStreamRequestStack().serveNow.store(&recordServe);
    BVoice* voice = StartVoice(3);
    voice->sample = &sample;
    // Each entry is a page index and the references held on it. Retiring takes page 0 from 2 to 1,
    // while page 1 reaches 0 with the second entry and is one short with the third, which gives
    // the single underflow expected below.
    voice->pageRefs[0] = {0, 1};
    voice->pageRefs[1] = {1, 1};
    voice->pageRefs[2] = {1, 1}; // one more than the page holds
    engine->GetVoiceRenderer().RetireVoice(voice);

    EXPECT_EQ(pages[0].refCount.load(), 1);
    EXPECT_EQ(pages[0].queued.load(), 0);
    EXPECT_EQ(pages[1].queued.load(), 1); // queued once though it reached 0 and below
    ASSERT_EQ(g_served.size(), 1u);
    EXPECT_EQ(g_served[0], &sample);
    EXPECT_EQ(BEngineTestAccess::StreamingControl(*engine).pageCountUnderflow.load(), 1);
    for (const BVoicePageRef& ref : voice->pageRefs)
        EXPECT_EQ(ref.count, 0);
    EXPECT_EQ(engine->GetVoicePool().GetFirstActiveVoice(), nullptr);
    GetStreamRequestStack().TakeAll();
    // The pages array is destroyed before the sample, so the sample must let go of it first.
    sample.streamPages = nullptr;
}

TEST_F(VoiceRetirementTest, TheVoiceIsCountedOutOfItsNoteSlotAndModules)
{
    BEngineEvent note;
    note.id = 9;
    note.voiceCount = 2;
    BGlideWithTargets<1> module;
    module.voiceCopies = 1;
    BGlideWithTargets<1> unowned;

    // The slot is the instrument index divided by 128: 261 and 262 both fall in slot 2.
    BVoice* first = StartVoice(2 * 128 + 5);
    BVoice* second = StartVoice(2 * 128 + 6);
    for (BVoice* voice : {first, second}) {
        voice->noteRecord = &note;
        voice->noteId = 9;
        voice->modules[0] = &module;
        voice->modules[1] = &unowned;
        voice->moduleCount = 2;
    }
    RS& render = engine->GetRenderState();
    // Set by hand because StartVoice assigns the instrument index only after the voice is
    // acquired; activeVoiceCount has already been raised by the two acquisitions.
    render.slotVoiceCount[2] = 2;
    ASSERT_EQ(render.activeVoiceCount, 2);

    engine->GetVoiceRenderer().RetireVoice(first);
    EXPECT_EQ(note.voiceCount, 1);
    EXPECT_EQ(first->noteRecord, nullptr);
    EXPECT_EQ(module.voiceCopies, 0);
    EXPECT_EQ(unowned.voiceCopies, 0); // never below 0
    EXPECT_EQ(render.activeVoiceCount, 1);
    EXPECT_EQ(render.slotVoiceCount[2], 1);

    // A record reused for another note keeps its count.
    note.id = 10;
    // The voice still carries note id 9 but the record now says 10, so the count stays at 1.
    engine->GetVoiceRenderer().RetireVoice(second);
    EXPECT_EQ(note.voiceCount, 1);
    EXPECT_EQ(render.activeVoiceCount, 0);
    EXPECT_EQ(render.slotVoiceCount[2], 0);
    EXPECT_TRUE(render.voicesIdleEvent.tryWait());

    // A preview voice leaves the engine's counts and its modules alone.
    module.voiceCopies = 1;
    render.slotVoiceCount[2] = 1;
    // Index 256 is in slot 2 as well, so a wrong decrement would show in the count of 1 set above.
    BVoice* preview = StartVoice(2 * 128);
    // Read after the acquisition, so the comparison covers retirement alone.
    const int32_t active = render.activeVoiceCount;
    preview->isPreview = true;
    preview->modules[0] = &module;
    preview->moduleCount = 1;
    engine->GetVoiceRenderer().RetireVoice(preview);
    EXPECT_EQ(module.voiceCopies, 1);
    EXPECT_EQ(render.slotVoiceCount[2], 1);
    EXPECT_EQ(render.activeVoiceCount, active);
}

TEST_F(VoiceRetirementTest, TheBlockTellsThePageReferencesItsStreamingMode)
{
    std::vector<float> left(256), right(256);
    float* host[RS::kMaxChannels] = {left.data(), right.data()}; // the render reads every entry
    RS& render = engine->GetRenderState();
    // Switches the mode both on and off, so a value left from the previous block would fail.
    for (bool synchronous : {true, false, true}) {
        render.synchronousStreamingRequest.store(synchronous);
        engine->GetRenderPipeline().RenderBlock(host, 256, true);
        EXPECT_EQ(BEngineTestAccess::StreamingControl(*engine).synchronousStreaming.load(), synchronous ? 1 : 0);
    }
}

} // namespace

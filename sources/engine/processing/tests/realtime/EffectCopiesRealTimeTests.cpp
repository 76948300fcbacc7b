// The audio side of the bus and send effects: deferred state copies in the
// render, a recreation run on the audio thread itself and bus input carried
// through the rings of several threads reach no heap.

#include "AllocationCounter.h"
#include "engine/core/tests/BEngineTestAccess.h"
#include "EngineTestSupport.h"
#include "engine/core/BInstrument.h"
#include "engine/effects/BEffectCreation.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BInsertBus.h"
#include "engine/patch/BProgram.h"
#include "engine/processing/BEngineRenderState.h"
#include "engine/renderdata/BVoice.h"
#include "engine/units/BRenderThreadArea.h"
#include "engine/units/BEffectBase.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Counts how often an effect's state is copied, so a test can tell that deferred copies really
// took place. The base copy still runs, and the empty ProcessBlock leaves the audio as it is.
class CopyCountingEffect : public BEffectBase {
public:
    void ProcessBlock(BRenderThreadArea&, bool) override {}
    void CopyState(const BSoundObj& other) override
    {
        BEffectBase::CopyState(other);
        ++copies;
    }
    int32_t copies = 0;
};

// Matches the creator signature that SetEffectCreatorForTesting takes. The parameter block is
// ignored, because the counter needs no settings, and the object comes from the engine's global
// pool.
void createCopyCounter(BModuleSlot& slot, const BParFX&)
{
    slot.Create<CopyCountingEffect>(GetGlobalEnginePool());
}

// Stands in for the real voice renderer, so these tests need no zone or sample. It overwrites the
// destination with 0.5 instead of adding to it, over as many channels as the voice names.
void steadyVoice(BVoiceRenderer&, BRenderThreadArea&, uint32_t, uint32_t, float* const* destination, BVoice& voice,
                 int32_t frames, bool)
{
    for (int32_t c = 0; c < voice.destinationChannels; ++c)
        for (int32_t i = 0; i < frames; ++i)
            destination[c][i] = 0.5f;
}

// Builds a small engine whose voices need no sample data. A test calls MakeEngine first, then
// StartVoice with the program it got back; TearDown destroys the engine if the test has not done
// so.
class EffectCopiesRealTimeTest : public EngineTest {
protected:
    // A stereo engine on `threads` processing threads, its voices a steady
    // level, with one instrument in slot 0.
    BProgram* MakeEngine(int32_t threads)
    {
        // The thread count is chosen before the engine is constructed and prepared, so that the
        // setup below works with it.
        SetThreads(threads);
        engine = std::make_unique<BInstrument>(nullptr);
        engine->SetVoiceCapacity(8);
        EXPECT_EQ(engine->Prepare(), 0);
        // The partition is made stereo between Prepare and PrepareRender, so the render is
        // prepared for two channels.
        engine->GetRack()->GetOutputConfiguration().partitions[0].numChannels = 2;
        EXPECT_EQ(engine->PrepareRender(), 0);
        // Replaced after PrepareRender and before a voice is started, so no voice goes through the
        // real renderer.
        engine->GetRenderState().voiceRenderer = &steadyVoice;
        return engine->GetRack()->CreateProgram(0);
    }
    // A held voice of the instrument into its output stage.
    bool StartVoice(BProgram* program)
    {
        // The voice is taken straight from the renderer, without a MIDI note or the event stage. A
        // null result is passed on as false for the caller to assert.
        BVoice* voice = BEngineTestAccess::VoiceRenderer(*engine).AcquireVoice();
        if (voice == nullptr)
            return false;
        voice->program = program;
        // Index 0 matches the rack position MakeEngine creates the program at.
        voice->instrumentIndex = 0;
        voice->destination = BVoice::kDestinationOutputStage;
        voice->keyHeld = true;
        return true;
    }
    // The engine goes before the memory it lives in.
    void TearDown() override
    {
        engine.reset();
        EngineTest::TearDown();
    }

    // Null until MakeEngine runs. The BProgram pointers handed to the tests belong to its rack and
    // must not be used once it is reset.
    std::unique_ptr<BInstrument> engine;
};

// Follows two counting effects, one in the bus chain and one among the sends, through a deferred
// copy in the render and then a recreation on the audio thread. The building and the value edits
// happen before the allocation scope opens, so their heap use is not counted.
TEST_F(EffectCopiesRealTimeTest, PendingCopiesAndAudioThreadRecreationNeedNoHeap)
{
    // The chorus is built; the counter stands in for it while the test runs.
    const BEffectCreator chorus = SetEffectCreatorForTesting(BParFX::kChorus, &createCopyCounter);
    BProgram* program = MakeEngine(1);
    ASSERT_NE(program, nullptr);
    BInsertBus& bus = program->GetMainBus();
    // Slots 1 and 6 are filled in both chains, so each has an edited slot and one that the edit
    // below leaves alone.
    for (auto* blocks : {&bus.effects, &program->sendEffects})
        for (int32_t s : {1, 6})
            blocks->ResetSlot(s)->effectType = BParFX::kChorus;
    // A slot argument of -1 covers the whole chain. The later edits name a single slot, 6 on the
    // bus and 1 among the sends.
    program->RecreateEffectInChain(true, false, false, -1, false);
    RecreateSendEffects(*program, true, false, false, -1);
    // Value edits of unchanged slots: their copies wait for the render.
    program->RecreateEffectInChain(false, false, true, 6, false);
    RecreateSendEffects(*program, false, false, true, 1);
    ASSERT_TRUE(StartVoice(program));
    std::vector<float> left(512), right(512);
    float* outputs[BEngineRenderState::kMaxChannels] = {left.data(), right.data()};
    // The pointers are taken while the instances still sit in the pending arrays. The copy counts
    // are read through them after the render.
    auto* busSecond = static_cast<CopyCountingEffect*>(bus.pendingEffectInstances[6].object);
    auto* sendSecond = static_cast<CopyCountingEffect*>(program->pendingSendEffectInstances[1].object);
    ASSERT_TRUE(busSecond != nullptr && sendSecond != nullptr);

    {
        testing_support::AllocationScope scope;
        engine->GetRenderPipeline().RenderBlock(outputs, 512, true);
        // Makes the calling thread the audio thread, so the two recreations below run as they
        // would from inside a host's render.
        engine->GetAudioTaskQueue().RegisterAudioThread();
        program->RecreateEffectInChain(false, true, true, -1, false);
        RecreateSendEffects(*program, false, true, true, -1);
        engine->GetAudioTaskQueue().ProcessPending(); // the end of that block
        EXPECT_EQ(scope.count(), 0u);
    }
    EXPECT_EQ(busSecond->copies, 3);   // put in service, the deferred copy, the tempo path
    EXPECT_EQ(sendSecond->copies, 3);
    // A -1 in the first entry shows that no copy is left waiting in the list.
    EXPECT_EQ(bus.pendingCopies[0], -1);
    EXPECT_EQ(program->pendingSendCopies[0], -1);
    // The task queue is stopped before the engine is destroyed.
    engine->GetAudioTaskQueue().MarkStopped();
    engine.reset();
    // The original creator returns only after the engine and its counters are gone, and later
    // tests then get the real chorus again.
    SetEffectCreatorForTesting(BParFX::kChorus, chorus);
}

// Takes bus input and, when asked, a side chain; scales in place.
class BusInputEffect : public BEffectBase {
public:
    // Halves the outputs in place and counts one block per call, which lets the test check that
    // the effect ran in each render.
    void ProcessBlock(BRenderThreadArea&, bool) override
    {
        ++blocks;
        for (int32_t c = 0; c < outputChannelCount; ++c)
            for (int32_t i = 0; i < blockLength; ++i)
                outputs[c][i] *= 0.5f;
    }
    bool AcceptsBusInput() const override { return true; }
    // Both answers come from one flag, so the same class serves as the plain send and as the
    // insert with a side chain.
    bool HasSideChainInput() const override { return sideChain; }
    bool IsSideChainEnabled() const override { return sideChain; }
    bool sideChain = false;
    int32_t blocks = 0;
};

// Feeds a send and a bus insert from the render areas of two threads, then renders, four times
// over. The test's own thread does the adding for both areas, so the order of the additions is
// fixed.
TEST_F(EffectCopiesRealTimeTest, BusInputFromSeveralThreadsNeedsNoHeap)
{
    BProgram* program = MakeEngine(2);
    ASSERT_NE(program, nullptr);
    BModuleSlot& sendSlot = program->sendEffectInstances[0];
    BModuleSlot& insertSlot = program->GetMainBus().effectInstances[0];
    // The effects are created directly in their slots, without parameter blocks or the creator
    // table.
    sendSlot.Create<BusInputEffect>(GetGlobalEnginePool());
    insertSlot.Create<BusInputEffect>(GetGlobalEnginePool());
    auto* send = static_cast<BusInputEffect*>(sendSlot.object);
    auto* insert = static_cast<BusInputEffect*>(insertSlot.object);
    ASSERT_TRUE(send != nullptr && insert != nullptr);
    sendSlot.keep = insertSlot.keep = 1;
    insert->sideChain = true;
    insert->typeCode = 0x4FF << 8;
    for (BusInputEffect* effect : {send, insert}) {
        // One process buffer of two channels for each of the two threads, matching MakeEngine(2).
        for (int32_t t = 0; t < 2; ++t)
            effect->UseProcessBuffer(t, 2);
        // The 300 is the same figure that AddToInputBus gets below. The resizing is done here,
        // ahead of the allocation scope, because it may need memory.
        effect->ResizeDelayBuffers(300, nullptr);
    }
    ASSERT_TRUE(StartVoice(program));
    std::vector<float> left(256), right(256);
    float* outputs[BEngineRenderState::kMaxChannels] = {left.data(), right.data()};

    {
        testing_support::AllocationScope scope;
        for (int32_t block = 0; block < 4; ++block) {
            for (int32_t t = 0; t < 2; ++t) {
                BRenderThreadArea& area
                    = *BRenderThreadArea::FromMemory(BEngineTestAccess::RenderPipeline(*engine).GetRenderArea(t));
                // Both effects receive input from each area before the block is rendered, so every
                // render has contributions from two threads to gather.
                send->AddToInputBus(area, 300, 256);
                insert->AddToInputBus(area, 300, 256);
            }
            engine->GetRenderPipeline().RenderBlock(outputs, 256, true);
        }
        EXPECT_EQ(scope.count(), 0u);
    }
    // One call per rendered block, so neither effect was skipped nor run twice.
    EXPECT_EQ(send->blocks, 4);
    EXPECT_EQ(insert->blocks, 4);
    // The queue is stopped here because TearDown destroys the engine next.
    engine->GetAudioTaskQueue().MarkStopped();
}

} // namespace

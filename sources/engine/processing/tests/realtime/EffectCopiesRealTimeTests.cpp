// The audio side of the bus and send recreation: deferred state copies in the
// render and a recreation run on the audio thread itself reach no heap.

#include "AllocationCounter.h"
#include "EngineTestSupport.h"
#include "engine/core/BInstrument.h"
#include "engine/effects/BEffectBase.h"
#include "engine/effects/BEffectCreation.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BInsertBus.h"
#include "engine/patch/BProgram.h"
#include "engine/processing/BEngineRenderState.h"
#include "engine/processing/BVoice.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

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

void createCopyCounter(BModuleSlot& slot, const BParFX&)
{
    slot.Create<CopyCountingEffect>(GetGlobalEnginePool());
}

void steadyVoice(BEngine&, BRenderThreadArea&, uint32_t, uint32_t, float* const* destination, BVoice& voice,
                 int32_t frames, bool)
{
    for (int32_t c = 0; c < voice.destinationChannels; ++c)
        for (int32_t i = 0; i < frames; ++i)
            destination[c][i] = 0.5f;
}

using EffectCopiesRealTimeTest = EngineTest;

TEST_F(EffectCopiesRealTimeTest, PendingCopiesAndAudioThreadRecreationNeedNoHeap)
{
    SetThreads(1);
    SetEffectCreatorForTesting(BParFX::kChorus, &createCopyCounter);
    auto engine = std::make_unique<BInstrument>(nullptr);
    engine->SetVoiceCapacity(8);
    ASSERT_EQ(engine->Prepare(), 0);
    engine->GetRack()->GetOutputConfiguration().partitions[0].numChannels = 2;
    ASSERT_EQ(engine->PrepareRender(), 0);
    engine->GetRenderState().voiceRenderer = &steadyVoice;
    BProgram* program = engine->GetRack()->CreateProgram(0);
    ASSERT_NE(program, nullptr);
    BInsertBus& bus = program->GetMainBus();
    for (auto* blocks : {&bus.effects, &program->sendEffects})
        for (int32_t s : {1, 6})
            blocks->ResetSlot(s)->effectType = BParFX::kChorus;
    program->RecreateEffectInChain(true, false, false, -1, false);
    RecreateSendEffects(*program, true, false, false, -1);
    // Value edits of unchanged slots: their copies wait for the render.
    program->RecreateEffectInChain(false, false, true, 6, false);
    RecreateSendEffects(*program, false, false, true, 1);
    BVoice* voice = engine->AcquireVoice();
    ASSERT_NE(voice, nullptr);
    voice->program = program;
    voice->instrumentIndex = 0;
    voice->destination = BVoice::kDestinationOutputStage;
    voice->keyHeld = true;
    std::vector<float> left(512), right(512);
    float* outputs[BEngineRenderState::kMaxChannels] = {left.data(), right.data()};
    auto* busSecond = static_cast<CopyCountingEffect*>(bus.pendingEffectInstances[6].object);
    auto* sendSecond = static_cast<CopyCountingEffect*>(program->pendingSendEffectInstances[1].object);
    ASSERT_TRUE(busSecond != nullptr && sendSecond != nullptr);

    {
        testing_support::AllocationScope scope;
        engine->RenderBlock(outputs, 512, true);
        engine->GetAudioTaskQueue().RegisterAudioThread();
        program->RecreateEffectInChain(false, true, true, -1, false);
        RecreateSendEffects(*program, false, true, true, -1);
        engine->GetAudioTaskQueue().ProcessPending(); // the end of that block
        EXPECT_EQ(scope.count(), 0u);
    }
    EXPECT_EQ(busSecond->copies, 3);   // put in service, the deferred copy, the tempo path
    EXPECT_EQ(sendSecond->copies, 3);
    EXPECT_EQ(bus.pendingCopies[0], -1);
    EXPECT_EQ(program->pendingSendCopies[0], -1);
    engine->GetAudioTaskQueue().MarkStopped();
    engine.reset();
    SetEffectCreatorForTesting(BParFX::kChorus, nullptr);
}

} // namespace

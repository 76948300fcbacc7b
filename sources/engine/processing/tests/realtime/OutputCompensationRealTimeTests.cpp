// The output stage with its effects, their deferred copies, the tempo path
// and the latency rings that delay the outputs reaches no heap.

#include "AllocationCounter.h"
#include "engine/core/tests/BEngineTestAccess.h"
#include "EngineTestSupport.h"
#include "engine/core/BInstrument.h"
#include "engine/effects/BEffectCreation.h"
#include "engine/patch/BBank.h"
#include "engine/processing/BEngineRenderState.h"
#include "engine/renderdata/BVoice.h"
#include "engine/processing/tests/FixedLatencyEffect.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace output_compensation_realtime {

// Renders one constant voice through two delayed outputs and counts heap use on the way. The test
// swaps in fixed-latency effects, so output 1's limiter slot reports 128 frames and output 0 must
// be delayed to match. The fixture keeps the replaced creators, drops the engine and then puts
// them back. Only the three blocks and the later tempo update run inside the allocation scope.
// steadyVoice overwrites its destination instead of adding, which is enough for a single voice.
void steadyVoice(BVoiceRenderer&, BRenderThreadArea&, uint32_t, uint32_t, float* const* destination, BVoice& voice,
                 int32_t frames, bool)
{
    for (int32_t c = 0; c < voice.destinationChannels; ++c)
        for (int32_t i = 0; i < frames; ++i)
            destination[c][i] = 0.5f;
}

class OutputCompensationRealTimeTest : public EngineTest {
protected:
    void TearDown() override
    {
        // The engine goes first, so it is destroyed while the creators its effects came from are
        // still installed.
        engine.reset();
        // The types' own effects come back for the tests that follow.
        SetEffectCreatorForTesting(BParFX::kLimiter, previousLimiter);
        SetEffectCreatorForTesting(BParFX::kShaper, previousShaper);
        EngineTest::TearDown();
    }
    std::unique_ptr<BInstrument> engine;
    BEffectCreator previousLimiter = nullptr;
    BEffectCreator previousShaper = nullptr;
};

TEST_F(OutputCompensationRealTimeTest, DelayedOutputsCopiesAndTheTempoPathNeedNoHeap)
{
    // Installed before the engine exists, so effects created from here on have a known latency:
    // 128 frames for the limiter type and none for the shaper type.
    previousLimiter = SetEffectCreatorForTesting(BParFX::kLimiter, &engine_test::CreateFixedLatencyEffect<128>);
    previousShaper = SetEffectCreatorForTesting(BParFX::kShaper, &engine_test::CreateFixedLatencyEffect<0>);
    SetThreads(1);
    engine = std::make_unique<BInstrument>(nullptr);
    engine->SetVoiceCapacity(8);
    ASSERT_EQ(engine->Prepare(), 0);
    BBank& rack = *engine->GetRack();
    BOutputConfiguration& outputs = rack.GetOutputConfiguration();
    outputs.partitions[0].numChannels = 2;
    outputs.partitions[1].numChannels = 2;
    ASSERT_EQ(engine->PrepareRender(), 0);
    engine->GetRenderState().voiceRenderer = &steadyVoice;
    BProgram* program = rack.CreateProgram(0);
    ASSERT_NE(program, nullptr);
    outputs.partitions[0].effects[1].effectType = BParFX::kShaper;
    outputs.partitions[1].effects[0].effectType = BParFX::kLimiter;
    rack.UpdateOutputEffects(false, false, true, -1, -1, true);
    ASSERT_EQ(rack.maxOutputLatency, 128);
    // An edit of output 0's slot 1 while audio arrives there: its copy waits for the render.
    outputs.partitions[0].chainActive = 1;
    rack.UpdateOutputEffects(false, false, true, 0, 1, false);
    // The pending mask holds one bit per slot, so slot 1 alone gives 1 << 1 = 2.
    ASSERT_EQ(outputs.partitions[0].pendingCopies.load(), 1u << 1);

    BVoice* voice = BEngineTestAccess::VoiceRenderer(*engine).AcquireVoice();
    ASSERT_NE(voice, nullptr);
    voice->program = program;
    voice->instrumentIndex = 0;
    voice->destination = BVoice::kDestinationOutputStage;
    voice->keyHeld = true;
    std::vector<float> left(441), right(441);
    // Only output 0's two channels get a buffer. The remaining pointers are null, so output 1
    // contributes its latency but is not captured.
    float* host[BEngineRenderState::kMaxChannels] = {left.data(), right.data()};
    std::vector<float> heard;
    // Room for four blocks while three are appended, so the inserts inside the scope never grow
    // the vector and add no allocation of their own.
    heard.reserve(441 * 4);
    {
        testing_support::AllocationScope scope;
        for (int32_t block = 0; block < 3; ++block) {
            engine->GetRenderPipeline().RenderBlock(host, 441, true);
            heard.insert(heard.end(), left.begin(), left.end());
        }
        // The tempo path is driven by hand: this thread registers as the queue's audio thread,
        // requests the update and then processes what is pending, all still being counted.
        engine->GetAudioTaskQueue().RegisterAudioThread();
        rack.UpdateOutputEffects(false, true, true, -1, -1, true);
        engine->GetAudioTaskQueue().ProcessPending();
        EXPECT_EQ(scope.count(), 0u);
    }
    EXPECT_EQ(outputs.partitions[0].pendingCopies.load(), 0);
    // Output 0 waits for output 1's 128 frames.
    ASSERT_EQ(heard.size(), 3u * 441u);
    EXPECT_EQ(heard[127], 0.0f);
    EXPECT_GT(heard[128], 0.0f);
    // Frame 1000 lies in the third block (882 to 1322), so equality with the first audible frame
    // shows the level holds across block borders.
    EXPECT_EQ(heard[1000], heard[128]);
    engine->GetAudioTaskQueue().MarkStopped();
}

} // namespace output_compensation_realtime

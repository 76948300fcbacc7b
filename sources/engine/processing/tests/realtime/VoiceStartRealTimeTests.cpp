// Voice start, release and stealing run on the audio thread: once the engine
// is prepared they must never reach the heap.

#include "AllocationCounter.h"
#include "EngineTestSupport.h"
#include "engine/core/BInstrument.h"
#include "engine/parblocks/BParExternalMod.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BLoop.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BVoiceLimit.h"
#include "engine/patch/BZone.h"
#include "engine/renderdata/BVoice.h"
#include "engine/processing/tests/OneGroupEngine.h"
#include "engine/processing/tests/SampleSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using VoiceStartRealTime = EngineTest;

// Notes on an instrument limited to 4 voices, half of them in voice groups
// that exclude each other (one of them limited to 2), with note sources set
// at each start and a one-shot zone among the others; releases in between.
TEST_F(VoiceStartRealTime, StartingReleasingAndStealingVoicesNeedsNoHeap)
{
    const sample_signals::Signal signal = sample_signals::MakeSignal(30000);
    BSamplePoolItem plain(BPath(), BSample::kFileWav);
    sample_signals::FillPlain(plain, signal);

    for (const int32_t threads : {1, 4}) {
        SetThreads(threads);
        std::unique_ptr<BInstrument> engine;
        BProgram* program = nullptr;
        ASSERT_NO_FATAL_FAILURE(engine_test::MakeOneGroupEngine(engine, program));
        engine_test::MakeUnityPath(*engine, *program);
        for (int32_t g = 1; g <= 2; ++g) {
            ASSERT_EQ(program->AddGroup(), g);
            engine_test::MakeUnityPath(*engine, *program, g);
            program->GetGroup(g)->voiceGroup = g;
            BVoiceLimit& limit = program->GetVoiceLimit(g);
            limit.maxNumVoices = 2;
            limit.exclusionGroup = 3;
            limit.msFadeTime = 0;
        }
        BVoiceLimit& instrument = program->GetVoiceLimit(0);
        instrument.maxNumVoices = 4;
        instrument.mode = BVoiceLimit::kKillLowest;
        instrument.msFadeTime = 5;
        const int32_t kinds[] = {BParExternalMod::kVelocity, BParExternalMod::kRandomBipolar,
                                 BParExternalMod::kReleaseVelocity};
        for (int32_t k = 0; k < 3; ++k) {
            BParExternalMod* block = program->GetGroup(0)->externalModulators.ResetSlot(k);
            ASSERT_NE(block, nullptr);
            block->sourceClass = BParExternalMod::kSource;
            block->sourceKind = kinds[k];
            block->assignments[0].targetKind = 2;
            block->assignments[0].intensity = 0.5f;
            block->assignmentCount = 1;
        }
        program->GetGroup(0)->RebuildModulation(true, false, false, true);
        // Keys 0-39 group 0 (from 20 a one-shot), 40-79 group 1, 80-127 group 2.
        const int16_t ranges[][3] = {{0, 19, 0}, {20, 39, 0}, {40, 79, 1}, {80, 127, 2}};
        for (const auto& range : ranges) {
            BZone* zone = engine_test::AddSampleZone(*program, plain, range[0], range[1], range[2]);
            ASSERT_NE(zone, nullptr);
            if (range[0] == 20)
                zone->loops.GetLoop(0)->mode = BLoop::kModeOneShot;
        }

        std::vector<float> left(512), right(512);
        float* outputs[128] = {left.data(), right.data()};
        int32_t mostVoices = 0;
        {
            testing_support::AllocationScope scope;
            for (int32_t buffer = 0; buffer < 48; ++buffer) {
                for (int32_t k = 0; k < 3; ++k)
                    engine->QueueMidiEvent(0x90, (buffer * 37 + k * 41) % 128, 1 + (buffer * 13 + k) % 127, 0,
                                           (k * 150) * 1024);
                if (buffer % 3 == 2)
                    for (int32_t k = 0; k < 3; ++k)
                        engine->QueueMidiEvent(0x80, ((buffer - 2) * 37 + k * 41) % 128, 64, 0, (k * 100) * 1024);
                engine->ProcessBlock(outputs, 512);
                mostVoices = std::max(mostVoices, engine->GetRenderState().voicesInLastBlock.load());
            }
            EXPECT_EQ(scope.count(), 0u) << threads << " threads";
        }
        // The limit held: the four voices and at most the three a buffer's
        // notes stole, still fading.
        EXPECT_GE(mostVoices, 4) << threads << " threads";
        EXPECT_LE(mostVoices, 4 + 3) << threads << " threads";
        for (int32_t z = 0; z < program->GetZoneCount(); ++z)
            program->GetZone(z)->SetSample(nullptr);
        engine.reset();
    }
}

} // namespace

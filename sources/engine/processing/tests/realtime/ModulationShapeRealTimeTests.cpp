// Modulation-shape scripts run per tick for every voice on the audio thread
// and on processing threads: a table on the volume, a curve with linear
// smoothing on the pitch and exponential smoothing on the pan, notes started
// and released in the same block, never reaching the heap.

#include "AllocationCounter.h"
#include "EngineTestSupport.h"
#include "engine/core/BInstrument.h"
#include "engine/parblocks/BModCurve.h"
#include "engine/parblocks/BModTable.h"
#include "engine/parblocks/BParEnv.h"
#include "engine/parblocks/BParExternalMod.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/processing/tests/OneGroupEngine.h"
#include "engine/processing/tests/RenderedOutput.h"
#include "engine/processing/tests/SampleSignals.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace modulation_shape_real_time_test {

using ModulationShapeRealTime = EngineTest;

// One engine per thread count, 1 and then 4, plays notes whose volume follows velocity through a
// table and whose pitch and pan follow an LFO. The modulators are filled in first,
// RebuildModulation turns them into live instances, and 48 blocks are then rendered inside one
// allocation scope. Queued chords, releases and short notes keep voices starting and ending, and
// some must still be active afterwards.
TEST_F(ModulationShapeRealTime, ShapeScriptsRunForEveryVoiceWithoutTheHeap)
{
    BSamplePoolItem sample(BPath(), BSample::kFileWav);
    sample_signals::FillPlain(sample, sample_signals::MakeSignal(60000));
    for (const int32_t threads : {1, 4}) {
        SetThreads(threads);
        std::unique_ptr<BInstrument> engine;
        BProgram* program = nullptr;
        ASSERT_NO_FATAL_FAILURE(engine_test::MakeOneGroupEngine(engine, program));
        engine_test::MakeUnityPath(*engine, *program);
        BGroup& group = *program->GetGroup(0);
        ASSERT_NE(engine_test::AddSampleZone(*program, sample, 0, 127), nullptr);

        BParExternalMod* velocity = group.externalModulators.ResetSlot(0);
        ASSERT_NE(velocity, nullptr);
        velocity->sourceClass = BParExternalMod::kSource;
        velocity->sourceKind = BParExternalMod::kVelocity;
        velocity->assignments[0].targetKind = 2;
        velocity->assignments[0].UseTable();
        velocity->assignmentCount = 1;

        BParInternalMod* lfo = group.internalModulators.ResetSlot(0);
        ASSERT_NE(lfo, nullptr);
        lfo->modulatorKind = BParInternalMod::kLFO;
        lfo->retrigger = 1;
        lfo->lfo.values[BParLFO::Freq] = 5.0f;
        for (int32_t a = 0; a < 2; ++a) {
            lfo->assignments[a].targetKind = a == 0 ? 6 : 3;
            lfo->assignments[a].intensity = 0.2f;
            // The field is unsigned, so -80 is stored as 65456 while 120 stays 120. The negative
            // value goes to the pitch assignment and the positive one to the pan, which gives the
            // two their different kinds of smoothing.
            lfo->assignments[a].option699 = static_cast<uint16_t>(a == 0 ? -80 : 120);
        }
        // Only the pitch assignment takes a curve; the pan one has its smoothing alone.
        lfo->assignments[0].UseCurve();
        lfo->assignmentCount = 2;
        group.RebuildModulation(true, true, false, true);
        // Without a live LFO there would be no pitch or pan shaping to run, and a zero count would
        // say little.
        ASSERT_TRUE(group.modulatorInstances[0].IsLive());

        std::vector<float> left(441), right(441);
        // Two channels get buffers; the other 126 pointers are null.
        float* outputs[128] = {left.data(), right.data()};
        {
            testing_support::AllocationScope scope;
            for (int32_t buffer = 0; buffer < 48; ++buffer) {
                // Every sixth block strikes a chord one key higher than the last: block 6 plays
                // 49, 61 and 73 at velocity 36. The factor before 1024 is then 6 * 37 % 400 = 222;
                // it stays below the block's 441 frames and moves the start from chord to chord.
                if (buffer % 6 == 0)
                    for (const int32_t key : {48, 60, 72})
                        engine->QueueMidiEvent(0x90, key + buffer / 6, 30 + buffer, 0, (buffer * 37 % 400) * 1024);
                // Only the lowest key of the chord is released. The upper two stay held, which
                // leaves voices for the check after the loop.
                if (buffer % 6 == 4)
                    engine->QueueMidiEvent(0x80, 48 + buffer / 6, 64, 0, 100 * 1024);
                // Start and release are queued for the same block, at factors 10 and 200, so the
                // note begins and is let go within one render.
                if (buffer % 6 == 2) {
                    engine->QueueMidiEvent(0x90, 30 + buffer / 6, 100, 0, 10 * 1024);
                    engine->QueueMidiEvent(0x80, 30 + buffer / 6, 64, 0, 200 * 1024);
                }
                engine->ProcessBlock(outputs, 441);
            }
            EXPECT_EQ(scope.count(), 0u);
        }
        EXPECT_GT(rendered_output::ActiveVoices(*engine), 0);
        // Both passes share the sample, so this engine's zone gives it up before the next engine
        // is built.
        engine_test::ReleaseZoneSamples(program);
    }
}

} // namespace modulation_shape_real_time_test

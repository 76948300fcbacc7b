// Voices with an envelope follower and a glide, set up from the group's
// blocks: starting, analysing their audio, rendering, stopping and taking
// new follower and glide settings on the audio thread never reach the heap.

#include "AllocationCounter.h"
#include "EngineTestSupport.h"
#include "engine/core/BInstrument.h"
#include "engine/modulation/BEnvFollowA.h"
#include "engine/modulation/BEnvFollowerCreation.h"
#include "engine/modulation/ModulatorParameterTransfer.h"
#include "engine/modulation/BGlide.h"
#include "engine/parblocks/BParInternalMod.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/renderdata/BVoice.h"
#include "engine/processing/tests/OneGroupEngine.h"
#include "engine/processing/tests/SampleSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace env_follower_realtime_test {

using EnvFollowerRealTime = EngineTest;

// Turns the block into an envelope follower that drives one target. The decay, gain, adapt and
// intensity are the same for each call, so two followers differ in target and attack alone. Only
// the first assignment is written, and the count of 1 covers exactly that entry.
void SetFollower(BParInternalMod& block, int32_t target, float attackMs)
{
    block.modulatorKind = BParInternalMod::kEnvelopeFollower;
    float* values = block.envFollower.values;
    values[BParEnvF::Attack] = attackMs;
    values[BParEnvF::Decay] = 80.0f;
    values[BParEnvF::Gain] = 3.0f;
    values[BParEnvF::Adapt] = -18.0f;
    block.assignments[0].targetKind = target;
    block.assignments[0].intensity = 0.8f;
    block.assignments[0].flags = 1;
    block.assignmentCount = 1;
}

TEST_F(EnvFollowerRealTime, FollowersAndGlidesStartRenderAndTakeSettingsWithoutHeap)
{
    const sample_signals::Signal signal = sample_signals::MakeSignal(60000);
    BSamplePoolItem plain(BPath(), BSample::kFileWav);
    sample_signals::FillPlain(plain, signal);

    // Each pass builds a fresh engine for its thread count, while the sample item is shared by
    // both passes and therefore lives outside the loop.
    for (const int32_t threads : {1, 3}) {
        SetThreads(threads);
        std::unique_ptr<BInstrument> engine;
        BProgram* program = nullptr;
        ASSERT_NO_FATAL_FAILURE(engine_test::MakeOneGroupEngine(engine, program));
        engine_test::MakeUnityPath(*engine, *program);
        ASSERT_NE(engine_test::AddSampleZone(*program, plain), nullptr);
        BGroup& group = *program->GetGroup(0);
        // A follower on the volume (after the source), one on the pitch
        // (before it) and a glide on the pitch.
        BParInternalMod* volume = group.internalModulators.ResetSlot(0);
        BParInternalMod* pitch = group.internalModulators.ResetSlot(1);
        BParInternalMod* glide = group.internalModulators.ResetSlot(2);
        ASSERT_TRUE(volume && pitch && glide);
        // The second follower gets an attack of 0, so the edge case of no attack time runs next to
        // an ordinary one of 2.
        SetFollower(*volume, 2, 2.0f);
        SetFollower(*pitch, 6, 0.0f);
        glide->modulatorKind = BParInternalMod::kGlide;
        glide->glide.values[BParGlide::Speed] = 30.0f;
        glide->assignments[0].targetKind = 6;
        glide->assignments[0].intensity = 1.0f;
        glide->assignmentCount = 1;
        // The rebuild reads the blocks, so it has to come after they are filled. The three slots
        // are then expected live at the same indices in modulatorInstances, which the later casts
        // on slots 0 and 2 rely on.
        group.RebuildModulation(true, true, false, true);
        for (int32_t slot = 0; slot < 3; ++slot)
            ASSERT_TRUE(group.modulatorInstances[slot].IsLive()) << slot;
        auto& follower = static_cast<BContMod&>(*group.modulatorInstances[0].object);

        // Both channels hold 100 values, the length passed to each ProcessBlock call. The
        // remaining 126 output pointers are null.
        std::vector<float> left(100), right(100);
        float* outputs[128] = {left.data(), right.data()};
        // One block is rendered before counting starts, so heap use in the very first render is
        // not part of the result.
        engine->ProcessBlock(outputs, 100);
        float peak = 0.0f;
        {
            // Counting covers the rest of this brace block, including the event queueing and the
            // parameter transfer, and the count is read before the scope ends.
            testing_support::AllocationScope scope;
            for (int32_t buffer = 0; buffer < 60; ++buffer) {
                // Notes start in buffers 0, 6, 12 and so on, with keys cycling through 48, 54, 60
                // and 66. The last argument varies with the buffer: buffer 6 gives 102 % 100 = 2,
                // hence 2048.
                if (buffer % 6 == 0)
                    engine->QueueMidiEvent(0x90, 48 + buffer % 24, 100, 0, (buffer * 17 % 100) * 1024);
                // Each note ends four buffers after it began. Subtracting 4 recovers the key:
                // buffer 10 gives 48 + 6 = 54, the key started in buffer 6.
                if (buffer % 6 == 4)
                    engine->QueueMidiEvent(0x80, 48 + (buffer - 4) % 24, 64, 0, (buffer * 29 % 100) * 1024);
                // Buffer 30 also starts a note, so the new settings arrive with an event already
                // queued for the same block. The follower and the glide changed here are the
                // group's own objects, not the copies in the voices.
                if (buffer == 30) {
                    // What a rebuild on the audio thread writes.
                    volume->envFollower.values[BParEnvF::Attack] = 12.0f;
                    glide->glide.mode = BParGlide::kTime;
                    ApplyModulatorParameters(*volume, follower, 44100.0f, 120.0f);
                    ApplyModulatorParameters(*glide, *static_cast<BContMod*>(group.modulatorInstances[2].object),
                                                   44100.0f, 120.0f);
                    follower.ClearRetrigger(0);
                }
                engine->ProcessBlock(outputs, 100);
                // Only the left channel feeds the peak.
                for (const float value : left)
                    peak = std::max(peak, std::fabs(value));
            }
            EXPECT_EQ(scope.count(), 0u) << threads << " threads";
        }
        // A silent engine would also allocate nothing, so the zero count means something only if
        // sound came out.
        EXPECT_GT(peak, 0.01f);
        // The voices played with the followers fed.
        int32_t fed = 0;
        // The cast yields null for modules of other types, so just the follower copies are looked
        // at. A peak above zero shows that audio reached that copy.
        for (BVoice* voice = engine->GetVoicePool().GetFirstActiveVoice(); voice != nullptr;
             voice = voice->NextActive())
            for (int32_t m = 0; m < voice->moduleCount; ++m)
                if (auto* copy = dynamic_cast<const BEnvFollowA*>(voice->modules[m]))
                    fed += copy->peak > 0.0f ? 1 : 0;
        EXPECT_GT(fed, 0);
        // The program is reached through a plain pointer, so its samples are released while the
        // engine still exists.
        engine_test::ReleaseZoneSamples(program);
        engine.reset();
    }
}

} // namespace env_follower_realtime_test

// Voices take their module copies at note start, every commit re-syncs them
// and the block render serves the re-sync request: none of it may reach the
// heap on the audio thread, also while an editing thread renews a module.

#include "AllocationCounter.h"
#include "EngineTestSupport.h"
#include "engine/core/BInstrument.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/patch/BZone.h"
#include "engine/renderdata/BVoice.h"
#include "engine/processing/tests/OneGroupEngine.h"
#include "engine/processing/tests/SampleSignals.h"
#include "engine/units/BContMod.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

using ModuleCopyRealTime = EngineTest;

// An audio loop and an editor thread work on the same group, kept in step by an atomic phase.
// AimSource fills a pitch-bend modulator, reusing the slot's block if there is one, with target
// kinds from 7 upwards; the test uses it for four slots of three targets and later to give slot 0
// a fourth. Sixteen notes start, then a re-sync request, a commit and the editor's rebuild follow
// at separate blocks. The editor's own heap use is left out of the count, and afterwards each
// voice must hold the grown module.
void AimSource(BGroup& group, int32_t index, int32_t targets)
{
    BParExternalMod* block = group.externalModulators.Get(index);
    if (block == nullptr)
        block = group.externalModulators.ResetSlot(index);
    ASSERT_NE(block, nullptr);
    block->sourceClass = BParExternalMod::kSource;
    block->sourceKind = BParExternalMod::kPitchBend;
    for (int32_t a = 0; a < targets; ++a) {
        block->assignments[a].targetKind = 7 + a;
        block->assignments[a].intensity = 0.5f;
    }
    block->assignmentCount = targets;
}

TEST_F(ModuleCopyRealTime, VoiceSyncsAndCommitsNeedNoHeapOnTheAudioThread)
{
    SetThreads(1);
    BSamplePoolItem sample(BPath(), BSample::kFileWav);
    sample_signals::FillPlain(sample, sample_signals::MakeSignal(200000));
    std::unique_ptr<BInstrument> engine;
    BProgram* program = nullptr;
    ASSERT_NO_FATAL_FAILURE(engine_test::MakeOneGroupEngine(engine, program));
    BGroup& group = *program->GetGroup(0);
    BZone* zone = engine_test::AddSampleZone(*program, sample);
    ASSERT_NE(zone, nullptr);
    for (int32_t s = 0; s < 4; ++s)
        AimSource(group, s, 3);
    group.RebuildModulation(true, true, false, true);

    // Phases: -1 the editor starts, 0 it waits, 1 it rebuilds, 2 done.
    std::atomic<int32_t> phase{-1};
    std::thread editor([&] {
        testing_support::UncountedThread uncounted;
        // Set after the thread has left the count, so once the test sees 0 the editor's start can
        // no longer show up in the scope.
        phase.store(0);
        while (phase.load() == 0)
            std::this_thread::yield();
        // Slot 0 goes from target kinds 7, 8 and 9 to 7, 8, 9 and 10.
        AimSource(group, 0, 4); // renews one module, grows the copy blocks
        group.RebuildModulation(true, false, false, true);
        phase.store(2);
    });

    while (phase.load() != 0)
        std::this_thread::yield();
    std::vector<float> left(512), right(512);
    float* outputs[128] = {left.data(), right.data()};
    const uint8_t unchanged[BGroup::kModulatorSlots] = {};
    {
        testing_support::AllocationScope scope;
        // At least 40 blocks run, and more if the editor is not done, so its whole rebuild happens
        // while counted blocks are being rendered.
        for (int32_t buffer = 0; buffer < 40 || phase.load() != 2; ++buffer) {
            if (buffer < 16)
                engine->QueueMidiEvent(0x90, 40 + buffer, 100, 0, 0);
            if (buffer == 18)
                engine->GetRenderState().RequestVoiceResync();
            // The notes queued for blocks 0 to 15 have started by now, so the commit meets playing
            // voices.
            if (buffer == 20)
                group.CommitModules(unchanged, true);
            // The editor is let go only after the re-sync request and the commit, so the three
            // events do not fall into one block.
            if (buffer == 22)
                phase.store(1);
            engine->ProcessBlock(outputs, 512);
            ASSERT_LT(buffer, 100000);
        }
        EXPECT_EQ(scope.count(), 0u);
    }
    // Joined before the voices are inspected, so nothing changes the modules while they are read.
    editor.join();
    int32_t voices = 0;
    for (BVoice* voice = engine->GetVoicePool().GetFirstActiveVoice(); voice != nullptr; voice = voice->NextActive()) {
        ++voices;
        EXPECT_EQ(voice->moduleCount, 4);
        // Slot 0 began with 3 targets, so a 4 here shows that the voice took up the module the
        // editor renewed.
        EXPECT_EQ(voice->modules[0]->GetTargetCount(), 4);
    }
    // One voice per queued note; no note off is sent, so none of the 16 is released during the
    // run.
    EXPECT_EQ(voices, 16);
    // The zone lets go of the sample while both still exist, ahead of the teardown at the end of
    // the test.
    zone->SetSample(nullptr);
}

} // namespace

// Voices of every source mode with a machine render on the audio thread
// without the heap: the machine steps, the machine's start and binding, a
// machine waiting for its table, loops, releases and notes in one buffer.

#include "AllocationCounter.h"
#include "EngineTestSupport.h"
#include "ab/InterfaceBase.h"
#include "ab/MidiEvent.h"
#include "engine/machines/TM3ResourceManager.h"
#include "engine/parblocks/BParSrcMode.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BLoop.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BZone.h"
#include "engine/processing/tests/SampleSignals.h"
#include "engine/processing/tests/realtime/HostedOneGroupEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using MachineVoiceRealTime = EngineTest;

// Each of seven machine source modes is played through a hosted engine of its own while heap use
// is counted. MvrMarkers supplies evenly spaced tables for the slices, pitch marks and period
// markers: 60000 frames at every 6000 give 10 entries, from 0 to 54000. A pass sets up sample,
// zone and group before RebuildModulation, opens the host, starts one note uncounted and then
// renders 60 counted buffers.
SliceTable MvrMarkers(int64_t frames, int32_t every)
{
    std::vector<SliceTable::Entry> entries;
    for (int32_t p = 0; p < int32_t(frames); p += every)
        entries.push_back({p, float(p), 0});
    return SliceTable(std::move(entries), uint32_t(frames));
}

TEST_F(MachineVoiceRealTime, MachineVoicesOfEveryModeRenderWithoutHeap)
{
    for (const int32_t mode : {BParSrcMode::kToneMachine, BParSrcMode::kTimeMachine, BParSrcMode::kBeatMachine,
                               BParSrcMode::kTimeMachine2, BParSrcMode::kS1200Machine, BParSrcMode::kMP60Machine,
                               BParSrcMode::kDuvuDuzavudEvu}) {
        SCOPED_TRACE(mode);
        constexpr int64_t kFrames = 60000;
        BSamplePoolItem sample(BPath(), BSample::kFileWav);
        sample_signals::FillPlain(sample, sample_signals::MakeSignal(kFrames));
        sample.info.sampleRate = 48000;
        // Declared after the sample, so the host and the engine it owns are destroyed first, while
        // the sample still exists.
        OV::AB::InterfaceBase host(0, 2);
        BInstrument* engine = nullptr;
        BProgram* program = nullptr;
        ASSERT_NO_FATAL_FAILURE(hosted_engine_test::MakeHostedOneGroupEngine(host, sample, engine, program));
        BGroup& group = *program->GetGroup(0);
        BZone& zone = *program->GetZone(0);
        zone.loops.GetLoop(0)->liveStart = 20000;
        zone.loops.GetLoop(0)->liveLength = 3000;
        zone.loops.GetLoop(0)->mode = BLoop::kModeUntilRelease;
        zone.slices = MvrMarkers(kFrames, 6000);
        sample.pitchMarks[0] = MvrMarkers(kFrames, 109);
        // Published during setup, so the pitch marks are available from the first note on.
        sample.PublishMarkerTable(BSample::kFlagPitchMarks);
        // Only stored here, not published: the first 20 counted buffers run before this table is
        // announced, which covers a machine that has to wait for it.
        sample.periodMarkers = MvrMarkers(kFrames, 109);
        group.sourceMode.sourceMode = mode;
        group.sourceMode.speed = 0.7f;
        group.sourceMode.legato = true;
        if (mode == BParSrcMode::kDuvuDuzavudEvu) {
            // This mode alone gets a voice count and a resource update, and both are done here so
            // that their work falls ahead of the counted buffers.
            TimeStretchResources(program->GetTimeStretchResources())->SetVoiceCount(0, 4);
            program->UpdateTimeMachineResources();
        }
        group.RebuildModulation(true, true, false, true);
        ASSERT_TRUE(host.open());
        host.postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 60, 100));
        ASSERT_TRUE(host.renderBuffer(256));

        // Opened after the setup, the first note and the first render. The publishing at buffer 20
        // falls inside it and so must not allocate either.
        testing_support::AllocationScope scope;
        for (uint32_t b = 0; b < 60; ++b) {
            // The period markers arrive while the notes play.
            if (b == 20)
                sample.PublishMarkerTable(BSample::kFlagPeriodMarkers);
            const uint8_t key = uint8_t(55 + b % 12);
            host.postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, key, 100));
            // Each release trails the struck key by one: b = 6 strikes 61 and releases 60. Keys
            // run from 55 to 66, and at the wrap b = 12 releases 54, so key 66 stays held.
            host.postMidiEvent(OV::AB::MidiEvent::makeShort(5, 0, 0x80, uint8_t(key - 1), 0));
            const uint32_t lengths[] = {1, 17, 33, 100, 441};
            // Five buffers make a cycle of 592 frames, and the uneven lengths keep moving the
            // buffer edges against the machine's own steps.
            ASSERT_TRUE(host.renderBuffer(lengths[b % 5]));
        }
        EXPECT_EQ(scope.count(), 0u);
    }
}

} // namespace

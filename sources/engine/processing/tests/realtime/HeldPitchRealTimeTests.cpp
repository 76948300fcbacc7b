// A bend that moves and then holds takes the voice from the per-frame pitch
// to the held one and back: neither may reach the heap, on a mono or a
// stereo sample, through the host's render entry at odd buffer lengths.

#include "AllocationCounter.h"
#include "EngineTestSupport.h"
#include "ab/InterfaceBase.h"
#include "ab/MidiEvent.h"
#include "engine/core/BInstrument.h"
#include "engine/parblocks/BParExternalMod.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/processing/tests/OneGroupEngine.h"
#include "engine/processing/tests/SampleSignals.h"
#include "engine/processing/tests/realtime/HostedOneGroupEngine.h"

#include <gtest/gtest.h>

namespace held_pitch_real_time {

using HeldPitchRealTime = EngineTest;

TEST_F(HeldPitchRealTime, ABendMovingAndHeldNeedsNoHeap)
{
    for (const int32_t channels : {1, 2}) {
        SCOPED_TRACE(channels);
        sample_signals::Signal signal = sample_signals::MakeSignal(40000);
        signal.resize(size_t(channels));
        BSamplePoolItem sample(BPath(), BSample::kFileWav);
        sample_signals::FillPlain(sample, signal);

        OV::AB::InterfaceBase host(0, 2);
        BInstrument* engine = nullptr;
        BProgram* program = nullptr;
        ASSERT_NO_FATAL_FAILURE(hosted_engine_test::MakeHostedOneGroupEngine(host, sample, engine, program));
        BGroup& group = *program->GetGroup(0);
        BParExternalMod* bend = group.externalModulators.ResetSlot(0);
        ASSERT_NE(bend, nullptr);
        bend->sourceClass = BParExternalMod::kSource;
        bend->sourceKind = BParExternalMod::kPitchBend;
        bend->assignments[0].targetKind = 6; // pitch
        bend->assignments[0].intensity = 2.0f / 12.0f;
        bend->assignmentCount = 1;
        group.RebuildModulation(true, false, false, true);
        ASSERT_TRUE(host.open());
        ASSERT_TRUE(host.renderBuffer(256));

        testing_support::AllocationScope scope;
        const uint32_t lengths[] = {1, 17, 33, 100, 441};
        for (uint32_t b = 0; b < 60; ++b) {
            if (b % 12 == 0)
                host.postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, uint8_t(60 + b / 12), 100));
            if (b % 12 == 10)
                host.postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, uint8_t(60 + b / 12), 0));
            // Up, then back to the centre, held for some buffers in between.
            if (b % 6 == 2)
                host.postMidiEvent(OV::AB::MidiEvent::makeShort(3, 0, 0xE0, 0x00, b % 12 == 2 ? 0x60 : 0x40));
            ASSERT_TRUE(host.renderBuffer(lengths[b % 5]));
        }
        EXPECT_EQ(scope.count(), 0u);
        engine_test::ReleaseZoneSamples(program);
    }
}

} // namespace held_pitch_real_time

// The voice's gain stages, held and moving, must never reach the heap: a
// volume envelope through attack, sustain and release, a group volume and pan
// that glide, phase inversion and channel swap, on a mono and a stereo
// sample, through the host's render entry at odd buffer lengths.

#include "AllocationCounter.h"
#include "EngineTestSupport.h"
#include "ab/InterfaceBase.h"
#include "ab/MidiEvent.h"
#include "engine/core/BInstrument.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/processing/tests/OneGroupEngine.h"
#include "engine/processing/tests/SampleSignals.h"
#include "engine/processing/tests/realtime/HostedOneGroupEngine.h"

#include <gtest/gtest.h>

#include <vector>

namespace voice_gain_stages_real_time {

using VoiceGainStagesRealTime = EngineTest;

TEST_F(VoiceGainStagesRealTime, HeldAndMovingGainStagesNeedNoHeap)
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
        ASSERT_NO_FATAL_FAILURE(engine_test::SetVolumeEnvelope(group, {0.0f, 5.0f, 0.0f, 20.0f, 0.6f, 30.0f}));
        group.invertPhase = 1;
        group.swapChannels = 1;
        ASSERT_TRUE(host.open());
        ASSERT_TRUE(host.renderBuffer(256));

        testing_support::AllocationScope scope;
        const uint32_t lengths[] = {1, 17, 33, 100, 441};
        for (uint32_t b = 0; b < 60; ++b) {
            if (b % 12 == 0)
                host.postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, uint8_t(60 + b / 12), 100));
            if (b % 12 == 8)
                host.postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x80, uint8_t(60 + b / 12), 0));
            // Targets the group glides to from where it stands.
            if (b % 10 == 3) {
                group.volume = b % 20 == 3 ? 0.3f : 0.9f;
                group.pan = b % 20 == 3 ? 0.6f : -0.4f;
            }
            ASSERT_TRUE(host.renderBuffer(lengths[b % 5]));
        }
        EXPECT_EQ(scope.count(), 0u);
        engine_test::ReleaseZoneSamples(program);
    }
}

} // namespace voice_gain_stages_real_time

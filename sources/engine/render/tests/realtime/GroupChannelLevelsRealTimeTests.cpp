// The shown group's channel levels measured, summed over the threads and
// published while its routing panel asks for them: no heap and no lock in
// the host's render, on one and on two processing threads.

#include "AllocationCounter.h"
#include "LockCounter.h"
#include "EngineTestSupport.h"
#include "ab/InterfaceBase.h"
#include "ab/MidiEvent.h"
#include "engine/core/BInstrument.h"
#include "engine/editing/GroupRoutingEdits.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/processing/tests/SampleSignals.h"
#include "engine/processing/tests/realtime/HostedOneGroupEngine.h"

#include <gtest/gtest.h>

namespace {

using GroupChannelLevelsRealTime = EngineTest;

TEST_F(GroupChannelLevelsRealTime, MeteringTheShownGroupNeedsNoHeapAndNoLock)
{
    const sample_signals::Signal signal = sample_signals::MakeSignal(40000);
    BSamplePoolItem plain(BPath(), BSample::kFileWav);
    sample_signals::FillPlain(plain, signal);

    for (const int32_t threads : {1, 2}) {
        SetThreads(threads);
        OV::AB::InterfaceBase host(0, 2);
        BInstrument* engine = nullptr;
        BProgram* program = nullptr;
        ASSERT_NO_FATAL_FAILURE(hosted_engine_test::MakeHostedOneGroupEngine(host, plain, engine, program));
        engine->SetEditedProgram(0);
        SubscribeGroupChannelLevels(*engine);
        ASSERT_TRUE(host.open());
        ASSERT_TRUE(host.renderBuffer(256));

        testing_support::AllocationScope scope;
        uint64_t locks = 0;
        for (uint32_t b = 0; b < 24; ++b) {
            const uint8_t key = uint8_t(48 + b % 12);
            host.postMidiEvent(OV::AB::MidiEvent::makeShort(b % 7 * 5, 0, 0x90, key, 100));
            host.postMidiEvent(OV::AB::MidiEvent::makeShort(40, 0, 0x80, uint8_t(key - 3), 0));
            testing_support::LockScope renderLocks;
            ASSERT_TRUE(host.renderBuffer(b % 3 == 0 ? 441 : (b % 3 == 1 ? 17 : 100)));
            locks += renderLocks.count();
        }
        EXPECT_EQ(scope.count(), 0u) << threads << " threads";
        EXPECT_EQ(locks, 0u) << threads << " threads";
        float inputs[16], outputs[16];
        EXPECT_TRUE(ReadGroupChannelLevels(*engine, 0, 0, inputs, outputs));
        EXPECT_GT(outputs[0], 0.01f) << threads << " threads";
        ReleaseGroupChannelLevels(*engine);
        engine_test::ReleaseZoneSamples(program);
    }
}

} // namespace

// Long idle stretches between notes, in host buffers of any length, must
// never make the audio thread reach the heap or take a lock.

#include "AllocationCounter.h"
#include "LockCounter.h"
#include "EngineTestSupport.h"
#include "ab/InterfaceBase.h"
#include "ab/MidiEvent.h"
#include "engine/core/BInstrument.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/processing/tests/SampleSignals.h"
#include "engine/processing/tests/realtime/HostedOneGroupEngine.h"

#include <gtest/gtest.h>

namespace {

using IdleBlockRealTime = EngineTest;

TEST_F(IdleBlockRealTime, IdleStretchesBetweenNotesNeedNoHeapAndNoLock)
{
    const sample_signals::Signal signal = sample_signals::MakeSignal(3000);
    BSamplePoolItem plain(BPath(), BSample::kFileWav);
    sample_signals::FillPlain(plain, signal);

    OV::AB::InterfaceBase host(0, 2);
    BInstrument* engine = nullptr;
    BProgram* program = nullptr;
    ASSERT_NO_FATAL_FAILURE(hosted_engine_test::MakeHostedOneGroupEngine(host, plain, engine, program));
    ASSERT_TRUE(host.open());
    ASSERT_TRUE(host.renderBuffer(256));

    testing_support::AllocationScope scope;
    uint64_t locks = 0;
    int64_t voices = 0;
    for (const uint32_t length : {1u, 17u, 33u, 100u, 441u}) {
        // Idle, then a note on and off in one buffer, then idle while it ends.
        for (int32_t b = 0; b < 3; ++b) {
            if (b == 1) {
                host.postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 60, 100));
                host.postMidiEvent(OV::AB::MidiEvent::makeShort(length - 1, 0, 0x80, 60, 0));
            }
            for (uint32_t done = 0; done < 8000; done += length) {
                testing_support::LockScope renderLocks;
                ASSERT_TRUE(host.renderBuffer(length));
                locks += renderLocks.count();
                voices += engine->GetRenderState().voicesInLastBlock.load();
            }
        }
    }
    EXPECT_EQ(scope.count(), 0u);
    EXPECT_EQ(locks, 0u);
    EXPECT_GT(voices, 0);
}

} // namespace

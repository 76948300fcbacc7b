// A host driving the rack block after block, with notes, controllers, system
// messages, parameter changes, listener timers, transport changes and event
// requests, must never make the audio thread reach the heap.

#include "AllocationCounter.h"
#include "engine/core/tests/BEngineTestAccess.h"
#include "LockCounter.h"
#include "EngineTestSupport.h"
#include "ab/InterfaceBase.h"
#include "ab/MidiEvent.h"
#include "engine/core/BInstrument.h"
#include "engine/processing/BHostBridge.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BOutputConfiguration.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/processing/BHostBlockState.h"
#include "engine/processing/tests/OneGroupEngine.h"
#include "engine/processing/tests/SampleSignals.h"
#include "engine/processing/tests/realtime/HostedOneGroupEngine.h"

#include <gtest/gtest.h>

#include <bit>

namespace {

using ProcessBlockRealTime = EngineTest;

// Drives a hosted one-group engine through 40 buffers, posting notes, controllers, parameter
// changes, event requests and keyboard events before each one. Allocations are counted over the
// whole loop, posting included, whereas locks are counted around the render alone and summed. One
// buffer is rendered before counting begins.
TEST_F(ProcessBlockRealTime, HostBlocksWithEventsAndListenersNeedNoHeapAndNoLock)
{
    const sample_signals::Signal signal = sample_signals::MakeSignal(30000);
    // Declared ahead of the host, so it is destroyed after it and the sample outlives whatever the
    // host still plays.
    BSamplePoolItem plain(BPath(), BSample::kFileWav);
    sample_signals::FillPlain(plain, signal);

    OV::AB::InterfaceBase host(0, 2);
    BInstrument* engine = nullptr;
    BProgram* program = nullptr;
    ASSERT_NO_FATAL_FAILURE(hosted_engine_test::MakeHostedOneGroupEngine(host, plain, engine, program));
    ASSERT_TRUE(engine->AddListener(0, 0, BScriptListeners::kFrameTimer, 100));
    ASSERT_TRUE(engine->AddListener(0, 0, BScriptListeners::kBeatTimer, 8));
    ASSERT_TRUE(engine->AddListener(-1, 0, BScriptListeners::kTransportStart, 0));
    ASSERT_TRUE(engine->AddListener(-1, 0, BScriptListeners::kTransportStop, 0));
    ASSERT_TRUE(host.open());
    OV::AB::SyncedClock& clock = *host.getMasterClock();
    clock.changeToPlaying();
    ASSERT_TRUE(host.renderBuffer(256));

    testing_support::AllocationScope scope;
    uint64_t locks = 0;
    for (uint32_t b = 0; b < 40; ++b) {
        // Keys climb from 48 to 71 and wrap. The note-off below names the key one lower, which is
        // the note struck in the previous round except at the wrap: round 24 strikes 48 and
        // releases 47.
        const uint8_t key = uint8_t(48 + b % 24);
        host.postMidiEvent(OV::AB::MidiEvent::makeShort(3, 0, 0x90, key, 100));
        host.postMidiEvent(OV::AB::MidiEvent::makeShort(3, 0, 0xB0, 1, uint8_t(b)));
        host.postMidiEvent(OV::AB::MidiEvent::makeShort(3, 0, 0xF8, 0, 0));
        host.postMidiEvent(OV::AB::MidiEvent::makeShort(40, 0, 0x80, uint8_t(key - 1), 0));
        OV::AB::MidiEvent parameter;
        parameter.kind = OV::AB::MidiEvent::kParameterChange;
        // Frame 50, like the note-off's frame 40, still falls inside the shorter 64-frame buffers.
        parameter.frameOffset = 50;
        parameter.message = b;
        // The value travels as the float's bit pattern in an integer field, not as a converted
        // number.
        parameter.extra = std::bit_cast<uint32_t>(0.5f);
        host.postMidiEvent(parameter);
        // The first argument runs from -1 to 15 over 17 rounds.
        engine->RequestEvent(int32_t(b % 17) - 1, {1, 2, 3, 4});
        // Edit notifications and the on-screen keyboard's notes and releases.
        engine->QueueUiUpdateEvent(int32_t(b % 3));
        engine->QueueUiMidiEvent(0, 72, b % 2 == 0 ? 90 : -100, b % 4 == 0, -1);
        if (b == 20)
            clock.changeToStopped(false);
        // Posting runs on the sending thread; only the render must not lock.
        testing_support::LockScope renderLocks;
        // Long and short buffers alternate, so work split over many frames and work squeezed into
        // few are both measured. The lock scope is renewed each round, hence the running sum.
        ASSERT_TRUE(host.renderBuffer(b % 2 == 0 ? 2500 : 64));
        locks += renderLocks.count();
    }
    EXPECT_EQ(scope.count(), 0u);
    EXPECT_EQ(locks, 0u);
    // A position past zero shows that listener state advanced, so the zero counts do not come from
    // blocks that skipped this work.
    EXPECT_GT(BEngineTestAccess::HostBridge(*engine).GetBlockState().listeners.At(2).position, 0);
}

} // namespace

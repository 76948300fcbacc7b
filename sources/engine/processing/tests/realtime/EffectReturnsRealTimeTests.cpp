// The instrument's effect returns mixed with a gliding level and pan reach no
// heap and take no lock in the host's render.

#include "AllocationCounter.h"
#include "LockCounter.h"
#include "EngineTestSupport.h"
#include "ab/InterfaceBase.h"
#include "ab/MidiEvent.h"
#include "engine/core/BInstrument.h"
#include "engine/parblocks/BParFX.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/processing/tests/SampleSignals.h"
#include "engine/processing/tests/realtime/HostedOneGroupEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace effect_returns_real_time_tests {

using EffectReturnsRealTime = EngineTest;

// Sends a group's voices into a chorus on send slot 0 and changes the program's level and pan
// every fourth buffer while notes play. Allocations are counted over the whole loop, locks only
// around each render. The peak on the right channel shows that the render was not silent.
TEST_F(EffectReturnsRealTime, ReturnsWithAGlidingLevelAndPanNeedNoHeapAndNoLock)
{
    const sample_signals::Signal signal = sample_signals::MakeSignal(40000);
    // Declared before the host, so it is destroyed after it, and the zones that refer to it go
    // first.
    BSamplePoolItem plain(BPath(), BSample::kFileWav);
    sample_signals::FillPlain(plain, signal);
    OV::AB::InterfaceBase host(0, 2);
    BInstrument* engine = nullptr;
    BProgram* program = nullptr;
    ASSERT_NO_FATAL_FAILURE(hosted_engine_test::MakeHostedOneGroupEngine(host, plain, engine, program));
    BGroup& group = *program->GetGroup(0);
    BParFX* levels = group.insertEffects.ResetSlot(7);
    ASSERT_NE(levels, nullptr);
    levels->effectType = BParFX::kSendLevels;
    // Gives the group a signal to pass to send slot 0, where the chorus is created below.
    levels->sendLevels.values[0] = 0.5f;
    group.RebuildModulation(true, true, false, true);
    BParFX* send = program->sendEffects.ResetSlot(0);
    ASSERT_NE(send, nullptr);
    send->effectType = BParFX::kChorus;
    RecreateSendEffects(*program, true, false, false, -1);
    ASSERT_TRUE(program->sendEffectInstances[0].IsLive());
    ASSERT_TRUE(host.open());
    ASSERT_TRUE(host.renderBuffer(256));

    testing_support::AllocationScope scope;
    uint64_t locks = 0;
    float peak = 0.0f;
    for (uint32_t b = 0; b < 24; ++b) {
        // A new level and pan every few buffers: ramps and glides run.
        if (b % 4 == 0) {
            // Buffers 0, 8 and 16 set 0.3 and hard left, buffers 4, 12 and 20 set 0.9 and 0.7. The
            // three buffers in between leave the values alone and give a glide time to run on.
            program->volume = b % 8 == 0 ? 0.3f : 0.9f;
            program->pan = b % 8 == 0 ? -1.0f : 0.7f;
        }
        // Keys run from 48 to 59 and start again. The note-off below goes to the key struck three
        // buffers earlier: b = 5 strikes 53 and releases 50.
        const uint8_t key = uint8_t(48 + b % 12);
        host.postMidiEvent(OV::AB::MidiEvent::makeShort(b % 7 * 5, 0, 0x90, key, 100));
        host.postMidiEvent(OV::AB::MidiEvent::makeShort(40, 0, 0x80, uint8_t(key - 3), 0));
        // Opened after the events are posted, so locks taken while posting are not counted.
        testing_support::LockScope renderLocks;
        // The lengths cycle through 441, 17 and 33, so ramps start and end at uneven places in a
        // buffer.
        const uint32_t length = b % 3 == 0 ? 441 : (b % 3 == 1 ? 17 : 33);
        ASSERT_TRUE(host.renderBuffer(length));
        locks += renderLocks.count();
        const float* right = engine->getOutputBuses().at(0)->getChannel(1);
        // The peak is kept over the whole loop, because the right channel can be quiet while the
        // pan is hard left.
        for (uint32_t i = 0; i < length; ++i)
            peak = std::max(peak, std::fabs(right[i]));
    }
    EXPECT_EQ(scope.count(), 0u);
    EXPECT_EQ(locks, 0u);
    EXPECT_GT(peak, 0.01f);
    // The zones let go of the sample before the locals are destroyed.
    engine_test::ReleaseZoneSamples(program);
}

} // namespace effect_returns_real_time_tests

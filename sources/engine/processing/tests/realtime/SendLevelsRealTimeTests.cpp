// Send Levels modules of a group and of a bus feeding a send effect, straight
// and through its delay ring, reach no heap and take no lock in the host's
// render, on one and on two processing threads.

#include "AllocationCounter.h"
#include "LockCounter.h"
#include "EngineTestSupport.h"
#include "ab/InterfaceBase.h"
#include "ab/MidiEvent.h"
#include "engine/core/BInstrument.h"
#include "engine/parblocks/BParFX.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BInsertBus.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/renderdata/BVoice.h"
#include "engine/processing/tests/SampleSignals.h"
#include "engine/processing/tests/realtime/HostedOneGroupEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace send_levels_real_time_tests {

using SendLevelsRealTime = EngineTest;

// Clears the slot and turns it into a Send Levels block. A null from ResetSlot is passed on, so
// callers check the result before they use it.
BParFX* SendLevelsBlock(BParameterArraySer<BParFX, 8>& blocks, int32_t slot)
{
    BParFX* block = blocks.ResetSlot(slot);
    if (block != nullptr)
        block->effectType = BParFX::kSendLevels;
    return block;
}

// Four set-ups run one after the other, one or two threads with ring 0 or 100, each with a new
// host and engine. The signal and the sample are made once and shared.
TEST_F(SendLevelsRealTime, SendsFromGroupsAndBusesNeedNoHeapAndNoLock)
{
    const sample_signals::Signal signal = sample_signals::MakeSignal(40000);
    BSamplePoolItem plain(BPath(), BSample::kFileWav);
    sample_signals::FillPlain(plain, signal);

    for (const int32_t threads : {1, 2}) {
        for (const int32_t ring : {0, 100}) {
            SetThreads(threads);
            OV::AB::InterfaceBase host(0, 2);
            BInstrument* engine = nullptr;
            BProgram* program = nullptr;
            ASSERT_NO_FATAL_FAILURE(hosted_engine_test::MakeHostedOneGroupEngine(host, plain, engine, program));
            BGroup& group = *program->GetGroup(0);
            BParFX* fromGroup = SendLevelsBlock(group.insertEffects, 7);
            ASSERT_NE(fromGroup, nullptr);
            // Index 1 matches the slot of the send effect set up below, so the group's sound
            // reaches the reverb.
            fromGroup->sendLevels.values[1] = 0.3f;
            // Follows the change to the block, since the running effect is made from it; the next
            // line checks that slot 7 now holds a live one.
            group.RebuildModulation(true, true, false, true);
            ASSERT_TRUE(group.effectInstances[7].IsLive());
            // Half the voices through bus 2, whose chain sends too.
            BInsertBus& bus = *program->GetBus(2);
            BParFX* fromBus = SendLevelsBlock(bus.effects, 0);
            ASSERT_NE(fromBus, nullptr);
            bus.RecreateEffects(true, false, false, -1, true);
            ASSERT_TRUE(bus.effectInstances[0].IsLive());
            BParFX* send = program->sendEffects.ResetSlot(1);
            ASSERT_NE(send, nullptr);
            send->effectType = BParFX::kQuorinReverb;
            RecreateSendEffects(*program, true, false, false, -1);
            ASSERT_TRUE(program->sendEffectInstances[1].IsLive());
            // Comes after the send effect has been created. A ring of 0 is the straight path, 100
            // the delayed one.
            UpdateSendLatencies(*program, ring, nullptr);
            ASSERT_TRUE(host.open());
            // One block is rendered before counting starts, so work done once at the first render
            // is left out.
            ASSERT_TRUE(host.renderBuffer(256));

            testing_support::AllocationScope scope;
            uint64_t locks = 0;
            float peak = 0.0f;
            for (uint32_t b = 0; b < 24; ++b) {
                // Even blocks use -1 and odd blocks bus 2, set before the block's note is posted.
                group.output = b % 2 == 0 ? -1 : BVoice::kDestinationBusBase + 2;
                const uint8_t key = uint8_t(48 + b % 12);
                host.postMidiEvent(OV::AB::MidiEvent::makeShort(b % 7 * 5, 0, 0x90, key, 100));
                // Releases the key started three blocks earlier: block 5 plays 53 and releases 50.
                // In blocks 0 to 2 and 12 to 14 the result is 45 to 47, keys that are not played,
                // so those note-offs find nothing to end.
                host.postMidiEvent(OV::AB::MidiEvent::makeShort(40, 0, 0x80, uint8_t(key - 3), 0));
                testing_support::LockScope renderLocks;
                // The lengths repeat as 441, 17 and 100, so next to a ring of 100 there are
                // longer, shorter and equal blocks.
                const uint32_t length = b % 3 == 0 ? 441 : (b % 3 == 1 ? 17 : 100);
                ASSERT_TRUE(host.renderBuffer(length));
                locks += renderLocks.count();
                const float* left = engine->getOutputBuses().at(0)->getChannel(0);
                for (uint32_t i = 0; i < length; ++i)
                    peak = std::max(peak, std::fabs(left[i]));
            }
            EXPECT_EQ(scope.count(), 0u) << threads << " threads, ring " << ring;
            EXPECT_EQ(locks, 0u) << threads << " threads, ring " << ring;
            // Rules out a pass on silence, where the counts would prove little.
            EXPECT_GT(peak, 0.01f);
            // The zones give up the shared sample before this engine goes away, as the next set-up
            // uses the sample again.
            engine_test::ReleaseZoneSamples(program);
        }
    }
}

} // namespace send_levels_real_time_tests

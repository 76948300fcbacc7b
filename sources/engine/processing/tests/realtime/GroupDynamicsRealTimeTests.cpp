// Voices starting and playing through a group's dynamics inserts copy each
// effect without reaching the heap or taking a lock in the host's render.

#include "AllocationCounter.h"
#include "LockCounter.h"
#include "EngineTestSupport.h"
#include "ab/InterfaceBase.h"
#include "ab/MidiEvent.h"
#include "engine/core/BInstrument.h"
#include "engine/parameters/ParameterAddress.h"
#include "engine/parameters/ParameterIds.h"
#include "engine/parblocks/BParFX.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/renderdata/BVoice.h"
#include "engine/processing/tests/OneGroupEngine.h"
#include "engine/processing/tests/SampleSignals.h"
#include "engine/processing/tests/realtime/HostedOneGroupEngine.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace group_dynamics_real_time_tests {

using GroupDynamicsRealTime = EngineTest;

// Each test plays notes through a hosted group whose insert effects run as copies in the voices,
// and counts heap use and locks. Both follow one order: fill the insert slots, rebuild the
// modulation so that live effect instances exist, open the host, render one buffer, then count.
// The first test ends by comparing the voices' effect pointers with the group's own. The second
// also flips bypass on an insert and on a send effect between renders, and checks that the last
// flip arrived.
TEST_F(GroupDynamicsRealTime, VoicesCopyTheGroupsDynamicsEffectsWithoutHeapOrLock)
{
    hosted_engine_test::HostedGroupRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.Make());
    OV::AB::InterfaceBase& host = rig.host;
    BProgram* program = rig.program;
    BGroup& group = *program->GetGroup(0);
    const int32_t types[] = {BParFX::kCompressor, BParFX::kLimiter, BParFX::kInverter,
                             BParFX::kTrans,      BParFX::kFBComp,  BParFX::kSSLGBusComp, BParFX::kTape};
    int32_t slot = 0;
    for (const int32_t type : types) {
        BParFX* block = group.insertEffects.ResetSlot(slot++);
        ASSERT_NE(block, nullptr);
        block->effectType = type;
        block->outputLevel = 1.0f;
    }
    group.RebuildModulation(true, true, false, true);
    // A slot without a live instance would give the voices nothing to copy, and the zero counts
    // below would then prove nothing.
    for (int32_t s = 0; s < slot; ++s)
        ASSERT_TRUE(group.effectInstances[s].IsLive()) << "slot " << s;
    ASSERT_TRUE(host.open());
    // This buffer is rendered before counting starts, so whatever a first render sets up is not
    // charged to the test.
    ASSERT_TRUE(host.renderBuffer(256));

    // Allocations are counted over the whole run, the posting of notes included, but locks only
    // around renderBuffer.
    const hosted_engine_test::RealTimeCounts counts =
        hosted_engine_test::RenderCounted(host, 30, [&](uint32_t b) { hosted_engine_test::StrikeAndRelease(host, b); });
    EXPECT_EQ(counts.allocations, 0u);
    EXPECT_EQ(counts.locks, 0u);
    // The voices run copies of every effect, not the group's own.
    BVoice* voice = rig.engine->GetVoicePool().GetFirstActiveVoice();
    // Without a sounding voice there is no copy to compare. The last buffer, b = 29, has just
    // struck key 48 + 29 % 12 = 53.
    ASSERT_NE(voice, nullptr);
    // The setup loop raised slot once per type, so it now stands at 7, the number of filled slots.
    for (int32_t s = 0; s < slot; ++s) {
        ASSERT_NE(voice->insertSlots[s], nullptr) << "slot " << s;
        EXPECT_NE(static_cast<BSoundObj*>(voice->insertSlots[s]), group.effectInstances[s].object) << "slot " << s;
    }
}

// Bypass switched on and off, on a group insert (a fade in every voice's
// copy) and on a send effect (its return's fade), while voices start.
TEST_F(GroupDynamicsRealTime, BypassFadesInVoiceCopiesAndSendEffectsNeedNoHeapAndNoLock)
{
    hosted_engine_test::HostedGroupRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.Make());
    OV::AB::InterfaceBase& host = rig.host;
    BProgram* program = rig.program;
    BGroup& group = *program->GetGroup(0);
    BParFX* compressor = group.insertEffects.ResetSlot(0);
    ASSERT_NE(compressor, nullptr);
    compressor->effectType = BParFX::kCompressor;
    compressor->outputLevel = 1.0f;
    // An insert of type kSendLevels carries the levels towards the send effects; values[0] matches
    // send slot 0, where the gainer goes below.
    BParFX* sends = group.insertEffects.ResetSlot(7);
    ASSERT_NE(sends, nullptr);
    sends->effectType = BParFX::kSendLevels;
    sends->sendLevels.values[0] = 1.0f;
    group.RebuildModulation(true, true, false, true);
    BParFX* gainer = program->sendEffects.ResetSlot(0);
    ASSERT_NE(gainer, nullptr);
    gainer->effectType = BParFX::kGainer;
    gainer->outputLevel = 1.0f;
    // Send effects sit on the program rather than the group and get their instances from this
    // separate call, which has to follow the choice of effectType.
    RecreateSendEffects(*program, true, false, false, -1);
    ASSERT_TRUE(group.effectInstances[0].IsLive());
    ASSERT_TRUE(program->sendEffectInstances[0].IsLive());
    ASSERT_TRUE(host.open());
    ASSERT_TRUE(host.renderBuffer(256));

    const hosted_engine_test::RealTimeCounts counts = hosted_engine_test::RenderCounted(host, 40, [&](uint32_t b) {
        // Both switches flip every fifth buffer: b = 0, 5, 10 up to 35 gives 0, 1, 0 up to 1. The
        // run of 40 buffers therefore ends with bypass on, as the last two checks need; a 41st
        // buffer would switch it off again.
        if (b % 5 == 0) {
            // The edit itself may allocate on this thread; the renders may not.
            testing_support::UncountedThread editing;
            const BParameterCell on = BParameterCell::Int(int32_t(b / 5 % 2));
            // Locks taken by these edits stay out of the count, because RenderCounted opens its
            // lock scope only after this callback has returned.
            rig.engine->SetEngineParameter(0, ParameterId::effect_bypass, kValuePlain, &on, 0, 0, -1, true, false, true,
                                       false);
            rig.engine->SetEngineParameter(0, ParameterId::send_effect_bypass, kValuePlain, &on, 0, -1, 0, true, false,
                                       true, false);
        }
        hosted_engine_test::StrikeAndRelease(host, b);
    });
    EXPECT_EQ(counts.allocations, 0u);
    EXPECT_EQ(counts.locks, 0u);
    // The switches reached the instances the renders ran.
    EXPECT_NE(compressor->bypassed, 0);
    EXPECT_NE(gainer->bypassed, 0);
}

} // namespace group_dynamics_real_time_tests

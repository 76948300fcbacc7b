// An effect switched back on from bypass is cleared by the render that runs
// it: for every type an instrument's chain offers, the switch off and on
// again while a note plays reaches neither the heap nor a lock.

#include "AllocationCounter.h"
#include "EngineTestSupport.h"
#include "ab/MidiEvent.h"
#include "engine/core/BInstrument.h"
#include "engine/parameters/EffectTypeMenuLists.h"
#include "engine/parameters/ParameterAddress.h"
#include "engine/parameters/ParameterIds.h"
#include "engine/parblocks/BParFX.h"
#include "engine/patch/BProgram.h"
#include "engine/processing/tests/realtime/HostedOneGroupEngine.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace bypass_return_real_time_tests {

using BypassReturnRealTime = EngineTest;

TEST_F(BypassReturnRealTime, AnEffectSwitchedBackOnIsClearedWithoutHeapOrLock)
{
    int32_t types = 0;
    for (const auto& [category, type] : GetEffectTypeMenuList(EffectChainKind::InstrumentInsert)) {
        if (!IsModuleTypeAvailable(type) || type == BParFX::kSendLevels || type == BParFX::kSurroundPanner)
            continue;
        SCOPED_TRACE(type);
        hosted_engine_test::HostedGroupRig rig;
        ASSERT_NO_FATAL_FAILURE(rig.Make());
        BParFX* block = rig.program->GetMainBus().effects.ResetSlot(0);
        ASSERT_NE(block, nullptr);
        block->effectType = type;
        block->outputLevel = 1.0f;
        rig.program->RecreateEffectInChain(false, false, true, -1, false);
        ASSERT_TRUE(rig.program->GetMainBus().effectInstances[0].IsLive());
        ASSERT_TRUE(rig.host.open());
        ASSERT_TRUE(rig.host.renderBuffer(256));
        ++types;

        // Off after two buffers, on again once the fade has ended.
        const hosted_engine_test::RealTimeCounts counts = hosted_engine_test::RenderCounted(rig.host, 10, [&](uint32_t b) {
            if (b == 0)
                rig.host.postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 60, 100));
            if (b == 2 || b == 6) {
                // The edit itself may allocate on this thread; the renders may not.
                testing_support::UncountedThread editing;
                const BParameterCell bypassed = BParameterCell::Int(b == 2 ? 1 : 0);
                EXPECT_EQ(rig.engine->SetEngineParameter(0, ParameterId::effect_bypass, kValuePlain, &bypassed, 0, -1,
                                                         1, true, false, true, false),
                          kParameterWriteDone);
            }
        });
        EXPECT_EQ(counts.allocations, 0u);
        EXPECT_EQ(counts.locks, 0u);
        EXPECT_EQ(block->bypassed, 0);
    }
    EXPECT_GT(types, 30);
}

} // namespace bypass_return_real_time_tests

// The stereo modeller and the rotator in a group's insert chain and on the
// main bus: voices copy them, their rotors glide and their rings fill and
// drain without reaching the heap or taking a lock in the host's render.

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
#include "engine/processing/tests/OneGroupEngine.h"
#include "engine/processing/tests/SampleSignals.h"
#include "engine/processing/tests/realtime/HostedOneGroupEngine.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace rotary_real_time_tests {

using RotaryRealTime = EngineTest;

TEST_F(RotaryRealTime, StereoAndRotatorRenderWithoutHeapOrLock)
{
    hosted_engine_test::HostedGroupRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.Make());
    OV::AB::InterfaceBase& host = rig.host;
    BProgram* program = rig.program;
    BGroup& group = *program->GetGroup(0);
    auto configure = [](BParFX& block, int32_t type) {
        block.effectType = type;
        block.outputLevel = 1.0f;
        block.stereoSpread.values[BParFXStereoSpread::Spread] = 1.0f;
        block.stereoSpread.option575 = true;
        block.rotator.SetDefaults();
        block.rotator.values[BParFXRotator::Speed] = 1.0f;
    };
    const int32_t types[] = {BParFX::kStereoSpread, BParFX::kRotator};
    for (int32_t s = 0; s < 2; ++s) {
        BParFX* block = group.insertEffects.ResetSlot(s);
        ASSERT_NE(block, nullptr);
        configure(*block, types[s]);
    }
    group.RebuildModulation(true, true, false, true);
    for (int32_t s = 0; s < 2; ++s)
        ASSERT_TRUE(group.effectInstances[s].IsLive()) << "slot " << s;
    BParFX* bus = program->GetMainBus().effects.ResetSlot(0);
    ASSERT_NE(bus, nullptr);
    configure(*bus, BParFX::kRotator);
    program->RecreateEffectInChain(false, false, true, -1, false);
    ASSERT_NE(program->GetMainBus().effectInstances[0].object, nullptr);
    ASSERT_TRUE(host.open());
    ASSERT_TRUE(host.renderBuffer(256));

    const hosted_engine_test::RealTimeCounts counts = hosted_engine_test::RenderCounted(host, 60, [&](uint32_t b) {
        // Notes stop for a while so the tails drain and the rings are cleared.
        if (b % 20 < 10)
            hosted_engine_test::StrikeAndRelease(host, b);
        else
            host.postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0xB0, 123, 0));
    });
    EXPECT_EQ(counts.allocations, 0u);
    EXPECT_EQ(counts.locks, 0u);
}

} // namespace rotary_real_time_tests

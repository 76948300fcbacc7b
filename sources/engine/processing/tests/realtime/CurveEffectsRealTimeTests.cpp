// The distortion, lo-fi and shaper in a group's insert chain and on the main
// bus: voices that start and play through them, knob changes between the
// host's buffers and channel-count calls reach neither the heap nor a lock.

#include "AllocationCounter.h"
#include "LockCounter.h"
#include "EngineTestSupport.h"
#include "ab/InterfaceBase.h"
#include "ab/MidiEvent.h"
#include "engine/core/BInstrument.h"
#include "engine/effects/EffectTransfer.h"
#include "engine/parblocks/BParFX.h"
#include "engine/units/BEffectBase.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/processing/tests/OneGroupEngine.h"
#include "engine/processing/tests/SampleSignals.h"
#include "engine/processing/tests/realtime/HostedOneGroupEngine.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace curve_effects_real_time_tests {

using CurveEffectsRealTime = EngineTest;

// Puts the distortion, lo-fi and shaper in slots 0 to 2 of two chains, the group's inserts and the
// main bus, and plays notes through both. Between buffers the callback edits the bus blocks,
// pushes them into the live effects and switches their channel count. The locks taken inside the
// callback are counted separately and added to those RenderCounted reports.
TEST_F(CurveEffectsRealTime, TheCurveEffectsRenderAndTakeKnobsWithoutHeapOrLock)
{
    hosted_engine_test::HostedGroupRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.Make());
    OV::AB::InterfaceBase& host = rig.host;
    BProgram* program = rig.program;
    BGroup& group = *program->GetGroup(0);
    const int32_t types[] = {BParFX::kDistortion, BParFX::kLoFi, BParFX::kShaper};
    // An ASSERT inside a lambda leaves the lambda alone, so each call is wrapped in
    // ASSERT_NO_FATAL_FAILURE to end the test too. The shaper fields are filled for every type.
    const auto fill = [](BParFX* block, int32_t type) {
        ASSERT_NE(block, nullptr);
        block->effectType = type;
        block->outputLevel = 1.0f;
        block->shaper.type = 1;
        block->shaper.values[0] = 0.5f;
    };
    int32_t slot = 0;
    for (const int32_t type : types) {
        ASSERT_NO_FATAL_FAILURE(fill(group.insertEffects.ResetSlot(slot), type));
        ASSERT_NO_FATAL_FAILURE(fill(program->GetMainBus().effects.ResetSlot(slot), type));
        ++slot;
    }
    // The blocks must be filled before these two calls, since the instances checked below are
    // built from them.
    group.RebuildModulation(true, true, false, true);
    program->RecreateEffectInChain(false, false, true, -1, false);
    for (int32_t s = 0; s < slot; ++s) {
        ASSERT_TRUE(group.effectInstances[s].IsLive()) << "slot " << s;
        ASSERT_NE(program->GetMainBus().effectInstances[s].object, nullptr) << "slot " << s;
    }
    ASSERT_TRUE(host.open());
    // One buffer is rendered before the counting, so whatever the first render sets up is not
    // measured.
    ASSERT_TRUE(host.renderBuffer(256));

    uint64_t transferLocks = 0;
    const hosted_engine_test::RealTimeCounts counts = hosted_engine_test::RenderCounted(host, 30, [&](uint32_t b) {
        hosted_engine_test::StrikeAndRelease(host, b);
        testing_support::LockScope locks;
        // A knob turned and the channel count asked for between two buffers.
        for (int32_t s = 0; s < slot; ++s) {
            BParFX& block = *program->GetMainBus().effects.Get(s);
            // The three kinds of values are written to each slot whatever its type. At b = 13 the
            // drive is 0.3, the bits value 6/7 and the shaper value 3/5 - 0.4 = 0.2.
            block.distortion.values[BParFXDistortion::Drive] = float(b % 10) / 10.0f;
            block.lofi.values[BParFXLoFi::Bits] = float(b % 7) / 7.0f;
            block.shaper.values[0] = float(b % 5) / 5.0f - 0.4f;
            effect_transfer::TransferContext context;
            context.onAudioThread = true;
            // The cast is unchecked and relies on the slot holding a BEffectBase; the object was
            // checked for null after the rebuild.
            auto& effect = static_cast<BEffectBase&>(*program->GetMainBus().effectInstances[s].object);
            effect_transfer::ApplyEffectBlock(block, context, effect);
            // On odd b the count drops to 1 and returns to 2, on even b it is set to 2 twice, so
            // the render finds two channels either way.
            effect.SetChannelCount(b % 2 == 0 ? 2 : 1);
            effect.SetChannelCount(2);
        }
        transferLocks += locks.count();
    });
    EXPECT_EQ(counts.allocations, 0u);
    EXPECT_EQ(counts.locks + transferLocks, 0u);
}

} // namespace curve_effects_real_time_tests

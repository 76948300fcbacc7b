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

TEST_F(CurveEffectsRealTime, TheCurveEffectsRenderAndTakeKnobsWithoutHeapOrLock)
{
    const sample_signals::Signal signal = sample_signals::MakeSignal(30000);
    BSamplePoolItem plain(BPath(), BSample::kFileWav);
    sample_signals::FillPlain(plain, signal);

    OV::AB::InterfaceBase host(0, 2);
    BInstrument* engine = nullptr;
    BProgram* program = nullptr;
    ASSERT_NO_FATAL_FAILURE(hosted_engine_test::MakeHostedOneGroupEngine(host, plain, engine, program));
    BGroup& group = *program->GetGroup(0);
    const int32_t types[] = {BParFX::kDistortion, BParFX::kLoFi, BParFX::kShaper};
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
    group.RebuildModulation(true, true, false, true);
    program->RecreateEffectInChain(false, false, true, -1, false);
    for (int32_t s = 0; s < slot; ++s) {
        ASSERT_TRUE(group.effectInstances[s].IsLive()) << "slot " << s;
        ASSERT_NE(program->GetMainBus().effectInstances[s].object, nullptr) << "slot " << s;
    }
    ASSERT_TRUE(host.open());
    ASSERT_TRUE(host.renderBuffer(256));

    testing_support::AllocationScope scope;
    uint64_t locks = 0;
    for (uint32_t b = 0; b < 30; ++b) {
        const uint8_t key = uint8_t(48 + b % 12);
        host.postMidiEvent(OV::AB::MidiEvent::makeShort(3, 0, 0x90, key, 100));
        host.postMidiEvent(OV::AB::MidiEvent::makeShort(40, 0, 0x80, uint8_t(key - 2), 0));
        testing_support::LockScope renderLocks;
        // A knob turned and the channel count asked for between two buffers.
        for (int32_t s = 0; s < slot; ++s) {
            BParFX& block = *program->GetMainBus().effects.Get(s);
            block.distortion.values[BParFXDistortion::Drive] = float(b % 10) / 10.0f;
            block.lofi.values[BParFXLoFi::Bits] = float(b % 7) / 7.0f;
            block.shaper.values[0] = float(b % 5) / 5.0f - 0.4f;
            effect_transfer::TransferContext context;
            context.onAudioThread = true;
            auto& effect = static_cast<BEffectBase&>(*program->GetMainBus().effectInstances[s].object);
            effect_transfer::ApplyEffectBlock(block, context, effect);
            effect.SetChannelCount(b % 2 == 0 ? 2 : 1);
            effect.SetChannelCount(2);
        }
        ASSERT_TRUE(host.renderBuffer(b % 2 == 0 ? 441 : 17));
        locks += renderLocks.count();
    }
    EXPECT_EQ(scope.count(), 0u);
    EXPECT_EQ(locks, 0u);
}

} // namespace curve_effects_real_time_tests

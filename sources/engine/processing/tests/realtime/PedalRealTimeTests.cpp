// Voices playing through a group's Lynxa and Gnarlix pedals, with knobs
// turned and channel counts set between buffers, reach neither the heap nor
// a lock in the host's render.

#include "AllocationCounter.h"
#include "LockCounter.h"
#include "EngineTestSupport.h"
#include "ab/InterfaceBase.h"
#include "ab/MidiEvent.h"
#include "engine/core/BInstrument.h"
#include "engine/effects/ampmodels/BEffectGnarlix.h"
#include "engine/effects/ampmodels/BEffectLynxa.h"
#include "engine/parblocks/BParFX.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/processing/tests/SampleSignals.h"
#include "engine/processing/tests/realtime/HostedOneGroupEngine.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace pedal_real_time_tests {

using PedalRealTime = EngineTest;

TEST_F(PedalRealTime, PedalsPlayAndTakeKnobsWithoutHeapOrLock)
{
    const sample_signals::Signal signal = sample_signals::MakeSignal(30000);
    BSamplePoolItem plain(BPath(), BSample::kFileWav);
    sample_signals::FillPlain(plain, signal);

    OV::AB::InterfaceBase host(0, 2);
    BInstrument* engine = nullptr;
    BProgram* program = nullptr;
    ASSERT_NO_FATAL_FAILURE(hosted_engine_test::MakeHostedOneGroupEngine(host, plain, engine, program));
    BGroup& group = *program->GetGroup(0);
    const int32_t types[] = {BParFX::kLynxa, BParFX::kGnarlix};
    int32_t slot = 0;
    for (const int32_t type : types) {
        BParFX* block = group.insertEffects.ResetSlot(slot++);
        ASSERT_NE(block, nullptr);
        block->effectType = type;
        block->outputLevel = 1.0f;
    }
    group.RebuildModulation(true, true, false, true);
    auto* lynxa = dynamic_cast<BEffectLynxa*>(group.effectInstances[0].object);
    auto* gnarlix = dynamic_cast<BEffectGnarlix*>(group.effectInstances[1].object);
    ASSERT_NE(lynxa, nullptr);
    ASSERT_NE(gnarlix, nullptr);
    ASSERT_TRUE(host.open());
    ASSERT_TRUE(host.renderBuffer(256));

    testing_support::AllocationScope scope;
    uint64_t locks = 0;
    for (uint32_t b = 0; b < 30; ++b) {
        const uint8_t key = uint8_t(48 + b % 12);
        host.postMidiEvent(OV::AB::MidiEvent::makeShort(3, 0, 0x90, key, 100));
        host.postMidiEvent(OV::AB::MidiEvent::makeShort(40, 0, 0x80, uint8_t(key - 2), 0));
        const float knob = float(b % 5) * 0.25f;
        lynxa->SetParameters({knob, 1.0f - knob, knob, knob, knob, knob, knob}, b % 3 == 0);
        gnarlix->SetParameters({1.0f - knob, knob, knob, knob, knob, knob}, b % 4 == 0);
        lynxa->SetChannelCount(int32_t(1 + b % 16));
        testing_support::LockScope renderLocks;
        ASSERT_TRUE(host.renderBuffer(b % 2 == 0 ? 441 : 17));
        locks += renderLocks.count();
    }
    EXPECT_EQ(scope.count(), 0u);
    EXPECT_EQ(locks, 0u);
}

} // namespace pedal_real_time_tests

// Voices playing through group filters, one before the amplifier with its
// cutoff modulated and one after it, reach no heap and take no lock in the
// host's render.

#include "AllocationCounter.h"
#include "LockCounter.h"
#include "EngineTestSupport.h"
#include "ab/InterfaceBase.h"
#include "ab/MidiEvent.h"
#include "engine/core/BInstrument.h"
#include "engine/filters/tests/StandInFilters.h"
#include "engine/parblocks/BParFX.h"
#include "engine/patch/BBank.h"
#include "engine/patch/BGroup.h"
#include "engine/patch/BOutputConfiguration.h"
#include "engine/patch/BProgram.h"
#include "engine/patch/BSamplePoolItem.h"
#include "engine/renderdata/BVoice.h"
#include "engine/processing/tests/OneGroupEngine.h"
#include "engine/processing/tests/SampleSignals.h"
#include "engine/processing/tests/realtime/HostedOneGroupEngine.h"

#include <gtest/gtest.h>

namespace voice_filter_real_time_tests {

using namespace filter_test;
using VoiceFilterRealTime = EngineTest;

TEST_F(VoiceFilterRealTime, VoicesThroughModulatedGroupFiltersNeedNoHeapAndNoLock)
{
    // The numbers 8 and 40 are the filter types set on the blocks below. Declared ahead of the
    // host, these scopes end after it.
    StandInScope legacy(8, &CreateStandIn<OnePoleStandIn>);
    StandInScope core(40, &CreateStandIn<RecordingCoreFilter>);
    const sample_signals::Signal signal = sample_signals::MakeSignal(30000);
    BSamplePoolItem plain(BPath(), BSample::kFileWav);
    sample_signals::FillPlain(plain, signal);

    OV::AB::InterfaceBase host(0, 2);
    BInstrument* engine = nullptr;
    BProgram* program = nullptr;
    ASSERT_NO_FATAL_FAILURE(hosted_engine_test::MakeHostedOneGroupEngine(host, plain, engine, program));
    BGroup& group = *program->GetGroup(0);
    for (auto [slot, subtype] : {std::pair{0, 8}, std::pair{7, 40}}) {
        BParFX* block = group.insertEffects.ResetSlot(slot);
        ASSERT_NE(block, nullptr);
        block->effectType = BParFX::kFilter;
        block->filter.filterType = subtype;
    }
    // An envelope on the first filter's cutoff, so its array is bound every block.
    ASSERT_NO_FATAL_FAILURE(engine_test::SetVolumeEnvelope(group, {0.0f, 50.0f, 0.0f, 200.0f, 0.3f, 50.0f}));
    BParInternalMod* envelope = group.internalModulators.Get(0);
    // The copy carries over the volume assignment's values before kind and qualifier are changed;
    // made later, it would undo both.
    envelope->assignments[1].CopyValuesFrom(envelope->assignments[0]);
    envelope->assignments[1].targetKind = 27;
    envelope->assignments[1].qualifier = 0;
    envelope->assignmentCount = 2;
    group.RebuildModulation(true, true, false, true);
    ASSERT_TRUE(group.effectInstances[0].IsLive());
    ASSERT_TRUE(group.effectInstances[7].IsLive());
    ASSERT_TRUE(host.open());
    ASSERT_TRUE(host.renderBuffer(256));

    // Allocations are counted from here on, posting included, while locks are counted around the
    // render alone.
    testing_support::AllocationScope scope;
    uint64_t locks = 0;
    for (uint32_t b = 0; b < 30; ++b) {
        // Keys run from 48 to 59, and the release is for the key two below: b = 2 strikes 50 and
        // releases 48. At b = 12 the key is 48 again and 46 is released, so 58 and 59 get no
        // release and stay held for the check at the end.
        const uint8_t key = uint8_t(48 + b % 12);
        host.postMidiEvent(OV::AB::MidiEvent::makeShort(3, 0, 0x90, key, 100));
        host.postMidiEvent(OV::AB::MidiEvent::makeShort(40, 0, 0x80, uint8_t(key - 2), 0));
        testing_support::LockScope renderLocks;
        ASSERT_TRUE(host.renderBuffer(b % 2 == 0 ? 441 : 100));
        locks += renderLocks.count();
    }
    EXPECT_EQ(scope.count(), 0u);
    EXPECT_EQ(locks, 0u);
    // The modulation did reach the filter.
    BVoice* voice = engine->GetVoicePool().GetFirstActiveVoice();
    ASSERT_NE(voice, nullptr);
    ASSERT_NE(voice->insertSlots[0], nullptr);
    EXPECT_NE(static_cast<BFilterBase_MF*>(voice->insertSlots[0])->cutoffModulation, nullptr);
}

} // namespace voice_filter_real_time_tests

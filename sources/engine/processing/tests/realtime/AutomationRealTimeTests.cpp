// Learned controllers and host parameters applied on the audio thread: no
// heap, and no lock beyond the try of the slot's lock.

#include "AllocationCounter.h"
#include "engine/core/tests/BEngineTestAccess.h"
#include "EngineTestSupport.h"
#include "LockCounter.h"
#include "ab/InterfaceBase.h"
#include "ab/MidiEvent.h"
#include "engine/patch/BAutomationObject.h"
#include "engine/patch/BGroup.h"
#include "engine/processing/tests/SampleSignals.h"
#include "engine/processing/tests/realtime/HostedOneGroupEngine.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

namespace automation_realtime_test {

using AutomationRealTime = EngineTest;

TEST_F(AutomationRealTime, ControllerAndHostValuesReachTheirParametersWithoutHeapOrLocks)
{
    // The sample outlives the host, which frees the engine and its zones.
    BSamplePoolItem sample(BPath(), BSample::kFileWav);
    sample_signals::FillPlain(sample, sample_signals::Constant(200000, 0.25f));
    OV::AB::InterfaceBase host(0, 2);
    BInstrument* engine = nullptr;
    BProgram* program = nullptr;
    ASSERT_NO_FATAL_FAILURE(hosted_engine_test::MakeHostedOneGroupEngine(host, sample, engine, program));
    constexpr int32_t kMidi = BAutomationObject::kKindMidiController;
    constexpr int32_t kHost = BAutomationObject::kKindHostAutomation;
    ASSERT_TRUE(engine->AddAutomation(0, 0, 0, -1, 411, kMidi, 7, false));
    ASSERT_TRUE(engine->AddAutomation(0, -1, 0, -1, 411, kHost, 3, false));
    ASSERT_TRUE(engine->AddAutomation(0, -1, 0, -1, 20, kHost, 700, false));
    ASSERT_TRUE(host.open());
    host.postMidiEvent(OV::AB::MidiEvent::makeShort(0, 0, 0x90, 60, 100));
    ASSERT_TRUE(host.renderBuffer(256));

    testing_support::AllocationScope scope;
    uint64_t locks = 0;
    for (uint32_t b = 0; b < 40; ++b) {
        host.postMidiEvent(OV::AB::MidiEvent::makeShort(b % 33, 0, 0xB0, 7, uint8_t(b * 3)));
        for (const uint32_t id : {3u, 700u, 1024u}) {
            OV::AB::MidiEvent parameter;
            parameter.kind = OV::AB::MidiEvent::kParameterChange;
            parameter.frameOffset = 20;
            parameter.message = id;
            parameter.extra = std::bit_cast<uint32_t>(float(b) / 40.0f);
            host.postMidiEvent(parameter);
        }
        testing_support::LockScope renderLocks;
        ASSERT_TRUE(host.renderBuffer(b % 2 == 0 ? 441 : 17));
        locks += renderLocks.count();
    }
    EXPECT_EQ(scope.count(), 0u);
    EXPECT_EQ(locks, 0u);
    // The last controller value is in the group's volume, the last host
    // value in the instrument's.
    EXPECT_FLOAT_EQ(program->GetGroup(0)->volume, 4.0f * std::pow(117.0f / 127.0f, 3.0f));
    EXPECT_FLOAT_EQ(program->volume, 4.0f * std::pow(39.0f / 40.0f, 3.0f));
    EXPECT_TRUE(BEngineTestAccess::AutomationAssignments(*engine).IsHostActivitySet(700));
}

} // namespace automation_realtime_test

// A modulation table's element written as an engine parameter on the audio
// thread (a script's or an automation's write) goes to the running shape
// scripts in place: no heap, and the held note is heard at the new level.

#include "EngineTestSupport.h"
#include "HostedOneGroupEngine.h"
#include "engine/parameters/ParameterAddress.h"
#include "engine/parblocks/BModTable.h"
#include "engine/parblocks/BParExternalMod.h"
#include "engine/patch/BGroup.h"
#include "engine/processing/tests/RenderingThread.h"
#include "engine/sync/BAudioTaskQueue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace shape_table_real_time_test {

// The left channel of `frames` frames in buffers of 441.
std::vector<float> RenderLeft(OV::AB::InterfaceBase& host, BInstrument& engine, size_t frames)
{
    std::vector<float> out;
    while (out.size() < frames) {
        EXPECT_TRUE(host.renderBuffer(441));
        const float* left = engine.getOutputBuses().at(0)->getChannel(0);
        out.insert(out.end(), left, left + 441);
    }
    return out;
}

using ShapeTableRealTime = EngineTest;

TEST_F(ShapeTableRealTime, AnElementWrittenOnTheAudioThreadReachesTheScriptsWithoutTheHeap)
{
    hosted_engine_test::HostedGroupRig rig;
    // Long enough that the note sounds on however far the other thread renders.
    rig.signal = sample_signals::MakeSignal(600000);
    ASSERT_NO_FATAL_FAILURE(rig.Make());
    BParExternalMod* velocity = rig.Group().externalModulators.ResetSlot(0);
    ASSERT_NE(velocity, nullptr);
    velocity->sourceClass = BParExternalMod::kSource;
    velocity->sourceKind = BParExternalMod::kVelocity;
    BModAssignment& entry = velocity->assignments[0];
    entry.targetKind = 2; // volume
    entry.intensity = 1.0f;
    auto table = std::make_unique<BModTable>();
    for (float& v : table->values) v = 0.25f;
    entry.table = std::move(table);
    entry.usesTable = true;
    velocity->assignmentCount = 1;
    rig.Group().RebuildModulation(true, true, false, true);
    ASSERT_TRUE(rig.host.open());

    rig.host.postMidiEvent(OV::AB::MidiEvent::makeShort(5, 0, 0x90, 60, 127));
    const std::vector<float> before = RenderLeft(rig.host, *rig.engine, 4410);

    bool onAudioThread = false;
    int32_t result = -1;
    uint64_t allocations = 1;
    {
        engine_test::RenderingThread audio(rig.host, 33);
        audio.WaitForBlocks(1);
        const BParameterCell half = BParameterCell::Float(0.5f);
        BAudioTaskQueue::Task write([&] {
            testing_support::AllocationScope scope;
            onAudioThread = rig.engine->IsOnAudioThread();
            result = rig.engine->SetEngineParameter(0, 702, kValuePlain, &half, BGroup::kInternalModulators, 0, 127,
                                                    true, false, true, false);
            allocations = scope.countOnThisThread();
        });
        rig.engine->GetAudioTaskQueue().RunSync(write);
        audio.Stop();
    }
    EXPECT_TRUE(onAudioThread);
    EXPECT_EQ(result, kParameterWriteDone);
    EXPECT_EQ(allocations, 0u);
    // Velocity 127 reads element 127; the level is its cube: 0.25 -> 0.5 is +18.06 dB.
    const std::vector<float> after = RenderLeft(rig.host, *rig.engine, 4410);
    EXPECT_NEAR(sample_signals::RmsDb(after, 441, 4410) - sample_signals::RmsDb(before, 441, 4410),
                60.0 * std::log10(2.0), 0.1);
}

} // namespace shape_table_real_time_test

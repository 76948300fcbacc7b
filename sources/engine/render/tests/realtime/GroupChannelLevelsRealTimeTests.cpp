// The shown group's channel levels measured, summed over the threads and
// published while its routing panel asks for them: no heap and no lock in
// the host's render, on one and on two processing threads.

#include "EngineTestSupport.h"
#include "engine/editing/GroupRoutingEdits.h"
#include "engine/processing/tests/realtime/HostedOneGroupEngine.h"

#include <gtest/gtest.h>

namespace {

using GroupChannelLevelsRealTime = EngineTest;

TEST_F(GroupChannelLevelsRealTime, MeteringTheShownGroupNeedsNoHeapAndNoLock)
{
    for (const int32_t threads : {1, 2}) {
        SCOPED_TRACE(threads);
        SetThreads(threads);
        hosted_engine_test::HostedGroupRig rig;
        ASSERT_NO_FATAL_FAILURE(rig.Make());
        rig.engine->SetEditedProgram(0);
        SubscribeGroupChannelLevels(*rig.engine);
        ASSERT_TRUE(rig.host.open());
        ASSERT_TRUE(rig.host.renderBuffer(256));
        const hosted_engine_test::RealTimeCounts counts = hosted_engine_test::RenderCounted(
            rig.host, 24, [&](uint32_t b) { hosted_engine_test::StrikeAndRelease(rig.host, b); });
        EXPECT_EQ(counts.allocations, 0u);
        EXPECT_EQ(counts.locks, 0u);
        float inputs[16], outputs[16];
        EXPECT_TRUE(ReadGroupChannelLevels(*rig.engine, 0, 0, inputs, outputs));
        EXPECT_GT(outputs[0], 0.01f) << "the notes were measured";
        ReleaseGroupChannelLevels(*rig.engine);
        engine_test::ReleaseZoneSamples(rig.program);
    }
}

} // namespace

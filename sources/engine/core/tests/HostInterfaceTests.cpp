/*
 * Checks the host interface's level, load and tempo answers, with the load capped at 100, and the
 * count of live instruments, which is shared by the whole process and falls again when they are
 * destroyed.
 */
#include "ab/IInstrument.h"
#include "ab/InterfaceBase.h"

#include <gtest/gtest.h>

namespace {

TEST(InterfaceBase, LevelFlagChangesRestartTheCount)
{
    OV::AB::InterfaceBase host;
    host.setLevel(false, 85.0f);
    EXPECT_FLOAT_EQ(host.getLevel(), 85.0f);
    EXPECT_EQ(host.getLevelResetCount(), 0); // same flag: only the level
    // The flag was false, so only the first of these two calls changes it: one restart.
    host.setLevel(true, 10.0f);
    host.setLevel(true, 20.0f);
    EXPECT_EQ(host.getLevelResetCount(), 1);
    EXPECT_TRUE(host.getLevelFlag());

    host.setProcessingLoad(250.0f);
    EXPECT_FLOAT_EQ(host.getProcessingLoad(), 100.0f);
    EXPECT_EQ(host.getTempoAddress(), &host.getMasterClock()->tempo);
}

TEST(IInstrument, CountsLiveInstruments)
{
    OV::AB::InterfaceBase host;
    const int32_t before = OV::AB::IInstrument::liveCount();
    {
        OV::AB::IInstrument a(&host, 512);
        OV::AB::IInstrument b(&host, 512);
        EXPECT_EQ(OV::AB::IInstrument::liveCount(), before + 2);
        EXPECT_EQ(a.getHostParameterCount(), 512);
        EXPECT_EQ(a.getInterface(), &host);
    }
    EXPECT_EQ(OV::AB::IInstrument::liveCount(), before);
}

} // namespace

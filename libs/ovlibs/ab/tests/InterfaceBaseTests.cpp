#include "ab/IInstrument.h"
#include "ab/InterfaceBase.h"

#include <gtest/gtest.h>

namespace {

class SilentInstrument : public OV::AB::IInstrument {
public:
    using IInstrument::IInstrument;
    void process() override {}
    void channelConfigurationChanged() override {}
    void channelMaskChanged() override {}
    void setSampleRate(uint32_t) override {}
    void reset() override {}
};

TEST(InterfaceBase, LevelFlagChangesRestartTheCount)
{
    OV::AB::InterfaceBase host;
    host.setLevel(false, 85.0f);
    EXPECT_FLOAT_EQ(host.getLevel(), 85.0f);
    EXPECT_EQ(host.getLevelResetCount(), 0); // same flag: only the level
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
        SilentInstrument a(&host, 512);
        SilentInstrument b(&host, 512);
        EXPECT_EQ(OV::AB::IInstrument::liveCount(), before + 2);
        EXPECT_EQ(a.getHostParameterCount(), 512);
        EXPECT_EQ(a.getInterface(), &host);
    }
    EXPECT_EQ(OV::AB::IInstrument::liveCount(), before);
}

} // namespace

// The texts the front end shows of the audio device and the engine's output
// channels kept in step with the device, on the real interface with
// simulated cards.

#include "ab/IInstrument.h"
#include "app/DeviceChannelMap.h"
#include "app/DeviceTexts.h"
#include "app/tests/HostTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace device_texts_tests {

// Plays nothing: an output that is routed nowhere has no buffer to write.
class SilentInstrument : public OV::AB::IInstrument {
public:
    explicit SilentInstrument(OV::AB::InterfaceBase* host) : IInstrument(host, 0) {}
    void process() override {}
    void channelConfigurationChanged() override {}
    void channelMaskChanged() override {}
    void setSampleRate(uint32_t) override {}
    bool supportsSampleRate(uint32_t) override { return true; }
    void reset() override {}
};

SilentInstrument* MakeSilent(OV::AB::InterfaceHAF* host) { return new SilentInstrument(host); }

class DeviceTextsTest : public app_test::HostTest {
protected:
    void OpenWithCard(const std::string& name, platform::audio::SimulatedDriverConfig card, int32_t outputs = 2)
    {
        ASSERT_NE(platform::audio::addSimulatedDevice(name, card), nullptr);
        OpenHost(MakeSilent, outputs);
        Play(name);
    }
};

TEST_F(DeviceTextsTest, OutputCountIsTheDevicesUpTo128)
{
    struct Case {
        int32_t outputs;
        int32_t count;
    };
    const Case cases[] = {{8, 8}, {128, 128}, {256, 128}};
    for (const Case c : cases) {
        platform::audio::SimulatedDriverConfig card;
        card.outputs = c.outputs;
        ASSERT_NE(platform::audio::addSimulatedDevice("Card " + std::to_string(c.outputs), card), nullptr);
    }
    OpenHost(MakeSilent);
    EXPECT_EQ(GetDeviceOutputCount(*host_), 0) << "no device";
    for (const Case c : cases) {
        SCOPED_TRACE(c.outputs);
        OV::HAF::AudioDevice* device = Device("Card " + std::to_string(c.outputs));
        ASSERT_NE(device, nullptr);
        host_->chooseAudioDevice(device);
        ASSERT_TRUE(host_->isDeviceRunning());
        EXPECT_EQ(GetDeviceOutputCount(*host_), c.count);
    }
}

TEST_F(DeviceTextsTest, OutputChannelTextCountsFromOneWithTheDevicesName)
{
    platform::audio::SimulatedDriverConfig card;
    card.outputs = 2;
    card.outputNames = {"Main L", "Main R"};
    OpenWithCard("Named Card", card);
    EXPECT_EQ(GetOutputChannelText(*host_, 0), "1 - Main L");
    EXPECT_EQ(GetOutputChannelText(*host_, 1), "2 - Main R");
    EXPECT_EQ(GetOutputChannelText(*host_, 5), "6 - ") << "a channel the device does not have";
}

TEST_F(DeviceTextsTest, ChannelsBeyondTheDeviceAreInactiveAndUnmapped)
{
    platform::audio::SimulatedDriverConfig card;
    card.outputs = 8;
    OpenWithCard("Eight Outputs", card, 16);
    DeviceChannelMap map;
    for (int32_t c = 0; c < 10; ++c)
        map.outputs[0][size_t(c)] = c;
    map.outputs[1][0] = 200; // names no channel
    int notified = 0;
    map.outputsChanged = [&] { ++notified; };
    map.routingChanges = {3, 4};

    map.Update(*host_);
    EXPECT_EQ(notified, 0) << "nothing without a routing change";
    EXPECT_EQ(map.routingChanges, (std::array<int32_t, 2>{3, 4}));

    map.routingChanged = true;
    map.Update(*host_);
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(map.routingChanges, (std::array<int32_t, 2>{0, 0}));
    EXPECT_EQ(host_->getSuspendCount(), 0) << "processing resumed";
    for (int32_t c = 0; c < DeviceChannelMap::kEngineChannels; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(map.channelActive[size_t(c)], c < 8);
        if (c < 16) {
            EXPECT_EQ(host_->getOutputMap()[size_t(c)], c < 8 ? c : -1);
        }
    }
}

} // namespace device_texts_tests

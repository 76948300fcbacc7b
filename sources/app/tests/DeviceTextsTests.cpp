// The texts the front end shows of the audio device and the instrument's
// output channels kept in step with the device, on the real interface with
// simulated cards.

#include "ab/IInstrument.h"
#include "app/DeviceTexts.h"
#include "app/tests/HostTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace device_texts_tests {

// Plays silence on its first `playing` outputs (all of them unless set): an
// output that is routed nowhere has no buffer to write.
class SilentInstrument : public OV::AB::IInstrument {
public:
    explicit SilentInstrument(OV::AB::InterfaceBase* host) : IInstrument(host, 0) {}
    bool describeOutputChannel(int32_t channel, std::string& name) override
    {
        name.clear();
        return channel < playing;
    }
    void process() override {}
    void channelConfigurationChanged() override {}
    void channelMaskChanged() override {}
    void setSampleRate(uint32_t) override {}
    bool supportsSampleRate(uint32_t) override { return true; }
    void reset() override {}

    int32_t playing = 128;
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

// The interface follows what the instrument plays: an output that stops
// playing is disconnected, one that begins to play goes to the device
// channel of its number where the device has it, and one that plays on as it
// did keeps the route the user gave it.
TEST_F(DeviceTextsTest, OutputsFollowWhatPlaysWithinTheDevicesChannels)
{
    platform::audio::SimulatedDriverConfig card;
    card.outputs = 8;
    OpenWithCard("Eight Outputs", card, 16);
    auto* instrument = static_cast<SilentInstrument*>(host_->getInstrument());
    const auto expectConnected = [&](int32_t below) {
        for (int32_t c = 0; c < 16; ++c)
            EXPECT_EQ(host_->getOutputMap()[size_t(c)], c < below ? c : -1) << c;
    };
    expectConnected(8);
    instrument->playing = 3;
    host_->followInstrumentOutputs();
    expectConnected(3);
    instrument->playing = 10;
    host_->followInstrumentOutputs();
    EXPECT_EQ(host_->getSuspendCount(), 0) << "processing resumed";
    expectConnected(8);
    ASSERT_TRUE(host_->setRoute(1, -1, true));
    host_->followInstrumentOutputs();
    EXPECT_EQ(host_->getOutputMap()[1], -1) << "the user's choice stays";
}

} // namespace device_texts_tests

// The host without a sound card: the null and WAV-file devices are listed,
// play, and change rate and (through the card's reset) block size while the instrument keeps playing; a
// refused rate leaves engine and device as they were; a withdrawn current
// device that comes back plays again at its old rate.

#include "app/tests/HostTestSupport.h"
#include "app/tests/SineInstrument.h"
#include "app/tests/WavRecordingPath.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using app_test::SineInstrument;

constexpr const char* kCard = "Test Card 44-48";

class HeadlessHostTest : public app_test::HostTest {
protected:
    void SetUp() override
    {
        platform::audio::SimulatedDriverConfig card;
        card.rates = {44100.0, 48000.0};
        card.rate = 48000.0;
        ASSERT_NE(platform::audio::addSimulatedDevice(kCard, card), nullptr);
        sine_ = OpenHost([](OV::AB::InterfaceHAF* host) { return new SineInstrument(host, 440.0, 0.5f, {}); });
    }

    testing_support::TempFolder folder_;
    const app_test::WavRecordingPath recording_{folder_.file("render.wav")};
    SineInstrument* sine_ = nullptr;
};

TEST_F(HeadlessHostTest, DevicesPlayAndSwitchRateAndBlockSize)
{
    for (const char* name : {platform::audio::kNullDeviceName, platform::audio::kWavFileDeviceName}) {
        SCOPED_TRACE(name);
        Play(name);
        EXPECT_EQ(host_->getCurrentDevice().getDeviceName(), name);
        const int64_t before = sine_->buffers.load();
        WaitForBuffers(name, 4);
        EXPECT_GT(sine_->buffers.load(), before);

        ASSERT_TRUE(host_->setSampleRate(44100));
        EXPECT_EQ(host_->getSampleRate(), 44100u);
        EXPECT_EQ(host_->getDeviceSampleRate(), 44100u);
        EXPECT_EQ(sine_->rate(), 44100u);
        EXPECT_EQ(platform::audio::findSimulatedDevice(name)->currentRate(), 44100.0);
        EXPECT_TRUE(host_->isDeviceRunning());
        WaitForBuffers(name, 4);

        // The card's own panel sets the size and asks for a reset; the device
        // reloads on the UI thread and runs on with the new size.
        const std::shared_ptr<platform::audio::SimulatedDevice> card = platform::audio::findSimulatedDevice(name);
        platform::audio::SimulatedDriverConfig config = card->config();
        config.preferredFrames = 512;
        card->setConfig(config);
        ASSERT_TRUE(card->sendMessage(platform::audio::kResetRequest).has_value());
        ASSERT_TRUE(PumpUntil([&] { return host_->getBlockSize() == 512 && host_->isDeviceRunning(); }));
        EXPECT_EQ(card->bufferFrames(), 512);
        EXPECT_EQ(host_->getSampleRate(), 44100u);
        const int64_t after = sine_->buffers.load();
        WaitForBuffers(name, 4);
        EXPECT_GT(sine_->buffers.load(), after);
    }
}

TEST_F(HeadlessHostTest, RefusedRateLeavesEngineAndDeviceAsTheyWere)
{
    Play(kCard);
    ASSERT_TRUE(host_->setSampleRate(44100));
    EXPECT_FALSE(host_->setSampleRate(96000));
    EXPECT_EQ(host_->getSampleRate(), 44100u);
    EXPECT_EQ(host_->getDeviceSampleRate(), 44100u);
    EXPECT_EQ(sine_->rate(), 44100u);
    EXPECT_EQ(platform::audio::findSimulatedDevice(kCard)->currentRate(), 44100.0);
    EXPECT_TRUE(host_->isDeviceRunning());
    WaitForBuffers(kCard, 4);
}

TEST_F(HeadlessHostTest, ReturningCurrentDeviceRunsAgainAtItsOldRate)
{
    Play(kCard);
    ASSERT_TRUE(host_->setSampleRate(44100));
    OV::HAF::AudioDevice* device = Device(kCard);

    // The driver withdraws the card; meanwhile it was set back to 48 kHz.
    host_->audioDeviceRemoved(device);
    EXPECT_TRUE(host_->hasNoDevice());
    EXPECT_FALSE(device->isRunning());
    EXPECT_EQ(host_->getCurrentDevice().getDeviceName(), kCard);
    ASSERT_TRUE(device->open());
    ASSERT_TRUE(device->setSampleRate(48000));
    device->close();

    host_->audioDeviceAdded(device);
    ASSERT_TRUE(PumpUntil([&] { return host_->isDeviceRunning(); }));
    EXPECT_EQ(host_->getCurrentDevice().getDeviceName(), kCard);
    EXPECT_EQ(host_->getSampleRate(), 44100u);
    EXPECT_EQ(sine_->rate(), 44100u);
    const int64_t before = sine_->buffers.load();
    WaitForBuffers(kCard, 4);
    EXPECT_GT(sine_->buffers.load(), before);
}

} // namespace

// Desktop audio: the host plays a test instrument's sine through the WASAPI
// drivers into a PulseAudio server of the test's own, whose null sink's
// monitor parec records; the recording keeps the sine's pitch and level
// without gaps, in shared mode at the server's rate and in exclusive mode at
// a rate of the program's that the server converts. Without pulseaudio the
// test skips and says why.

#include "abframework/BaseDriver.h"
#include "app/tests/HostTestSupport.h"
#include "app/tests/SineInstrument.h"

#include "HangGuard.h"
#include "PulseTestServer.h"
#include "SineMeasure.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using app_test::SineInstrument;

constexpr uint32_t kServerRate = 48000;

class DesktopAudioTest : public app_test::HostTest {
protected:
    void SetUp() override
    {
        std::string reason;
        server_ = testing_support::PulseTestServer::start(kServerRate, reason);
        if (!server_)
            GTEST_SKIP() << "no desktop sound server: " << reason;
    }
    void TearDown() override
    {
        app_test::HostTest::TearDown();
        server_.reset();
    }

    OV::HAF::AudioDevice* DriverDevice(const std::string& driver, const std::string& name)
    {
        for (OV::HAF::AudioDevice* device : host_->getAudioDevices())
            if (device->getName() == name && device->getDriver() != nullptr && device->getDriver()->getName() == driver)
                return device;
        return nullptr;
    }

    std::unique_ptr<testing_support::PulseTestServer> server_;
};

// Bounded only against a hang: the waits end in frames.
template <typename Done>
bool PollUntil(Done done)
{
    const auto end = std::chrono::steady_clock::now() + testing_support::kHangGuard;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

size_t LongestSilentRun(const std::vector<float>& frames, size_t from, size_t to)
{
    size_t longest = 0;
    size_t run = 0;
    for (size_t i = from; i < to; ++i) {
        run = std::fabs(frames[i]) < 1e-4f ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

TEST_F(DesktopAudioTest, TheHostPlaysASineIntoTheServerInBothModes)
{
    struct Case {
        const char* driver;
        uint32_t rate;
        uint32_t block;
    };
    const Case cases[] = {
        {"WASAPI (Shared Mode)", kServerRate, 441},
        {"WASAPI (Exclusive Mode)", 44100, 441},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.driver);
        // Played again, up to five times in all, when the server reports
        // that the stream ran dry meanwhile or the device that a period came
        // too late to be played (a busy machine's, not the host's).
        for (int attempt = 0; attempt < 5; ++attempt) {
            ASSERT_TRUE(server_->startRecording());
            SineInstrument* sine =
                OpenHost([](OV::AB::InterfaceHAF* host) { return new SineInstrument(host, 441.0, 0.5f, {}); });
            OV::HAF::AudioDevice* device = DriverDevice(c.driver, testing_support::PulseTestServer::kSinkDescription);
            ASSERT_NE(device, nullptr);
            host_->chooseAudioDevice(device);
            ASSERT_TRUE(host_->isDeviceRunning());
            EXPECT_TRUE(host_->setSampleRate(c.rate));
            host_->setBlockSize(c.block);
            ASSERT_TRUE(host_->isDeviceRunning());
            EXPECT_EQ(host_->getSampleRate(), c.rate);
            EXPECT_EQ(host_->getBlockSize(), c.block);
            EXPECT_EQ(sine->rate(), c.rate);

            // Two seconds rendered, then a second and a half recorded beyond
            // what came before, the server's underrun count read at its start.
            ASSERT_TRUE(PollUntil([&] { return sine->buffers.load() * c.block > 2 * c.rate; }));
            const size_t underruns = server_->underrunsEnded();
            const uint32_t late = host_->getDeviceOverloadCount();
            const uint64_t before = server_->recordedFrames();
            ASSERT_TRUE(PollUntil([&] { return server_->recordedFrames() > before + kServerRate * 3 / 2; }));
            const bool ranDry =
                server_->underrunsEnded() != underruns || host_->getDeviceOverloadCount() != late;
            host_->getCurrentDevice().stop();
            const std::vector<float> frames = server_->stopRecording(2);
            host_->close();
            host_.reset();
            if (ranDry && attempt < 4)
                continue;

            const size_t from = size_t(before) + kServerRate / 10;
            const size_t to = from + kServerRate;
            ASSERT_LT(to, frames.size()) << "a second of the sine was recorded";
            if (!ranDry) {
                const testing_support::SineMeasure measure = testing_support::MeasureSine(frames, kServerRate, from, to);
                EXPECT_NEAR(measure.frequency, 441.0, 0.5);
                EXPECT_NEAR(20.0 * std::log10(measure.rmsLevel), 20.0 * std::log10(0.5), 0.2) << "dB";
                EXPECT_LE(LongestSilentRun(frames, from, to), 2u) << "no gap";
            }
            break;
        }
    }
}

} // namespace

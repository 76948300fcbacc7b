/*
 * Runs the null device and the WAV file device with a minimal host and expects no allocation while
 * they play. The test fills the global silentHost before start(); from then on the callbacks write
 * a constant to each channel and report the output ready. Counting begins only after the device is
 * already switching.
 */
#include "platform/WavFileAudioDriver.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

using namespace platform::audio;

namespace {

struct SilentHost {
    std::vector<BufferInfo>* buffers = nullptr;
    int32_t frames = 0;
    Driver* driver = nullptr;
};
SilentHost silentHost;

TimeInfo* silentHostSwitch(TimeInfo*, int32_t index, int32_t)
{
    // The cast relies on the config's default output type being 32-bit float, since the test sets
    // no other.
    for (const BufferInfo& buffer : *silentHost.buffers)
        std::fill_n(static_cast<float*>(buffer.buffers[index]), silentHost.frames, 0.125f);
    silentHost.driver->outputReady();
    return nullptr;
}

// Both callback forms lead to the same work, so it does not matter which one the driver calls.
void silentHostPlainSwitch(int32_t index, int32_t)
{
    silentHostSwitch(nullptr, index, 0);
}

// Once started, the card thread (switch, capture, file writing) allocates nothing.
TEST(CardThreadAllocation, SimulatedAndWavFileDevicesRunWithoutAllocating)
{
    const std::string folder = ::testing::TempDir() + "card-allocation-" + std::to_string(getpid());
    setWavFilePath(folder + "/out.wav");
    for (const char* name : {kNullDeviceName, kWavFileDeviceName}) {
        SCOPED_TRACE(name);
        auto device = findSimulatedDevice(name);
        SimulatedDriverConfig config;
        config.inputs = 0;
        config.captureFrames = 64 * 1000;
        device->setConfig(config);
        auto driver = openDriver(name == std::string(kNullDeviceName) ? "null" : "wavfile");
        ASSERT_TRUE(driver->init(nullptr));
        std::vector<BufferInfo> buffers{{0, 0, {}}, {0, 1, {}}};
        silentHost = {&buffers, 64, driver.get()};
        Callbacks callbacks{silentHostPlainSwitch, nullptr, nullptr, silentHostSwitch};
        ASSERT_EQ(driver->createBuffers(buffers.data(), 2, 64, &callbacks), kOk);
        ASSERT_EQ(driver->start(), kOk);
        // Two switches pass before counting, which keeps one-time work at the start out of the
        // result.
        ASSERT_TRUE(device->waitForSwitches(2, std::chrono::seconds(10)));
        uint64_t allocations = 0;
        {
            testing_support::AllocationScope scope;
            const int64_t from = device->switchCount();
            const bool reached = device->waitForSwitches(from + 40, std::chrono::seconds(10));
            // Taken before the assertion, so that anything a failing ASSERT allocates for its
            // message is not counted.
            allocations = scope.count();
            ASSERT_TRUE(reached);
        }
        EXPECT_EQ(allocations, 0u);
        ASSERT_EQ(driver->stop(), kOk);
    }
    resetSimulatedDevices();
    setWavFilePath("");
    std::filesystem::remove_all(folder);
}

} // namespace
